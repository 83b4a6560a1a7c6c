/*
 * Trims by moving two indexes inward and returns a view into the caller's text, which must outlive
 * it.
 */
#include "HorizontalSpace.h"

namespace HorizontalSpace {

bool isSpace(QChar c)
{
    // The tab is a control character in Unicode, as line feed is, so the category test alone would
    // miss it.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text.at(begin)))
        ++begin;
    // Stopping at begin leaves an empty view for all-space text.
    while (end > begin && isSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QStringView trimmedBlanksAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace HorizontalSpace
