#pragma once
// Writes one of vorn's own files (a state file, the preferences, the secrets) off the thread that asks, so
// that the window never waits for the disk: each write is the whole file, made and replaced through
// JsonStateFile on a thread of the writers' own, one at a time per file and in the order asked. A write asked
// while an earlier one of the same writer still waits takes its place, and one that finds a later write of
// its writer asked just before it would replace the file gives way to it: the newest text lands, never an
// older one after it. Whoever asks keeps the newest value in memory; what became of a write is told back on
// the asking thread through its event loop.
//
// A file that failed to load is copied aside before the first write over it (markUnreadable), on the
// writer's thread too; the write fails when no copy could be made. At quit, drain() waits a bounded while
// for every write asked in the process to land.

#include "core/storage/JsonStateFile.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace StateFileWriterDetail {
struct Link;
struct Queue;
} // namespace StateFileWriterDetail

class StateFileWriter {
public:
    using Failure = JsonStateFile::WriteError;
    // None once the file holds the text.
    using Outcome = std::optional<Failure>;
    using Done = std::function<void(const Outcome&)>;
    // Makes the file's whole text, on the writer's thread: it may read the file it changes.
    using Text = std::function<std::expected<QByteArray, Failure>()>;

    // Tells what became of its writes on the thread that makes it. `write` writes the bytes (a test's).
    StateFileWriter(QString path, JsonStateFile::Privacy privacy, JsonStateFile::WriteFunction write = {});
    // Writes asked still land; nothing is told of them any more.
    ~StateFileWriter();
    StateFileWriter(const StateFileWriter&) = delete;
    StateFileWriter& operator=(const StateFileWriter&) = delete;

    const QString& path() const;

    // Asks for the file to hold what `text` makes, after the writes asked before it. `done` is told, in the
    // order asked, the outcome of the write that decides it: its own, or that of a later write of this
    // writer, which holds its change too. A failure is told only when no later write was asked by then.
    void write(Text text, Done done = {});
    void writeJson(QJsonValue value, Done done = {});
    // The same, with work done on the writer's thread once the file holds the text (before anything is told).
    void write(Text text, std::function<void()> afterLanding, Done done);

    // Whether every write asked has been told its outcome.
    bool settled() const;
    // Waits until every write of this writer asked so far has landed or failed, at most `timeoutMs`; tells
    // nothing (the event loop does). For a test, and a store that reads its file back.
    bool waitForWrites(int timeoutMs) const;

    // The file exists but could not be read or decoded, or some of its entries were left out: the next write
    // keeps a copy of it first.
    void markUnreadable();
    void clearUnreadable();
    bool holdsUnreadableFile() const;
    // Where the unreadable file was kept, once it has been.
    std::optional<QString> preservedCopyPath() const;

    // Runs `work` on the writers' thread of `path`, after every write of that file asked before it and
    // before every one asked after, never in place of another: for a file that grows by lines (the audit
    // log). The quit's drain waits for it as for a write.
    static void append(const QString& path, std::function<void()> work);
    // Said by an appended work that makes several calls, after each step the disk answered: slow is not
    // dead, for the drain and for answersSoFar().
    static void answered();
    // How many calls of vorn's writes the disk has answered so far: one that waits for a write looks whether
    // this moves.
    static quint64 answersSoFar();

    // Waits until no write of `path` asked in this process is waiting or running, at most `timeoutMs`: a
    // store that reads its file reads what an earlier owner of it asked to be written.
    static bool waitForPath(const QString& path, int timeoutMs = drainAtMostMs);
    // Whether no write is waiting or running anywhere in the process.
    static bool idle();
    // The files a write is still waiting for or running on, for the quit to name those it gave up on.
    static QStringList pendingPaths();
    // At quit: waits until every write asked in the process has landed or failed. Slow is not dead: it gives
    // up only once the disk has answered no call of a write for `silentMs` (by default the measure a project
    // folder is told as not answering by, ProjectFolder::notAnsweringAfterMs), or after `atMostMs` in all,
    // and a later drain then waits only once a write has ended since. `meanwhile` (the event loop served a
    // little while) runs between looks instead of a sleep. Whether all landed.
    static bool drain(int silentMs = -1, int atMostMs = drainAtMostMs,
                      const std::function<void()>& meanwhile = {});
    static constexpr int drainAtMostMs = 20000;

    // The text told when a file that failed to load could not be copied aside; by default it names the copy.
    void setRefusal(QString refusal);

private:
    friend struct StateFileWriterDetail::Link;
    // On the asking thread: what became of the write that holds the writes asked up to `seq`.
    void decide(quint64 seq, const Outcome& outcome);
    void ask(Text text, std::function<void()> afterLanding, Done done);

    std::shared_ptr<StateFileWriterDetail::Link> m_link;
    std::shared_ptr<StateFileWriterDetail::Queue> m_queue;
    quint64 m_asked = 0;
    struct Waiting {
        quint64 seq;
        Done done;
    };
    QList<Waiting> m_waiting;
};
