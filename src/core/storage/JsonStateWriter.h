#pragma once
// Writes one JSON state file off the main thread: each write is the whole state, made and written through
// JsonStateFile on a thread of the writer's own, one at a time and in the order asked. A write asked for
// while an earlier one still waits to start takes its place, so many changes in a row cost one write of
// the newest state. A failure is told on the thread that owns the writer.

#include "core/storage/JsonStateFile.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

class JsonStateWriter {
public:
    // `owner` is the thread's object that failures are told through; it outlives the writer.
    JsonStateWriter(QString path, JsonStateFile::Privacy privacy, QObject* owner);
    ~JsonStateWriter();
    JsonStateWriter(const JsonStateWriter&) = delete;
    JsonStateWriter& operator=(const JsonStateWriter&) = delete;

    // Called on the owner's thread with the reason of a write that failed.
    std::function<void(const JsonStateFile::WriteError&)> onFailure;

    // Writes what `state` makes, on the writer's thread; `state` holds its own copy of what it writes. `done`
    // is called on the owner's thread with the failure, none once it is on disk; a write replaced by a newer
    // one before it began is told the newer one's outcome, as that one holds it too.
    using Done = std::function<void(const std::optional<JsonStateFile::WriteError>&)>;
    void write(std::function<QJsonValue()> state, Done done = {});
    // Waits until every write asked for so far is on disk (or failed).
    void waitForWrites();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThreadPool> m_pool;
};
