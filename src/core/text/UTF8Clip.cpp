#include "UTF8Clip.h"

#include <QTextBoundaryFinder>

namespace {

int utf8Length(char32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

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

    // The finder reads from the start of the text: whether a position is a boundary can depend on
    // everything before it (a run of flags pairs up from its first letter). The walk above is already
    // that long; the rules look ahead one code point.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), qMin(text.size(), pos + 8));
    finder.setPosition(pos);
    qsizetype cut = pos;
    if (!finder.isAtBoundary())
        cut = qMax<qsizetype>(0, finder.toPreviousBoundary());
    const QString head = text.left(cut);
    return {head, total - head.toUtf8().size()};
}

QByteArray headToLineBoundary(const QByteArray& head)
{
    if (head.isEmpty())
        return head;
    if (const qsizetype lastFeed = head.lastIndexOf('\n'); lastFeed >= 0)
        return head.left(lastFeed + 1);
    qsizetype lead = head.size() - 1;
    while (lead >= 0 && (quint8(head[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < 0)
        return {};
    const quint8 byte = quint8(head[lead]);
    const qsizetype length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    return head.size() - lead < length ? head.left(lead) : head;
}

} // namespace UTF8Clip
