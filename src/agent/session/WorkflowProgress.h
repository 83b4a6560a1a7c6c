#pragma once
// The phases and agents of a workflow run as the CLI reports them, with the views' orderings.

#include <QList>
#include <QString>
#include <limits>
#include <optional>

class JsonFieldReader;

struct WorkflowProgress {
    // One reported entry, copied field for field from the stream or a snapshot file.
    struct Entry {
        std::optional<QString> type;
        std::optional<qint64> index;
        std::optional<QString> title;
        std::optional<QString> label;
        std::optional<qint64> phaseIndex;
        std::optional<QString> phaseTitle;
        std::optional<QString> model;
        std::optional<QString> state;
        std::optional<qint64> tokens;
        std::optional<qint64> toolCalls;
        std::optional<qint64> durationMs;
        std::optional<qint64> attempt;
        bool operator==(const Entry&) const = default;
    };
    // One entry's object, with the same keys in the stream and in a snapshot file.
    static Entry readEntry(JsonFieldReader& r);

    struct Phase {
        qint64 index = 0;
        QString title;
        bool operator==(const Phase&) const = default;
    };

    struct Agent {
        qint64 index = 0;
        QString label;
        std::optional<qint64> phaseIndex;
        std::optional<QString> phaseTitle;
        std::optional<QString> model;
        QString stateRaw;
        std::optional<qint64> tokens;
        std::optional<qint64> toolCalls;
        std::optional<qint64> durationMs;
        std::optional<qint64> attempt;
        bool operator==(const Agent&) const = default;
    };

    struct PhaseRow {
        qint64 index = 0;
        QString title;
        qint64 done = 0;
        qint64 total = 0;
        QList<Agent> agents;
        bool operator==(const PhaseRow&) const = default;
    };

    static constexpr qsizetype kAgentLimit = 2000;
    static constexpr qsizetype kTextLimit = 200;
    // The row of agents that name no phase sorts last.
    static constexpr qint64 kUnphasedIndex = std::numeric_limits<qint64>::max();

    QList<Phase> phases;
    QList<Agent> agents;
    qint64 droppedAgents = 0;

    bool operator==(const WorkflowProgress&) const = default;

    // Phases sorted by index and agents in reported order; absent when no entry gives either.
    static std::optional<WorkflowProgress> make(const QList<Entry>& entries);
    // One row per phase, then rows for phases only agents name, then "단계 없음"; empty without phase rows.
    QList<PhaseRow> phaseRows() const;
    // Running agents by index, finished ones longest first, then the rest by index.
    QList<Agent> sortedAgents() const;
    qint64 totalTokens() const;
};
