#pragma once
// The lines read from a pipe's read end until its end of file. A background thread drains the pipe
// (so the child never blocks on a full pipe) and hands each read's lines to this object's thread in
// order, without bound. Nothing here closes the descriptor.

#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

class PipeLineStream : public QObject {
    Q_OBJECT
public:
    // Starts reading `fd` at once; the descriptor must stay open for the life of this object.
    explicit PipeLineStream(int fd, QObject* parent = nullptr);
    ~PipeLineStream() override;

    // The consumer is done: no further line is delivered, and the reader stops at its next read.
    void cancel();
    bool isFinished() const { return m_finished; }

signals:
    void line(const QString& line);
    // After the last line, at end of file; not after cancel().
    void finished();

private:
    void read(int fd);
    void deliver(const QStringList& lines, bool atEnd);

    std::atomic<bool> m_cancelled{false};
    bool m_finished = false;
    int m_wake[2] = {-1, -1};
    std::thread m_reader;
};

// A stream over `fd`, owned by the caller.
std::unique_ptr<PipeLineStream> pipeLineStream(int fd);
