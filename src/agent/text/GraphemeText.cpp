/*
 * Walks Qt's grapheme boundaries to count and cut text, while splitLines scans the UTF-16 units
 * directly.
 */
#include "GraphemeText.h"

#include <QTextBoundaryFinder>

namespace GraphemeText {

qsizetype count(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

QString left(const QString& text, qsizetype n)
{
    // Every character takes at least one UTF-16 unit.
    if (text.size() <= n)
        return text;
    if (n <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // Reached when the text has more than n units but fewer than n characters: a letter with
        // two combining marks and n = 2.
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

QString clip(const QString& text, qsizetype max)
{
    // left returns a prefix, so equal sizes mean nothing was cut and no ellipsis is due.
    const QString head = left(text, max);
    return head.size() == text.size() ? text : head + u'\u2026';
}

QStringList splitLines(const QString& text, Qt::SplitBehavior behavior)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The CR LF pair stays inside its line: "a\r\nb\nc" splits into "a\r\nb" and "c".
        if (text.at(i) != u'\n' || (i > 0 && text.at(i - 1) == u'\r'))
            continue;
        if (behavior == Qt::KeepEmptyParts || i > start)
            lines.append(text.mid(start, i - start));
        start = i + 1;
    }
    if (behavior == Qt::KeepEmptyParts || text.size() > start)
        lines.append(text.mid(start));
    return lines;
}

} // namespace GraphemeText
