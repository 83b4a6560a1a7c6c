/*
 * Checks how the entries of a workflow report become phases and agents, and how these are grouped,
 * ordered and totalled for display. Small builders make the entries, make filters, clips and caps
 * them, and the tests then read the rows or the sorted agents from the result. The last tests
 * cover the sum of token records and the Korean wording of token counts and durations, with values
 * on both sides of each change of unit or rounding.
 */
#include "agent/QtPrinters.h"

#include <agent/session/BackgroundWorkFormat.h>
#include <agent/session/WorkflowProgress.h>
#include <agent/stream/SessionTokenUsage.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Entry = WorkflowProgress::Entry;

namespace {

Entry phase(std::optional<qint64> index, std::optional<QString> title)
{
    Entry e;
    e.type = u"workflow_phase"_s;
    e.index = index;
    e.title = title;
    return e;
}

// An agent without an index is labelled "a-1". An empty state argument leaves the entry's state
// unset, so a test can tell a missing state from a given one.
Entry agent(std::optional<qint64> index, std::optional<qint64> phaseIndex = {}, QString state = {},
            std::optional<qint64> durationMs = {}, std::optional<qint64> tokens = {})
{
    Entry e;
    e.type = u"workflow_agent"_s;
    e.index = index;
    e.label = u"a"_s + QString::number(index.value_or(-1));
    e.phaseIndex = phaseIndex;
    if (!state.isEmpty())
        e.state = state;
    e.durationMs = durationMs;
    e.tokens = tokens;
    return e;
}

QList<qint64> indexes(const QList<WorkflowProgress::Agent>& agents)
{
    QList<qint64> result;
    for (const auto& a : agents)
        result.append(a.index);
    return result;
}

} // namespace

TEST(WorkflowProgress, NothingUsableGivesNoProgress)
{
    Entry other;
    other.type = u"workflow_note"_s;
    other.index = 1;
    EXPECT_EQ(WorkflowProgress::make({}), std::nullopt);
    // Each of these is skipped for its own reason: an unknown type, no type at all, a phase
    // without a title and an agent without an index. When nothing remains, the result is no
    // progress and not an empty one.
    EXPECT_EQ(WorkflowProgress::make({other, Entry{}, phase(1, std::nullopt), agent(std::nullopt)}),
              std::nullopt);
}

TEST(WorkflowProgress, MakeSortsPhasesKeepsAgentsAndCapsThem)
{
    // Two agents with index 9 and 2003 more make 2005, so 5 are dropped at the cap of 2000. Equal
    // indexes are both kept. After the two nines there is room for 1998, so the last index is 100
    // + 1997. The phase added after all agents is still taken and sorted to the front.
    QList<Entry> entries{phase(3, u"c"_s), phase(1, u"a"_s), agent(9), agent(9), phase(2, u"b"_s)};
    for (int i = 0; i < 2003; ++i)
        entries.append(agent(100 + i));
    entries.append(phase(0, u"late"_s));
    const std::optional<WorkflowProgress> progress = WorkflowProgress::make(entries);
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->phases,
              (QList<WorkflowProgress::Phase>{{0, u"late"_s}, {1, u"a"_s}, {2, u"b"_s}, {3, u"c"_s}}));
    EXPECT_EQ(progress->agents.size(), 2000);
    EXPECT_EQ(progress->droppedAgents, 5);
    EXPECT_EQ(progress->agents.at(0).index, 9);
    EXPECT_EQ(progress->agents.at(1).index, 9);
    EXPECT_EQ(progress->agents.last().index, 100 + 1997);
}

TEST(WorkflowProgress, AgentFieldsAreLabelledAndClipped)
{
    Entry e;
    e.type = u"workflow_agent"_s;
    e.index = 7;
    e.phaseTitle = QString(250, u'p');
    e.model = u"opus"_s;
    e.toolCalls = 4;
    e.attempt = 2;
    const std::optional<WorkflowProgress> progress =
        WorkflowProgress::make({e, phase(1, QString(250, u't'))});
    ASSERT_TRUE(progress.has_value());
    // Without a label the agent is named after its index, and without a state it gets an empty
    // one. Titles of 250 characters keep 200 and gain an ellipsis.
    const WorkflowProgress::Agent expected{
        7, u"에이전트 7"_s, {}, QString(200, u'p') + u"…"_s, u"opus"_s, QString(), {}, 4, {}, 2};
    EXPECT_EQ(progress->agents.at(0), expected);
    EXPECT_EQ(progress->phases.at(0).title, QString(200, u't') + u"…"_s);
}

TEST(WorkflowProgress, PhaseRowsTable)
{
    Entry titled = agent(5, 5);
    titled.phaseTitle = u"Five"_s;
    const WorkflowProgress progress =
        *WorkflowProgress::make({phase(1, u"One"_s), phase(2, u"Two"_s), agent(1, 2, u"done"_s), agent(2, 2),
                                 titled, agent(3, 4), agent(4, std::nullopt, u"done"_s)});
    const QList<WorkflowProgress::PhaseRow> rows = progress.phaseRows();
    ASSERT_EQ(rows.size(), 5);
    // Phases 4 and 5 were never declared and get rows because agents refer to them, titled by the
    // agent's phase title or else by the number. Agents without a phase come last. In phase 2 one
    // of two agents is done, as a missing state does not count.
    const std::tuple<qint64, QString, qint64, qint64> expected[] = {
        {1, u"One"_s, 0, 0},
        {2, u"Two"_s, 1, 2},
        {4, u"단계 4"_s, 0, 1},
        {5, u"Five"_s, 0, 1},
        {WorkflowProgress::kUnphasedIndex, u"단계 없음"_s, 1, 1},
    };
    for (int i = 0; i < 5; ++i) {
        const auto& [index, title, done, total] = expected[i];
        EXPECT_EQ(rows.at(i).index, index);
        EXPECT_EQ(rows.at(i).title, title);
        EXPECT_EQ(rows.at(i).done, done);
        EXPECT_EQ(rows.at(i).total, total);
        EXPECT_EQ(rows.at(i).agents.size(), total);
    }
    EXPECT_EQ(indexes(rows.at(1).agents), (QList<qint64>{1, 2}));

    // Only unphased agents: no rows at all. Two phases with one index: the first takes the agents.
    EXPECT_TRUE(WorkflowProgress::make({agent(1), agent(2)})->phaseRows().isEmpty());
    const auto twice = WorkflowProgress::make({phase(1, u"x"_s), phase(1, u"y"_s), agent(1, 1)})->phaseRows();
    ASSERT_EQ(twice.size(), 2);
    EXPECT_EQ(twice.at(0).total, 1);
    EXPECT_EQ(twice.at(1).total, 0);
}

TEST(WorkflowProgress, SortedAgentsOrder)
{
    const WorkflowProgress progress = *WorkflowProgress::make({
        agent(4, {}, u"start"_s),
        agent(10, {}, u"done"_s, 10000),
        agent(1, {}, u"failed"_s),
        agent(2, {}, u"start"_s),
        agent(11, {}, u"done"_s, 30000),
        agent(12, {}, u"done"_s, std::nullopt, 999),
        agent(13, {}, u"done"_s, 10000, 50),
        agent(0),
        agent(14, {}, u"done"_s, 0),
    });
    // Started agents come first by index, then finished ones by longest duration. Agents 13 and 10
    // tie at 10000, and the 50 tokens put 13 ahead. Agent 14 with duration 0 precedes 12, which
    // has no duration. The rest, 0 and 1, follow by index although 1 was given first.
    EXPECT_EQ(indexes(progress.sortedAgents()), (QList<qint64>{2, 4, 11, 13, 10, 14, 12, 0, 1}));
    // Agents without a token count add nothing: 999 + 50 is 1049.
    EXPECT_EQ(progress.totalTokens(), 1049);
}

TEST(SessionTokenUsage, MakeTable)
{
    EXPECT_EQ(SessionTokenUsage::make({}), std::nullopt);
    // Records that add up to zero in all fields count as no usage, the same as an empty list,
    // while a single field above zero is enough to keep the sum.
    EXPECT_EQ(SessionTokenUsage::make({{0, 0, 0, 0}, {0, 0, 0, 0}}), std::nullopt);
    EXPECT_EQ(SessionTokenUsage::make({{0, 0, 5, 0}, {0, 0, 7, 0}}), (SessionTokenUsage{0, 0, 12, 0}));
    EXPECT_EQ(SessionTokenUsage::make({{1, 2, 3, 4}, {10, 20, 30, 40}}), (SessionTokenUsage{11, 22, 33, 44}));
}

TEST(BackgroundWorkFormat, TokensTable)
{
    // Counts change to units of 10000 at 10000, with one decimal below 100000 and none from there
    // on. The unit is chosen before rounding, so 99960 shows as 10.0. A half rounds up: 125000 is
    // 12.5 and gives 13.
    const std::pair<qint64, QString> cases[] = {
        {-1, u"—"_s},        {0, u"0"_s},           {9999, u"9999"_s},   {10000, u"1.0만"_s},
        {12345, u"1.2만"_s}, {99960, u"10.0만"_s},  {100000, u"10만"_s}, {123456, u"12만"_s},
        {125000, u"13만"_s}, {1234567, u"123만"_s},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(BackgroundWorkFormat::tokens(n), text) << n;
}

TEST(BackgroundWorkFormat, DurationTable)
{
    // Below 60000 the unrounded value picks the format, so 59999 reads 60.0 seconds and not one
    // minute. Above that the value is first rounded to whole seconds: 3599499 gives 3599 and stays
    // at 59 minutes 59, while 3599500 gives 3600 and becomes one hour.
    const std::pair<qint64, QString> cases[] = {
        {-5, u"—"_s},
        {0, u"0ms"_s},
        {999, u"999ms"_s},
        {1000, u"1.0초"_s},
        {1500, u"1.5초"_s},
        {59949, u"59.9초"_s},
        {59999, u"60.0초"_s},
        {60000, u"1분 0초"_s},
        {90000, u"1분 30초"_s},
        {3599499, u"59분 59초"_s},
        {3599500, u"1시간 0분"_s},
        {7260000, u"2시간 1분"_s},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(BackgroundWorkFormat::duration(ms), text) << ms;
}
