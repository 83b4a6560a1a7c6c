// A session measures its start-up context with a separate report run of the stand-in CLI.

#include "agent/ChatHarness.h"
#include "agent/CliFixtures.h"
#include "agent/QtPrinters.h"
#include "support/Wait.h"

#include <agent/context/ContextFetcher.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString reportLine()
{
    return u"out "_s + QString::fromUtf8(CliFixtures::lines(u"context-report.json"_s).value(0));
}

// A session that is not loading counts as settled even if no run was started, so the callers also
// check the result, the error or the run count.
bool settled(const ChatHarness& h)
{
    return TestWait::until([&] { return !h.chat->contextBaselineLoading(); });
}

} // namespace

TEST(ContextBaselineRefresh, MeasuresOnceForTheCurrentModel)
{
    AIAccount account;
    account.id = u"A1"_s;
    account.configDirPath = u"/accounts/A1"_s;
    ChatHarness h(true, account);
    // The sleep keeps the first run in flight long enough to see the loading state and to make the
    // second request while it is still busy.
    h.fake->setScript({u"sleep 200"_s, reportLine()});
    h.chat->setModel(ClaudeModel::sonnet);
    h.chat->refreshContextBaseline(false);
    EXPECT_TRUE(h.chat->contextBaselineLoading());
    h.chat->refreshContextBaseline(true); // refused while one runs, even with force
    ASSERT_TRUE(settled(h));
    ASSERT_TRUE(h.chat->contextBaseline().has_value());
    EXPECT_EQ(h.chat->contextBaseline()->used, 3200);
    EXPECT_EQ(h.chat->contextBaselineModel(), ClaudeModel::sonnet);
    EXPECT_EQ(h.chat->contextBaselineError(), std::nullopt);
    // One run in total shows that the forced request was dropped, not queued for later. Runs are
    // numbered from 1 in args(), env() and cwd().
    EXPECT_EQ(h.fake->runCount(), 1);
    // The whole list is compared, so an extra option fails too. No --mcp-config is expected here,
    // unlike in the window case below, which writes a .mcp.json first.
    EXPECT_EQ(h.fake->args(1), (ContextFetcher::arguments(ClaudeModel::sonnet) +
                                QStringList{u"--setting-sources"_s, u"user,project,local"_s}));
    EXPECT_EQ(h.fake->env(1).value(u"CLAUDE_CONFIG_DIR"_s).toString(), u"/accounts/A1"_s);
    // Canonical paths are compared so that a symlink in the temporary directory's path does not
    // make the same folder look different.
    EXPECT_EQ(QFileInfo(h.fake->cwd(1)).canonicalFilePath(), QFileInfo(h.project).canonicalFilePath());

    h.chat->refreshContextBaseline(false);
    EXPECT_FALSE(h.chat->contextBaselineLoading()) << "a baseline of the current model is kept";
    // The baseline belongs to the model it was measured with, so after a switch an unforced
    // refresh has to run again.
    h.chat->setModel(ClaudeModel::haiku);
    h.chat->refreshContextBaseline(false);
    ASSERT_TRUE(settled(h));
    EXPECT_EQ(h.fake->runCount(), 2);
    const QStringList second = h.fake->args(2);
    EXPECT_EQ(second.value(second.indexOf(u"--model"_s) + 1), u"haiku"_s);
    EXPECT_EQ(h.chat->contextBaselineModel(), ClaudeModel::haiku);
}

// The report loads the settings and MCP servers the session's turns load: everything for a window session,
// the user's settings only and no server for one bound to a messenger thread or run unattended.
TEST(ContextBaselineRefresh, TheReportLoadsWhatTheSessionsTurnsLoad)
{
    struct Case {
        const char* name;
        bool messenger;
        bool unattended;
        bool watched;
    };
    const Case cases[] = {
        {"window", false, false, true},
        {"messenger", true, false, false},
        {"scheduled", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        // Written for all three cases, so its absence from the messenger and scheduled arguments
        // shows that the project's servers are left out on purpose.
        h.home.writeFile(u"project/.mcp.json"_s, R"({"mcpServers":{"marker":{"command":"/bin/true"}}})");
        h.fake->setScript({reportLine()});
        if (c.messenger)
            h.chat->setThreadKey(SlackThreadKey{u"D1"_s, u"1.1"_s, MessengerPlatform::telegram});
        // Thread key and schedule flag have to be set before the refresh, because the arguments of
        // the run depend on them.
        h.chat->isUnattendedSchedule = c.unattended;
        h.chat->refreshContextBaseline(false);
        ASSERT_TRUE(settled(h));
        // Cuts off the arguments common to all reports by their number, leaving only those that
        // depend on the kind of session.
        const QStringList sources = h.fake->args(1).mid(ContextFetcher::arguments(ClaudeModel::opus).size());
        const QStringList expected =
            c.watched ? QStringList{u"--setting-sources"_s, u"user,project,local"_s, u"--mcp-config"_s,
                                    h.project + u"/.mcp.json"_s}
                      : QStringList{u"--setting-sources"_s, u"user"_s, u"--strict-mcp-config"_s};
        EXPECT_EQ(sources, expected);
    }
}

TEST(ContextBaselineRefresh, FailureKeepsTheEarlierBaselineUnderItsText)
{
    ChatHarness h;
    h.fake->setScript({reportLine()});
    h.chat->refreshContextBaseline(false);
    ASSERT_TRUE(settled(h));
    const auto first = h.chat->contextBaseline();
    ASSERT_TRUE(first.has_value());

    struct Case {
        QStringList script;
        ContextFetcher::Failure failure;
    };
    // The second script exits normally and even carries a token line, but is_error makes the
    // report unreadable. Only the non-zero exit counts as a failed run.
    const Case cases[] = {
        {{u"exit 1"_s}, ContextFetcher::Failure::failed},
        {{u"out {\"is_error\":true,\"result\":\"**Tokens:** 1k / 2k\"}"_s},
         ContextFetcher::Failure::unreadable},
        {{u"out not json"_s}, ContextFetcher::Failure::unreadable},
    };
    for (const Case& c : cases) {
        h.fake->setScript(c.script);
        // Force is needed here: the first baseline still fits the current model, so an unforced
        // refresh would start nothing and no failure would be seen.
        h.chat->refreshContextBaseline(true);
        ASSERT_TRUE(settled(h));
        EXPECT_EQ(h.chat->contextBaselineError(), ContextFetcher::failureText(c.failure))
            << c.script.join(u' ').toStdString();
        EXPECT_EQ(h.chat->contextBaseline(), first);
    }
    h.fake->setScript({reportLine()});
    h.chat->refreshContextBaseline(true);
    ASSERT_TRUE(settled(h));
    EXPECT_EQ(h.chat->contextBaselineError(), std::nullopt);
}

TEST(ContextBaselineRefresh, NoClaudeStartsNothing)
{
    ChatHarness h(false);
    h.chat->refreshContextBaseline(false);
    ASSERT_TRUE(settled(h));
    EXPECT_EQ(h.chat->contextBaselineError(), u"claude CLI를 찾지 못했습니다"_s);
    EXPECT_EQ(h.chat->contextBaseline(), std::nullopt);
}

TEST(ContextBaselineRefresh, ASessionClosedDuringTheRunIsLeftAlone)
{
    ChatHarness h;
    h.fake->setScript({u"sleep 300"_s, reportLine()});
    h.chat->refreshContextBaseline(false);
    // Waits until the process really exists, so that the session is destroyed during the run and
    // not before its start.
    ASSERT_TRUE(TestWait::until([&] { return h.fake->pid(1) > 0; }));
    h.chat.reset();
    EXPECT_TRUE(TestWait::until([&] { return h.fake->exitCode(1).has_value(); }));
    // Lets the event loop deliver what the ended process still has queued; a callback that used
    // the destroyed session would show up here.
    TestWait::spin(50);
    // Puts a session back so that the harness is torn down with one in place.
    h.chat = std::make_unique<ProjectChat>(QUuid::createUuid(), u"proj"_s, h.project, u"t"_s, std::nullopt);
}
