/*
 * Checks the whole transcript as UTF-8, then hands its raw non-empty lines, in file order, to
 * ContextLive.
 */
#include "ContextTranscript.h"

#include <QFile>
#include <QStringDecoder>

namespace ContextTranscript {

std::optional<ContextLive> restore(const QString& transcriptPath)
{
    QFile file(transcriptPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Stateless makes a character cut off at the file's end an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    QList<QByteArray> lines = bytes.split('\n');
    // split() turns "a\n" into "a" and "", so a final newline leaves an empty item.
    lines.removeAll(QByteArray());
    return ContextLive::restored(lines);
}

} // namespace ContextTranscript
