/*
 * Builds a bounded picture of a workflow run from reported entries and arranges it for display.
 * One pass over the entries filters them, clips their text and splits them into phases and agents.
 * The grouped rows, the ordered agents and the token total are computed from those lists on each
 * call and leave them unchanged. Agents refer to phases by index number, so an agent may name a
 * phase that was not reported, and a phase may have no agents.
 */
#include "WorkflowProgress.h"

#include "agent/stream/JsonFieldReader.h"
#include "agent/stream/SaturatingSum.h"
#include "agent/text/GraphemeText.h"

#include <QMap>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

WorkflowProgress::Entry WorkflowProgress::readEntry(JsonFieldReader& r)
{
    // Designated initializers must follow the declaration order of Entry, so a field moved there
    // has to move here too.
    return {
        .type = r.text("type"_L1),
        .index = r.integer("index"_L1),
        .title = r.text("title"_L1),
        .label = r.text("label"_L1),
        .phaseIndex = r.integer("phaseIndex"_L1),
        .phaseTitle = r.text("phaseTitle"_L1),
        .model = r.text("model"_L1),
        .state = r.text("state"_L1),
        .tokens = r.integer("tokens"_L1),
        .toolCalls = r.integer("toolCalls"_L1),
        .durationMs = r.integer("durationMs"_L1),
        .attempt = r.integer("attempt"_L1),
    };
}

namespace {

QString clipped(const QString& text)
{
    return GraphemeText::clip(text, WorkflowProgress::kTextLimit);
}

std::optional<QString> clipped(const std::optional<QString>& text)
{
    // An absent text stays absent instead of becoming an empty string.
    return text ? std::optional(clipped(*text)) : std::nullopt;
}

WorkflowProgress::PhaseRow makeRow(qint64 index, const QString& title,
                                   const QList<WorkflowProgress::Agent>& agents)
{
    // Only the exact state "done" counts, while the total takes in every agent of the row: states
    // "done", "start" and "" give 1 of 3.
    const qint64 done = std::count_if(agents.begin(), agents.end(), [](const WorkflowProgress::Agent& a) {
        return a.stateRaw == "done"_L1;
    });
    return {index, title, done, agents.size(), agents};
}

} // namespace

std::optional<WorkflowProgress> WorkflowProgress::make(const QList<Entry>& entries)
{
    WorkflowProgress progress;
    for (const Entry& entry : entries) {
        if (entry.type == "workflow_phase"_L1) {
            // A phase needs both its index and its title; with either missing the entry is
            // skipped.
            if (entry.index && entry.title)
                progress.phases.append({*entry.index, clipped(*entry.title)});
        } else if (entry.type == "workflow_agent"_L1) {
            // Tested before the limit, so entries without an index are not counted as dropped
            // agents.
            if (!entry.index)
                continue;
            // With 2003 agents that have an index, the first 2000 are kept and droppedAgents ends
            // at 3.
            if (progress.agents.size() >= kAgentLimit) {
                ++progress.droppedAgents;
                continue;
            }
            // An agent without a label is named after its index, such as "에이전트 7". A missing state
            // becomes empty text, which sortedAgents places in its last group.
            progress.agents.append({
                .index = *entry.index,
                .label = clipped(entry.label.value_or(u"에이전트 "_s + QString::number(*entry.index))),
                .phaseIndex = entry.phaseIndex,
                .phaseTitle = clipped(entry.phaseTitle),
                .model = clipped(entry.model),
                .stateRaw = clipped(entry.state.value_or(QString())),
                .tokens = entry.tokens,
                .toolCalls = entry.toolCalls,
                .durationMs = entry.durationMs,
                .attempt = entry.attempt,
            });
        }
    }
    // The absent result lets a caller keep the progress it already had.
    if (progress.phases.isEmpty() && progress.agents.isEmpty())
        return std::nullopt;
    // The stable sort keeps phases with equal indexes in reported order.
    std::stable_sort(progress.phases.begin(), progress.phases.end(),
                     [](const Phase& a, const Phase& b) { return a.index < b.index; });
    return progress;
}

QList<WorkflowProgress::PhaseRow> WorkflowProgress::phaseRows() const
{
    // QMap iterates by ascending key, which gives the order of the rows for phases that only
    // agents name.
    QMap<qint64, QList<Agent>> groups;
    QList<Agent> unphased;
    for (const Agent& agent : agents) {
        if (agent.phaseIndex)
            groups[*agent.phaseIndex].append(agent);
        else
            unphased.append(agent);
    }
    QList<PhaseRow> rows;
    // take() removes each group as it is used, so what remains afterwards belongs to no reported
    // phase. A phase without agents gets a row of 0 of 0, and so does a repeat of an index already
    // taken.
    for (const Phase& phase : phases)
        rows.append(makeRow(phase.index, phase.title, groups.take(phase.index)));
    // These rows follow the reported phases whatever their index: phases 1 and 3 with an agent
    // naming phase 2 give rows 1, 3, 2.
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        // A group exists only because an agent was appended to it, so it has a first element. That
        // agent's title names the row, or else the index does, as in "단계 2".
        const QString title = it->constFirst().phaseTitle.value_or(u"단계 "_s + QString::number(it.key()));
        rows.append(makeRow(it.key(), title, *it));
    }
    // When no agent names a phase and none was reported, the result is empty rather than a single
    // "단계 없음" row.
    if (rows.isEmpty())
        return {};
    if (!unphased.isEmpty())
        rows.append(makeRow(kUnphasedIndex, u"단계 없음"_s, unphased));
    return rows;
}

QList<WorkflowProgress::Agent> WorkflowProgress::sortedAgents() const
{
    // Pointers are sorted rather than the records: GCC 12 at -O2 warns falsely about moving the optional
    // strings inside std::stable_sort, and pointers are cheaper to move anyway.
    std::vector<const Agent*> running, finished, other;
    for (const Agent& agent : agents) {
        if (agent.stateRaw == "start"_L1)
            running.push_back(&agent);
        else if (agent.stateRaw == "done"_L1)
            finished.push_back(&agent);
        else
            other.push_back(&agent);
    }
    const auto byIndex = [](const Agent* a, const Agent* b) { return a->index < b->index; };
    std::stable_sort(running.begin(), running.end(), byIndex);
    // A missing duration or token count ranks as -1, below a real 0. Agents with 500 ms and 10
    // tokens, 500 ms and 40 tokens, and no duration come out as the 40-token one, the 10-token
    // one, then the last.
    std::stable_sort(finished.begin(), finished.end(), [](const Agent* a, const Agent* b) {
        const qint64 da = a->durationMs.value_or(-1), db = b->durationMs.value_or(-1);
        if (da != db)
            return da > db;
        const qint64 ta = a->tokens.value_or(-1), tb = b->tokens.value_or(-1);
        if (ta != tb)
            return ta > tb;
        return a->index < b->index;
    });
    std::stable_sort(other.begin(), other.end(), byIndex);
    QList<Agent> sorted;
    sorted.reserve(agents.size());
    // The pointers refer to elements of `agents`, which must stay unmodified until these copies
    // are made.
    for (const auto* group : {&running, &finished, &other})
        for (const Agent* agent : *group)
            sorted.append(*agent);
    return sorted;
}

qint64 WorkflowProgress::totalTokens() const
{
    qint64 total = 0;
    // Agents without a count add 0, and dropped agents are not part of the sum. The saturating
    // addition keeps very large reported counts from overflowing, which would be undefined for a
    // signed type.
    for (const Agent& agent : agents)
        total = saturatingAdd(total, agent.tokens.value_or(0));
    return total;
}
