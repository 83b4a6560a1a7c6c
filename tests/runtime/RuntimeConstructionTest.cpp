/*
 * Checks what a newly built controller takes from files laid out before it: the messenger switches
 * and token flags, the whitelist, the accounts and the cached rate limit. Each test writes its
 * files through RuntimeFixture and only then calls make(); none calls start(), so what is seen
 * comes from construction or from the hooks alone. The later tests call the session store's hooks
 * directly and follow their effects into the account service, the cache and the audit log. Cache
 * and log are written off the main thread, so reading them back needs a wait.
 */
#include "RuntimeFixture.h"

#include <agent/session/AgentSessionStore.h>
#include <core/accounts/AccountsFile.h>
#include <core/messaging/IncomingMessage.h>
#include <core/process/Clock.h>
#include <messenger/policy/PolicyEngine.h>

#include "support/Wait.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One text of secrets.env and the three settings expected from it. All three are compared for each
// row, so a row about the switches also pins the slack default.
struct SecretCase {
    QByteArray secrets;
    bool slackDisabled;
    bool telegramDisabled;
    MessengerPlatform preferred;
};

// A status with a single window, so a test can tell one status from another by
// windows.first().utilization alone.
RateLimitStatus limitAt(double utilization)
{
    RateLimitStatus status;
    RateLimitStatus::Window window;
    window.keyRaw = u"five_hour"_s;
    window.utilization = utilization;
    // Times are relative to now: the window resets in an hour and was observed five seconds ago,
    // so it is still running while the test looks at it.
    window.resetsAt = Clock::now().addSecs(3600);
    status.windows = {window};
    status.observedAt = Clock::now().addSecs(-5);
    return status;
}

} // namespace

// A switch is on only for the exact value 1: "true", "yes", "0" and an empty value all leave the
// messenger enabled. The preferred messenger is matched with its case, so "Telegram" falls back to
// slack just as "discord" does.
TEST(RuntimeConstruction, SwitchesAndPreferredMessengerMatchExactly)
{
    const QList<SecretCase> cases = {
        {"", false, false, MessengerPlatform::slack},
        {"VORN_SLACK_DISABLED=1\nVORN_TELEGRAM_DISABLED=1\n", true, true, MessengerPlatform::slack},
        {"VORN_SLACK_DISABLED=true\nVORN_TELEGRAM_DISABLED=yes\n", false, false, MessengerPlatform::slack},
        {"VORN_SLACK_DISABLED=0\nVORN_TELEGRAM_DISABLED=\n", false, false, MessengerPlatform::slack},
        {"VORN_PREFERRED_MESSENGER=telegram\n", false, false, MessengerPlatform::telegram},
        {"VORN_PREFERRED_MESSENGER=Telegram\n", false, false, MessengerPlatform::slack},
        {"VORN_PREFERRED_MESSENGER=discord\n", false, false, MessengerPlatform::slack},
    };
    for (const SecretCase& c : cases) {
        SCOPED_TRACE(c.secrets.toStdString());
        // A new home and controller for each row, so that no row sees the secrets of the one
        // before.
        RuntimeFixture f;
        f.writeState(u"secrets.env"_s, c.secrets);
        Runtime& runtime = f.make();
        EXPECT_EQ(runtime.messengerBridge().slackDisabled(), c.slackDisabled);
        EXPECT_EQ(runtime.messengerBridge().telegramDisabled(), c.telegramDisabled);
        EXPECT_EQ(runtime.messengerBridge().preferredMessenger(), c.preferred);
    }
}

// The keys are spread over two files: the Slack bot token is only in the state folder's
// secrets.env, the Telegram one only in the file named by VORN_SECRETS_FILE. Both flags come out
// set, so a key missing from one file is still looked for in the other. SLACK_APP_TOKEN is in
// neither and stays unset.
TEST(RuntimeConstruction, TokenFlagsFollowTheFirstSecretsFileHoldingTheKey)
{
    RuntimeFixture f;
    f.writeState(u"secrets.env"_s, "SLACK_BOT_TOKEN=xoxb-1\n");
    const QString first = f.home.writeFile(u"first.env"_s, "TELEGRAM_BOT_TOKEN=123:abc\n");
    f.home.setEnv("VORN_SECRETS_FILE", first.toUtf8());
    Runtime& runtime = f.make();
    EXPECT_TRUE(runtime.messengerBridge().slackBotTokenSet());
    EXPECT_FALSE(runtime.messengerBridge().slackAppTokenSet());
    EXPECT_TRUE(runtime.messengerBridge().telegramBotTokenSet());
    // The file to write to remains the state folder's secrets.env, even while the variable names
    // another file.
    EXPECT_EQ(runtime.writableSecrets().url(), f.statePath(u"secrets.env"_s));
}

// A number where a list of ids belongs makes the whole whitelist empty instead of stopping the
// construction.
TEST(RuntimeConstruction, DamagedWhitelistGivesAnEmptyOneAndALoadedOneReachesThePolicy)
{
    {
        RuntimeFixture f;
        f.writeState(u"whitelist.json"_s, "{\"allowedSlackUserIds\": 5}");
        EXPECT_EQ(f.make().messengerBridge().whitelist(), Whitelist::empty());
    }
    RuntimeFixture f;
    f.writeState(u"whitelist.json"_s, R"({"allowedTelegramUserIds": ["42"]})");
    Runtime& runtime = f.make();
    EXPECT_EQ(runtime.messengerBridge().whitelist().allowedTelegramUserIds, QSet<QString>{u"42"_s});
    // A direct message from user 42, the one id in the file. The bridge showing the whitelist is
    // not enough: the policy engine that decides about senders must have been given it too.
    IncomingMessage message;
    message.thread = {u"42"_s, u"1"_s, MessengerPlatform::telegram};
    message.userId = u"42"_s;
    message.isDM = true;
    EXPECT_TRUE(runtime.policy()->authorizeSender(message));
}

TEST(RuntimeConstruction, SessionStoreHooksUseTheActiveAccountAndFeedTheAuditLogAndCache)
{
    RuntimeFixture f;
    const AIAccount work{u"work"_s, u"claude"_s, u"회사"_s, u"/cfg/work"_s, {}};
    const AIAccount home{u"home"_s, u"claude"_s, u"집"_s, std::nullopt, {}};
    const AIAccount old{u"old"_s, u"cursor"_s, u"옛 계정"_s, u"/cfg/old"_s, {}};
    f.writeState(u"accounts.json"_s,
                 QJsonDocument(AccountsFile{{work, home, old}, u"work"_s}.toJson()).toJson());
    // Saved under the active account's id before make(), so the controller has 0.25 to show
    // without any session having reported yet.
    RateLimitCache{f.statePath(u"rate-limits.json"_s)}.save(limitAt(0.25), u"work"_s);
    Runtime& runtime = f.make();
    AgentSessionStore* store = runtime.agentStore();

    // Three accounts are in the file and two come back: the cursor one is left out of the list.
    EXPECT_EQ(runtime.accountService().accounts(), (QList<AIAccount>{work, home}));
    EXPECT_EQ(runtime.accountService().activeAccountId(), u"work"_s);
    ASSERT_TRUE(runtime.accountService().rateLimit());
    EXPECT_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.25);

    EXPECT_EQ(store->resolveActiveAccount(), work);
    // Only a claude account with a folder of its own yields the variable. home has no folder, old
    // has one but is a cursor account, and nullopt is no account at all, so the three below give
    // an empty map.
    EXPECT_EQ(store->resolveEnv(work), (QMap<QString, QString>{{u"CLAUDE_CONFIG_DIR"_s, u"/cfg/work"_s}}));
    EXPECT_TRUE(store->resolveEnv(home).isEmpty());
    EXPECT_TRUE(store->resolveEnv(old).isEmpty());
    EXPECT_TRUE(store->resolveEnv(std::nullopt).isEmpty());

    // Another account's status is only cached; the active one's is also published.
    // The cache is written off the main thread.
    store->rateLimitSink(limitAt(0.5), home);
    EXPECT_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.25);
    ASSERT_TRUE(TestWait::stateWritten());
    ASSERT_TRUE(runtime.accountService().rateLimitCache().load(u"home"_s));
    EXPECT_EQ(runtime.accountService().rateLimitCache().load(u"home"_s)->windows.first().utilization, 0.5);
    store->rateLimitSink(limitAt(0.75), work);
    // Checked before the wait: the active account's status is published as soon as the sink
    // returns, ahead of its file.
    EXPECT_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.75);
    ASSERT_TRUE(TestWait::stateWritten());
    ASSERT_TRUE(runtime.accountService().rateLimitCache().load(u"work"_s));
    EXPECT_EQ(runtime.accountService().rateLimitCache().load(u"work"_s)->windows.first().utilization, 0.75);

    store->streamNoteSink(u"stderr: boom"_s);
    EXPECT_EQ(f.auditLines(), QStringList{u"info\tstderr: boom"_s});
}

TEST(RuntimeConstruction, HooksGoQuietOnceTheControllerIsGone)
{
    RuntimeFixture f;
    f.writeState(
        u"accounts.json"_s,
        QJsonDocument(AccountsFile{{{u"a"_s, u"claude"_s, u"A"_s, {}, {}}}, u"a"_s}.toJson()).toJson());
    Runtime& runtime = f.make();
    // The store outlives nothing here, so take its hooks the way a late caller would.
    const auto resolve = runtime.agentStore()->resolveActiveAccount;
    const auto note = runtime.agentStore()->streamNoteSink;
    // Shows that the hook answers while the controller lives, so the empty answer further down is
    // due to the reset and not to a missing account.
    ASSERT_TRUE(resolve());
    f.runtime.reset();
    EXPECT_FALSE(resolve());
    // The fixture's logger outlives the runtime, so a line could still be written here; the empty
    // log means that the hook itself held back.
    note(u"late"_s);
    EXPECT_TRUE(f.auditLines().isEmpty());
}
