/*
 * Pins the words behind models, effort levels and permission modes: the raw value, the
 * command-line argument and the displayed name. Each table test walks the full list of cases in
 * order, so adding or moving a case means changing its table too. Lookups are exact about upper
 * and lower case. Permission modes can also be looked up by command-line word, and the two
 * vocabularies must not mix.
 */
#include "agent/QtPrinters.h"

#include <agent/options/AgentEffort.h>
#include <agent/options/AgentPermissionMode.h>
#include <agent/options/ClaudeModel.h>

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AgentOptions, ModelTable)
{
    const QStringList raw{u"opus"_s, u"fable"_s, u"sonnet"_s, u"haiku"_s};
    const QStringList shown{u"Opus"_s, u"Fable"_s, u"Sonnet"_s, u"Haiku"_s};
    ASSERT_EQ(ClaudeModel::allCases().size(), 4);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const ClaudeModel model = ClaudeModel::allCases().at(i);
        EXPECT_EQ(model.rawValue(), raw.at(i));
        EXPECT_EQ(model.cliArgument(), raw.at(i));
        EXPECT_EQ(model.displayName(), shown.at(i));
        EXPECT_EQ(ClaudeModel::fromRawValue(raw.at(i)), model);
    }
    // The displayed name is not accepted as a raw value.
    EXPECT_EQ(ClaudeModel::fromRawValue(u"Opus"_s), std::nullopt);
}

TEST(AgentOptions, EffortTable)
{
    struct Row {
        AgentEffort effort;
        QString raw, cli, shown;
    };
    // Ultracode is sent to the command line as "max", the same word as the max level. That word
    // therefore cannot tell the two apart; only the raw value can.
    const Row rows[] = {
        {AgentEffort::low, u"low"_s, u"low"_s, u"Low"_s},
        {AgentEffort::medium, u"medium"_s, u"medium"_s, u"Medium"_s},
        {AgentEffort::high, u"high"_s, u"high"_s, u"High"_s},
        {AgentEffort::xhigh, u"xhigh"_s, u"xhigh"_s, u"X-High"_s},
        {AgentEffort::max, u"max"_s, u"max"_s, u"Max"_s},
        {AgentEffort::ultracode, u"ultracode"_s, u"max"_s, u"Ultracode"_s},
    };
    // Stops the test on a size mismatch, so the indexing below stays in range.
    ASSERT_EQ(AgentEffort::allCases().size(), std::size(rows));
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(AgentEffort::allCases().at(i), r.effort);
        EXPECT_EQ(r.effort.rawValue(), r.raw);
        EXPECT_EQ(r.effort.cliArgument(), r.cli);
        EXPECT_EQ(r.effort.displayName(), r.shown);
        EXPECT_EQ(AgentEffort::fromRawValue(r.raw), r.effort);
    }
    EXPECT_EQ(AgentEffort::fromRawValue(u"Max"_s), std::nullopt);
    EXPECT_EQ(AgentEffort::fromRawValue(QString()), std::nullopt);
}

TEST(AgentOptions, PermissionModeTable)
{
    using M = AgentPermissionMode;
    struct Row {
        M mode;
        QString raw, cli, shown;
        bool dangerous;
    };
    // Two modes have a raw value that differs from their command-line word: readonly is sent as
    // "default" and full as "bypassPermissions". Only auto and full count as dangerous.
    const Row rows[] = {
        {M::plan, u"plan"_s, u"plan"_s, u"Plan only"_s, false},
        {M::readonly, u"readonly"_s, u"default"_s, u"Manual"_s, false},
        {M::dontAsk, u"dontAsk"_s, u"dontAsk"_s, u"Don't ask"_s, false},
        {M::acceptEdits, u"acceptEdits"_s, u"acceptEdits"_s, u"Accept edits"_s, false},
        {M::autoMode, u"auto"_s, u"auto"_s, u"Auto"_s, true},
        {M::full, u"full"_s, u"bypassPermissions"_s, u"Full access"_s, true},
    };
    ASSERT_EQ(M::allCases().size(), std::size(rows));
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(M::allCases().at(i), r.mode);
        EXPECT_EQ(r.mode.rawValue(), r.raw);
        EXPECT_EQ(r.mode.cliArgument(), r.cli);
        EXPECT_EQ(r.mode.displayName(), r.shown);
        EXPECT_EQ(r.mode.isDangerous(), r.dangerous);
        EXPECT_EQ(M::fromRawValue(r.raw), r.mode);
        // The reverse lookup works because no two modes share a command-line word.
        EXPECT_EQ(M::fromCliArgument(r.cli), r.mode);
    }
}

TEST(AgentOptions, PermissionModeLookupsKeepRawAndCliWordsApart)
{
    using M = AgentPermissionMode;
    EXPECT_EQ(M::fromRawValue(u"default"_s), std::nullopt);
    EXPECT_EQ(M::fromRawValue(u"bypassPermissions"_s), std::nullopt);
    EXPECT_EQ(M::fromCliArgument(u"default"_s), M(M::readonly));
    EXPECT_EQ(M::fromCliArgument(u"bypassPermissions"_s), M(M::full));
    // "manual" is understood in settings files by ClaudeSettingsMap, but it is not a command-line
    // word here.
    EXPECT_EQ(M::fromCliArgument(u"manual"_s), std::nullopt);
    EXPECT_EQ(M::fromCliArgument(u"readonly"_s), std::nullopt);
}

TEST(AgentOptions, HashFollowsRawValue)
{
    QSet<AgentPermissionMode> modes;
    for (const AgentPermissionMode mode : AgentPermissionMode::allCases())
        modes.insert(mode);
    // A second insert of the same mode must not grow the set, so the size stays at six.
    modes.insert(AgentPermissionMode::full);
    EXPECT_EQ(modes.size(), 6);
    // The hash is that of the raw string, and a seed is passed on to it.
    EXPECT_EQ(qHash(AgentEffort(AgentEffort::max)), qHash(u"max"_s));
    EXPECT_EQ(qHash(ClaudeModel(ClaudeModel::opus), 7), qHash(u"opus"_s, 7));
}
