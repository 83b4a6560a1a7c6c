/*
 * Flattens text to a single line by swapping breaks for a visible mark; `name` strips direction
 * controls first, then hands over to `of`.
 */
#include "OneLine.h"

#include <algorithm>

namespace OneLine {

QString of(const QString& text)
{
    const auto isBreak = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    };
    // Text without a break comes back as it is, sharing its data.
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return text;
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isBreak(c)) {
            shown.append(c);
            continue;
        }
        // A carriage return and line feed are one break.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        shown.append(QChar(0x21B5));
    }
    return shown;
}

bool isDirectionControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F ||
           u == 0x061C;
}

QString name(const QString& text)
{
    QString kept = text;
    // Stripping comes first because a control between CR and LF would split the pair into two
    // marks.
    kept.removeIf(isDirectionControl);
    return of(kept);
}

} // namespace OneLine
