#include "runtime/schedules/ScheduleText.h"

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

namespace ScheduleText {

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString trimWhiteSpaceAndLineBreaks(const QString& text)
{
    // QChar::isSpace covers the separators, tab to carriage return and NEL, as the line-break set does.
    return text.trimmed();
}

} // namespace ScheduleText
