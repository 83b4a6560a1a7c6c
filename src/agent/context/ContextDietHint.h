#pragma once
// One piece of advice for a smaller context: compact now because compaction is near, or shrink what
// every new session loads (large memory files, deferred tools, MCP tools, skills, custom agents).

#include "ContextBaseline.h"
#include "ContextGauge.h"

#include <QList>
#include <QString>
#include <optional>

struct ContextDietHint {
    struct Kind {
        enum class Type { memoryFile, nearCompaction, deferredTools, mcpTools, skills, agents };
        Type type = Type::memoryFile;
        QString path;            // memoryFile: the file as the report names it
        bool canCompact = false; // nearCompaction: the session can run the CLI's compact command now

        bool operator==(const Kind&) const = default;

        static Kind memoryFile(const QString& path) { return {Type::memoryFile, path, false}; }
        static Kind nearCompaction(bool canCompact) { return {Type::nearCompaction, {}, canCompact}; }
        static Kind of(Type type) { return {type, {}, false}; }
    };

    Kind kind;
    QString title;
    QString detail;

    bool operator==(const ContextDietHint&) const = default;
    // Hints are told apart by their title.
    const QString& id() const { return title; }

    // `part` as a whole percentage of `whole` (raised to 1), halves away from zero: "12%".
    static QString share(qint64 part, qint64 whole);
    // In display order: near compaction, memory files largest first, then the categories in report order.
    static QList<ContextDietHint> make(const std::optional<ContextBaseline>& baseline,
                                       const std::optional<ContextGauge>& gauge, bool canCompact);
};
