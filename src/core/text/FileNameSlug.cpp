/*
 * Filters a title one grapheme at a time, after trimming it and turning inner spaces into dashes:
 * "My plan: v2" gives "My-plan-v2". A title with nothing to keep gives an empty string.
 */
#include "FileNameSlug.h"

#include <QTextBoundaryFinder>

namespace FileNameSlug {

QString slug(const QString& title)
{
    QString text = title.trimmed();
    text.replace(QLatin1Char(' '), QLatin1Char('-'));
    QString out;
    out.reserve(text.size());
    // Decide per user-perceived character by its first code point, so a letter keeps its combining marks.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = text.size();
        // Letters outside the basic plane take two UTF-16 units, and half a pair alone would not
        // be classed as a letter.
        const char32_t first = text.at(start).isHighSurrogate() && start + 1 < text.size()
                                   ? QChar::surrogateToUcs4(text.at(start), text.at(start + 1))
                                   : text.at(start).unicode();
        if (QChar::isLetterOrNumber(first) || first == U'-' || first == U'_')
            out += QStringView(text).mid(start, end - start);
        start = end;
    }
    return out;
}

} // namespace FileNameSlug
