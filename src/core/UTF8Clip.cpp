#include "UTF8Clip.h"

#include <QTextBoundaryFinder>

namespace {

int utf8Length(char32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Grapheme clusters are short; looking back this far keeps the finder's work bounded on huge texts.
constexpr qsizetype kLookBehind = 1024;

} // namespace

namespace UTF8Clip {

Clip prefix(const QString& text, qint64 maxBytes)
{
    const qint64 total = text.toUtf8().size();
    if (maxBytes >= total)
        return {text, 0};
    if (maxBytes < 1)
        return {QString(), total};

    // The UTF-16 position of the last whole code point that fits the budget.
    qsizetype pos = 0;
    qint64 bytes = 0;
    while (pos < text.size()) {
        char32_t cp = text.at(pos).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(cp) && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(pos), text.at(pos + 1));
            width = 2;
        }
        if (bytes + utf8Length(cp) > maxBytes)
            break;
        bytes += utf8Length(cp);
        pos += width;
    }

    const qsizetype windowStart = qMax<qsizetype>(0, pos - kLookBehind);
    const QString window = text.mid(windowStart, pos - windowStart + 8);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(pos - windowStart);
    qsizetype cut = pos;
    if (!finder.isAtBoundary()) {
        const qsizetype previous = finder.toPreviousBoundary();
        cut = previous < 0 ? windowStart : windowStart + previous;
    }
    const QString head = text.left(cut);
    return {head, total - head.toUtf8().size()};
}

} // namespace UTF8Clip
