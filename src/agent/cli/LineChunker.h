#pragma once
// Cuts a byte stream into UTF-8 text lines at LF. One CR right before the LF is dropped; each line is
// decoded on its own, so a character split across reads stays whole and invalid bytes become U+FFFD.
// Thread-safe: every call holds the lock for its whole run.

#include <QByteArray>
#include <QByteArrayView>
#include <QMutex>
#include <QStringList>
#include <optional>

class LineChunker {
public:
    LineChunker() = default;
    LineChunker(const LineChunker&) = delete;
    LineChunker& operator=(const LineChunker&) = delete;

    // The lines completed by `bytes`, in order (possibly none).
    QStringList append(QByteArrayView bytes);
    // The unterminated remainder as a last line, or none when it is empty (or only a CR).
    std::optional<QString> finish();

private:
    QByteArray m_buffer; // never holds an LF between calls
    QMutex m_lock;
};
