// Tokens, switches and the whitelist: what the controller writes to its secrets and whitelist files, and
// when it starts and lets go of each adapter.

#include "MessengerRoadFixture.h"

#include <core/process/Clock.h>
#include <core/secrets/EnvFileSecretStore.h>
#include <core/storage/StateFileWriter.h>
#include <messenger/policy/PolicyEngine.h>
#include <messenger/policy/WhitelistFile.h>
#include <messenger/slack/SlackSocketAdapter.h>
#include <messenger/telegram/TelegramBotAdapter.h>

#include "support/RawSocketServer.h"
#include "support/Wait.h"

#include <QDir>
#include <QJsonArray>
#include <QPointer>
#include <QScopeGuard>
#include <QWebSocket>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Options = MessengerRoadFixture::Options;

// As the file holds it, once what was asked is written: the secrets are written off the main thread.
std::optional<QString> secret(const MessengerRoadFixture& f, const QString& key)
{
    EXPECT_TRUE(TestWait::stateWritten());
    return EnvFileSecretStore(f.statePath(u"secrets.env"_s)).read(key);
}

bool slackSocketOpen(const MessengerRoadFixture& f, qsizetype connections)
{
    return f.slack.connectionCount() == connections && f.slack.lastSocket() &&
           f.slack.lastSocket()->state() == QAbstractSocket::ConnectedState;
}

} // namespace

TEST(RuntimeMessengerConfig, SlackStartsWithItsTokensAndStopsWhenSwitchedOffOrCleared)
{
    MessengerRoadFixture f(Options{.slack = false});
    Runtime& runtime = f.startRuntime();
    EXPECT_FALSE(runtime.messengerBridge().slackConnected());
    EXPECT_EQ(runtime.messengerBridge().slackAdapter(), nullptr);
    EXPECT_TRUE(f.auditLines().contains(u"info\tSlack tokens not configured; Slack disabled"_s));

    // Only the bot token: still not enough.
    runtime.messengerBridge().saveSlackTokens(u"  "_s + f.slackBotToken + u"\n"_s, std::nullopt);
    EXPECT_EQ(secret(f, u"SLACK_BOT_TOKEN"_s), f.slackBotToken);
    EXPECT_TRUE(runtime.messengerBridge().slackBotTokenSet());
    EXPECT_FALSE(runtime.messengerBridge().slackAppTokenSet());
    EXPECT_FALSE(runtime.messengerBridge().slackConnected());

    // The app token alone completes the pair; the stored bot token is kept.
    runtime.messengerBridge().saveSlackTokens(std::nullopt, f.slackAppToken);
    // Before the file is read back: that waits through the event loop, where the link may come up.
    EXPECT_EQ(runtime.messengerBridge().slackLink(), MessengerBridge::MessengerLink::connecting);
    EXPECT_EQ(secret(f, u"SLACK_BOT_TOKEN"_s), f.slackBotToken);
    ASSERT_TRUE(TestWait::until([&] { return runtime.messengerBridge().slackConnected(); }));
    ASSERT_TRUE(TestWait::until([&] { return slackSocketOpen(f, 1); }));
    EXPECT_EQ(f.slack.requests(u"apps.connections.open"_s).last().header("authorization"),
              "Bearer " + f.slackAppToken.toUtf8());

    runtime.messengerBridge().setSlackDisabled(true);
    EXPECT_EQ(secret(f, u"VORN_SLACK_DISABLED"_s), u"1"_s);
    EXPECT_FALSE(runtime.messengerBridge().slackConnected());
    EXPECT_EQ(runtime.messengerBridge().slackAdapter(), nullptr);
    ASSERT_TRUE(TestWait::until([&] { return f.slack.closeCodes().size() == 1; }));
    EXPECT_EQ(f.auditLines().last(), u"info\tSlack disabled by user; skipping connect"_s);

    // Saving tokens (even blank ones) switches Slack on again.
    runtime.messengerBridge().saveSlackTokens(u" "_s, std::nullopt);
    EXPECT_FALSE(secret(f, u"VORN_SLACK_DISABLED"_s));
    EXPECT_FALSE(runtime.messengerBridge().slackDisabled());
    EXPECT_EQ(secret(f, u"SLACK_BOT_TOKEN"_s), f.slackBotToken);
    ASSERT_TRUE(TestWait::until([&] { return slackSocketOpen(f, 2); }));

    runtime.messengerBridge().clearSlackTokens();
    EXPECT_FALSE(secret(f, u"SLACK_BOT_TOKEN"_s));
    EXPECT_FALSE(secret(f, u"SLACK_APP_TOKEN"_s));
    EXPECT_FALSE(runtime.messengerBridge().slackBotTokenSet());
    EXPECT_FALSE(runtime.messengerBridge().slackAppTokenSet());
    EXPECT_FALSE(runtime.messengerBridge().slackConnected());
    EXPECT_EQ(f.auditLines().last(), u"info\tSlack tokens not configured; Slack disabled"_s);
    ASSERT_TRUE(TestWait::until([&] { return f.slack.closeCodes().size() == 2; }));
    EXPECT_EQ(f.slack.closeCodes(), (QList<int>{1000, 1000}));
}

TEST(RuntimeMessengerConfig, ClearedTokensThatAnotherSecretsFileStillHoldsAreShownAsSet)
{
    MessengerRoadFixture f;
    const QString other = f.home.writeFile(u"other/secrets.env"_s, "SLACK_BOT_TOKEN=xoxb-elsewhere\n"
                                                                   "SLACK_APP_TOKEN=xapp-elsewhere\n");
    f.home.setEnv("VORN_SECRETS_FILE", other.toUtf8());
    Runtime& runtime = f.startRuntime();

    runtime.messengerBridge().clearSlackTokens();

    EXPECT_FALSE(secret(f, u"SLACK_BOT_TOKEN"_s));
    // Slack runs on with the other file's tokens, and the flags say so.
    EXPECT_TRUE(TestWait::until([&] { return runtime.messengerBridge().slackConnected(); }));
    EXPECT_TRUE(runtime.messengerBridge().slackBotTokenSet());
    EXPECT_TRUE(runtime.messengerBridge().slackAppTokenSet());
}

TEST(RuntimeMessengerConfig, StartNamesTheFileBehindEachTokenAndNeverItsValue)
{
    MessengerRoadFixture f(Options{.telegram = false});
    // A file named in the environment comes first: it supplies the bot token; the application's own file
    // keeps supplying the app token, and nothing supplies a Telegram token.
    const QByteArray swapped = "SLACK_BOT_TOKEN=xoxb-swapped-by-a-clone\n";
    const QString other = f.home.writeFile(u"clone/secrets.env"_s, swapped);
    f.home.setEnv("VORN_SECRETS_FILE", other.toUtf8());
    Runtime& runtime = f.startRuntime();

    const QString own = QDir(f.appSupport).absoluteFilePath(u"secrets.env"_s);
    EXPECT_EQ(runtime.messengerBridge().secretSource(u"SLACK_BOT_TOKEN"_s), other);
    EXPECT_EQ(runtime.messengerBridge().secretSource(u"SLACK_APP_TOKEN"_s), own);
    EXPECT_EQ(runtime.messengerBridge().secretSource(u"TELEGRAM_BOT_TOKEN"_s), std::nullopt);
    const QStringList lines = f.auditLines();
    EXPECT_EQ(lines.count(u"info\tmessenger tokens: SLACK_BOT_TOKEN from "_s + other +
                          u", SLACK_APP_TOKEN from "_s + own + u", TELEGRAM_BOT_TOKEN not set"_s),
              1)
        << lines.join(u'\n').toStdString();
    // Audit lines are appended off the main thread.
    StateFileWriter::waitForPath(f.statePath(u"audit.log"_s), TestWait::defaultTimeoutMs);
    const QByteArray log = TempHome::readFile(f.statePath(u"audit.log"_s));
    for (const QByteArray& value :
         {QByteArray("xoxb-swapped-by-a-clone"), f.slackBotToken.toUtf8(), f.slackAppToken.toUtf8()})
        EXPECT_FALSE(log.contains(value)) << value.constData();
}

TEST(RuntimeMessengerConfig, TelegramFollowsItsTokenAndSwitch)
{
    MessengerRoadFixture f(Options{.slack = false});
    Runtime& runtime = f.startRuntime();
    EXPECT_TRUE(f.auditLines().contains(u"info\tTelegram token not configured; Telegram disabled"_s));

    runtime.messengerBridge().saveTelegramToken(u" "_s + f.telegramToken + u" "_s);
    EXPECT_EQ(secret(f, u"TELEGRAM_BOT_TOKEN"_s), f.telegramToken);
    EXPECT_TRUE(runtime.messengerBridge().telegramBotTokenSet());
    EXPECT_TRUE(TestWait::until([&] { return runtime.messengerBridge().telegramConnected(); }));
    ASSERT_TRUE(TestWait::until([&] { return f.telegram.waitingPolls() == 1; }));
    EXPECT_EQ(f.telegram.calls(u"getUpdates"_s).last().token, f.telegramToken);

    runtime.messengerBridge().setTelegramDisabled(true);
    EXPECT_EQ(secret(f, u"VORN_TELEGRAM_DISABLED"_s), u"1"_s);
    EXPECT_FALSE(runtime.messengerBridge().telegramConnected());
    EXPECT_EQ(runtime.messengerBridge().telegramAdapter(), nullptr);
    EXPECT_EQ(f.auditLines().last(), u"info\tTelegram disabled by user; skipping connect"_s);

    runtime.messengerBridge().setTelegramDisabled(false);
    EXPECT_TRUE(TestWait::until([&] { return runtime.messengerBridge().telegramConnected(); }));
    ASSERT_TRUE(TestWait::until([&] { return f.telegram.calls(u"getUpdates"_s).size() == 2; }));

    runtime.messengerBridge().clearTelegramToken();
    EXPECT_FALSE(secret(f, u"TELEGRAM_BOT_TOKEN"_s));
    EXPECT_FALSE(runtime.messengerBridge().telegramBotTokenSet());
    EXPECT_FALSE(runtime.messengerBridge().telegramConnected());
    EXPECT_EQ(f.auditLines().last(), u"info\tTelegram token not configured; Telegram disabled"_s);
}

TEST(RuntimeMessengerConfig, AReconnectLeavesOneAdapterAndOneConsumeLoop)
{
    MessengerRoadFixture f;
    Runtime& runtime = f.startRuntime();
    runtime.messengerBridge().reconnectSlack();
    runtime.messengerBridge().reconnectSlack();
    // Every socket but the newest one ends; the adapter between them may not have connected at all.
    ASSERT_TRUE(TestWait::until([&] {
        return f.slack.connectionCount() >= 2 &&
               f.slack.closeCodes().size() == f.slack.connectionCount() - 1 &&
               f.slack.lastSocket()->state() == QAbstractSocket::ConnectedState;
    }));
    TestWait::spin(100);
    EXPECT_EQ(f.slack.closeCodes().size(), f.slack.connectionCount() - 1);

    // One message, answered once.
    f.slackMessage(u"700.1"_s, u"!start"_s);
    ASSERT_TRUE(f.waitSlackPosts(1));
    TestWait::spin(100);
    EXPECT_EQ(f.slackPosts().size(), 1);
}

TEST(RuntimeMessengerConfig, AWhitelistChangeIsSavedAndAppliedAtOnce)
{
    MessengerRoadFixture f(
        Options{.whitelist = R"({"allowedSlackUserIds":["U1"],"allowedSlackChannels":["C9"]})"});
    Runtime& runtime = f.startRuntime();

    runtime.messengerBridge().addWhitelistTelegramUser(u"  4242 \t"_s);
    runtime.messengerBridge().addWhitelistTelegramUser(u"   "_s);
    Whitelist expected;
    expected.allowedSlackUserIds = {u"U1"_s};
    expected.allowedSlackChannels = {u"C9"_s};
    expected.allowedTelegramUserIds = {u"4242"_s};
    EXPECT_EQ(runtime.messengerBridge().whitelist(), expected);
    EXPECT_EQ(WhitelistFile(f.statePath(u"whitelist.json"_s)).load(), expected);
    EXPECT_EQ(runtime.policy()->whitelist(), expected);

    // A newly allowed Slack sender passes the sender check without a restart.
    expected.allowedSlackUserIds.insert(u"U2"_s);
    runtime.messengerBridge().setWhitelist(expected);
    f.slackMessage(u"800.1"_s, u"!start"_s, u"U2"_s);
    ASSERT_TRUE(f.waitSlackPosts(1));
    EXPECT_EQ(f.slackPostTexts().first(), u"사용법: `!start <alias>` 또는 봇을 멘션해서 `start <alias>`"_s);
    EXPECT_EQ(WhitelistFile(f.statePath(u"whitelist.json"_s)).load(), expected);
}

TEST(RuntimeMessengerConfig, AMessengerIsConnectedOnlyOnceItsServiceTookTheToken)
{
    MessengerRoadFixture f(Options{.telegram = true});
    f.slack.greetConnections(false);
    f.telegram.hold(u"getMe"_s);
    Runtime& runtime = f.make();
    QList<MessengerBridge::MessengerLink> slackLinks;
    QObject::connect(&runtime.messengerBridge(), &MessengerBridge::slackLinkChanged, &runtime,
                     [&] { slackLinks.append(runtime.messengerBridge().slackLink()); });
    runtime.start();
    // Adapters run and the socket is open, but neither service has said yes yet.
    ASSERT_TRUE(TestWait::until([&] { return slackSocketOpen(f, 1) && f.telegram.waitingPolls() == 1; }));
    TestWait::spin(100);
    EXPECT_FALSE(runtime.messengerBridge().slackConnected());
    EXPECT_FALSE(runtime.messengerBridge().telegramConnected());
    EXPECT_EQ(runtime.messengerBridge().slackLink(), MessengerBridge::MessengerLink::connecting);
    EXPECT_EQ(runtime.messengerBridge().telegramLink(), MessengerBridge::MessengerLink::connecting);
    // Threads can still be opened: posting needs no greeting.
    EXPECT_EQ(runtime.messengerBridge().defaultMessengerCandidates().size(), 2);

    f.slack.lastSocket()->sendTextMessage(u"{\"type\":\"hello\"}"_s);
    ASSERT_TRUE(TestWait::until([&] { return runtime.messengerBridge().slackConnected(); }));
    EXPECT_EQ(slackLinks, (QList<MessengerBridge::MessengerLink>{MessengerBridge::MessengerLink::connecting,
                                                                 MessengerBridge::MessengerLink::connected}));
    f.telegram.answerPoll(QJsonArray{});
    ASSERT_TRUE(TestWait::until([&] { return runtime.messengerBridge().telegramConnected(); }));
    EXPECT_EQ(runtime.messengerBridge().slackProblem(), std::nullopt);
}

TEST(RuntimeMessengerConfig, AMessengerIsConnectedOnlyWhileItsLinkIsUp)
{
    using Link = MessengerBridge::MessengerLink;
    MessengerRoadFixture f(Options{.telegram = true});
    ManualClock clock(QDateTime::currentDateTimeUtc());
    Clock::setInstance(&clock);
    const auto restoreClock = qScopeGuard([] { Clock::setInstance(nullptr); });
    Runtime& runtime = f.startRuntime();
    MessengerBridge& bridge = runtime.messengerBridge();
    ASSERT_TRUE(bridge.slackConnected() && bridge.telegramConnected());
    QList<Link> slackLinks;
    QList<Link> telegramLinks;
    QObject::connect(&bridge, &MessengerBridge::slackLinkChanged, &runtime,
                     [&] { slackLinks.append(bridge.slackLink()); });
    QObject::connect(&bridge, &MessengerBridge::telegramLinkChanged, &runtime,
                     [&] { telegramLinks.append(bridge.telegramLink()); });

    f.slack.goDown();
    f.telegram.answerPoll(502, "<html>Bad Gateway</html>");
    f.telegram.answerPoll(502, "<html>Bad Gateway</html>");
    ASSERT_TRUE(TestWait::until([&] { return !bridge.slackConnected() && !bridge.telegramConnected(); }));
    EXPECT_EQ(bridge.slackLink(), Link::retrying);
    EXPECT_EQ(bridge.telegramLink(), Link::retrying);
    // A failed retry changes nothing that is shown.
    clock.advanceMillis(5000);
    ASSERT_TRUE(TestWait::until([&] {
        const SlackSocketAdapter* slack = bridge.slackAdapter();
        const TelegramBotAdapter* telegram = bridge.telegramAdapter();
        return slack && slack->pausing() && slack->pauseMillis() == 10000 && telegram &&
               telegram->pausing() && telegram->pauseMillis() == 10000;
    }));

    f.slack.comeBack();
    f.telegram.answerPoll(QJsonArray{});
    clock.advanceMillis(10000);
    ASSERT_TRUE(TestWait::until([&] { return bridge.slackConnected() && bridge.telegramConnected(); }));
    EXPECT_EQ(slackLinks, (QList<Link>{Link::retrying, Link::connected}));
    EXPECT_EQ(telegramLinks, (QList<Link>{Link::retrying, Link::connected}));

    ASSERT_TRUE(bridge.setSlackDisabled(true));
    ASSERT_TRUE(bridge.setTelegramDisabled(true));
    EXPECT_EQ(bridge.slackLink(), Link::off);
    EXPECT_EQ(bridge.telegramLink(), Link::off);
    EXPECT_FALSE(bridge.slackConnected() || bridge.telegramConnected());
}

// A wait Telegram asks for is no outage: the panes, the composer and the tray keep "connected" and the audit
// log says nothing. A real outage of five seconds shows as five seconds: the poll after it is taken at once.
TEST(RuntimeMessengerConfig, ATelegramPauseIsNoOutageAndTheLinkIsBackOnceAPollIsTaken)
{
    using Link = MessengerBridge::MessengerLink;
    MessengerRoadFixture f(Options{.slack = false, .telegram = true});
    ManualClock clock(QDateTime::currentDateTimeUtc());
    Clock::setInstance(&clock);
    const auto restoreClock = qScopeGuard([] { Clock::setInstance(nullptr); });
    f.telegram.answerShortPollsAtOnce(true);
    Runtime& runtime = f.startRuntime();
    MessengerBridge& bridge = runtime.messengerBridge();
    ASSERT_TRUE(bridge.telegramConnected());
    QList<Link> links;
    QObject::connect(&bridge, &MessengerBridge::telegramLinkChanged, &runtime,
                     [&] { links.append(bridge.telegramLink()); });
    const auto polls = [&] { return f.telegram.calls(u"getUpdates"_s).size(); };
    const auto linkLines = [&] {
        QStringList lines;
        for (const QString& line : f.auditLines())
            if (line.contains(u"telegram: link"_s))
                lines.append(line);
        return lines;
    };

    const qsizetype before = polls();
    f.telegram.answerPoll(429,
                          R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 6",)"
                          R"("parameters":{"retry_after":6}})");
    ASSERT_TRUE(
        TestWait::until([&] { return bridge.telegramAdapter() && bridge.telegramAdapter()->pausing(); }));
    clock.advanceMillis(5900);
    TestWait::spin(200);
    EXPECT_EQ(polls(), before);
    clock.advanceMillis(100);
    ASSERT_TRUE(TestWait::until([&] { return polls() == before + 1 && f.telegram.waitingPolls() > 0; }));
    EXPECT_TRUE(bridge.telegramConnected());
    EXPECT_EQ(links, QList<Link>{});
    EXPECT_EQ(linkLines(), QStringList{});

    f.telegram.answerPoll(502, "<html>Bad Gateway</html>");
    ASSERT_TRUE(TestWait::until([&] { return bridge.telegramLink() == Link::retrying; }));
    clock.advanceMillis(5000);
    // Nothing more is answered here: Telegram takes the next poll, and that is enough.
    ASSERT_TRUE(TestWait::until([&] { return bridge.telegramConnected(); }));
    EXPECT_EQ(links, (QList<Link>{Link::retrying, Link::connected}));
    EXPECT_EQ(linkLines(), (QStringList{u"systemError\tSYS ERR telegram: link down; reconnecting"_s,
                                        u"info\ttelegram: link back up after 5 s"_s}));
    ASSERT_TRUE(TestWait::until([&] { return f.telegram.waitingPolls() > 0; }));
}

// A Slack that keeps the socket open and says nothing more is not shown as connected for long: within a
// minute the link is down and a new connection is made.
TEST(RuntimeMessengerConfig, AHungSlackIsShownDownWithinAMinuteAndConnectedAgain)
{
    using Link = MessengerBridge::MessengerLink;
    MessengerRoadFixture f;
    RawSocketServer hung(RawSocketServer::textFrame(R"({"type":"hello","num_connections":1})"), false);
    f.slack.script(
        u"apps.connections.open"_s,
        {{200, hung.openAnswer()}, {200, R"({"ok":true,"url":")" + f.slack.socketUrl().toUtf8() + R"("})"}});
    Runtime& runtime = f.make();
    MessengerBridge& bridge = runtime.messengerBridge();
    QList<Link> links;
    QObject::connect(&bridge, &MessengerBridge::slackLinkChanged, &runtime,
                     [&] { links.append(bridge.slackLink()); });
    runtime.start();
    ASSERT_TRUE(TestWait::until([&] { return bridge.slackConnected(); }));
    ASSERT_EQ(hung.handshakes(), 1);

    qint64 silent = 0;
    while (bridge.slackConnected() && silent < 60000) {
        f.epochClock.advanceMillis(10000);
        silent += 10000;
        // The adapter's checks have looked at the clock as it stands now.
        ASSERT_TRUE(TestWait::timersFired(bridge.slackAdapter()));
    }
    EXPECT_FALSE(bridge.slackConnected()) << "still shown as connected after a silent minute";
    EXPECT_EQ(bridge.slackLink(), Link::retrying);
    f.epochClock.advanceMillis(SlackSocketAdapter::kRetryDelayMs);
    ASSERT_TRUE(TestWait::until([&] { return bridge.slackConnected() && slackSocketOpen(f, 1); }));
    EXPECT_EQ(links, (QList<Link>{Link::connecting, Link::connected, Link::retrying, Link::connected}));
}

// Slack gives notice, the next connection opens and stays silent, and Slack closes the old one: from that
// close nothing is connected, so the panes and the tray say the link is being made again, not that it is
// up, until the next one says hello.
TEST(RuntimeMessengerConfig, ASlackHandOverWhoseNextConnectionIsSilentIsShownReconnecting)
{
    using Link = MessengerBridge::MessengerLink;
    MessengerRoadFixture f;
    Runtime& runtime = f.startRuntime();
    MessengerBridge& bridge = runtime.messengerBridge();
    QList<Link> links;
    QObject::connect(&bridge, &MessengerBridge::slackLinkChanged, &runtime,
                     [&] { links.append(bridge.slackLink()); });
    const auto linkLines = [&] {
        QStringList lines;
        for (const QString& line : f.auditLines())
            if (line.contains(u"slack: link"_s))
                lines.append(line);
        return lines;
    };

    f.slack.greetConnections(false);
    f.slack.socket(0)->sendTextMessage(R"({"type":"disconnect","reason":"refresh_requested"})");
    ASSERT_TRUE(TestWait::until([&] {
        const SlackSocketAdapter* adapter = bridge.slackAdapter();
        return adapter && adapter->successor() &&
               adapter->successor()->state() == QAbstractSocket::ConnectedState;
    }));
    EXPECT_TRUE(bridge.slackConnected()) << "the old connection still carries the link";

    f.slack.socket(0)->close();
    ASSERT_TRUE(TestWait::until([&] { return bridge.slackAdapter()->currentTask() == nullptr; }));
    EXPECT_FALSE(bridge.slackConnected());
    EXPECT_EQ(bridge.slackLink(), Link::retrying);
    EXPECT_EQ(bridge.slackRetryAt(), std::nullopt) << "an attempt is under way, no pause";
    EXPECT_EQ(links, QList<Link>{Link::retrying});

    f.slack.socket(1)->sendTextMessage(R"({"type":"hello","num_connections":1})");
    ASSERT_TRUE(TestWait::until([&] { return bridge.slackConnected(); }));
    EXPECT_EQ(links, (QList<Link>{Link::retrying, Link::connected}));
    EXPECT_EQ(linkLines().size(), 2) << linkLines().join(u'\n').toStdString();
    EXPECT_EQ(f.slack.requests(u"apps.connections.open"_s).size(), 2);
}

TEST(RuntimeMessengerConfig, ARefusedTokenIsReportedOnceInKoreanAndNotRetried)
{
    struct Case {
        const char* name;
        bool slack;
        // The Slack method that refuses its token.
        QString refusingMethod;
        QString audit;
        QString problem;
    };
    const QList<Case> cases{
        {"slack app-level token", true, u"apps.connections.open"_s,
         u"systemError\tSYS ERR Slack refused the app-level token: apps.connections.open failed: invalid_auth"_s,
         u"Slack이 App-Level Token을 받아들이지 않았어요. Slack 앱 설정에서 토큰을 다시 복사해 넣거나 새로 "
         u"발급하세요. "
         u"(apps.connections.open failed: invalid_auth)"_s},
        {"slack bot token", true, u"auth.test"_s,
         u"systemError\tSYS ERR Slack refused the bot token: Slack API error: invalid_auth"_s,
         u"Slack이 Bot Token을 받아들이지 않았어요. Slack 앱 설정에서 토큰을 다시 복사해 넣거나 새로 "
         u"발급하세요. "
         u"(Slack API error: invalid_auth)"_s},
        {"telegram",
         false,
         {},
         u"systemError\tSYS ERR Telegram refused the bot token: Telegram API error: Unauthorized"_s,
         u"Telegram이 봇 토큰을 받아들이지 않았어요. @BotFather에서 토큰을 다시 복사해 넣거나 새로 "
         u"발급하세요. "
         u"(Telegram API error: Unauthorized)"_s},
    };
    for (const Case& c : cases) {
        ManualClock clock(QDateTime::currentDateTimeUtc());
        Clock::setInstance(&clock);
        MessengerRoadFixture f(Options{.slack = c.slack, .telegram = !c.slack});
        const QByteArray unauthorized = R"({"ok":false,"error_code":401,"description":"Unauthorized"})";
        if (c.slack)
            f.slack.script(c.refusingMethod, R"({"ok":false,"error":"invalid_auth"})");
        f.telegram.answerNext(u"getMe"_s, 401, unauthorized);
        f.telegram.answerEveryPoll(401, unauthorized);
        Runtime& runtime = f.make();
        runtime.start();
        auto link = [&] {
            return c.slack ? runtime.messengerBridge().slackLink() : runtime.messengerBridge().telegramLink();
        };
        ASSERT_TRUE(TestWait::until([&] { return link() == MessengerBridge::MessengerLink::refused; }))
            << c.name;
        EXPECT_FALSE(runtime.messengerBridge().slackConnected() ||
                     runtime.messengerBridge().telegramConnected())
            << c.name;
        EXPECT_EQ(c.slack ? runtime.messengerBridge().slackProblem()
                          : runtime.messengerBridge().telegramProblem(),
                  c.problem)
            << c.name;
        EXPECT_TRUE(c.slack ? runtime.messengerBridge().slackAdapter() == nullptr
                            : runtime.messengerBridge().telegramAdapter() == nullptr)
            << c.name;

        // No attempt follows, however long the wait; the refusal is audited once.
        const auto attempts = [&] {
            return c.slack ? f.slack.allRequests().size()
                           : f.telegram.calls(u"getUpdates"_s).size() + f.telegram.calls(u"getMe"_s).size();
        };
        // What was sent before the refusal came may reach the stand-in after it: counted once it settled.
        const qsizetype asked = TestWait::settled(attempts);
        clock.advanceSeconds(60);
        TestWait::spin(300);
        EXPECT_EQ(attempts(), asked) << c.name;
        // Only the refused token is marked as such.
        EXPECT_EQ(runtime.messengerBridge().tokenRefused(u"SLACK_BOT_TOKEN"_s),
                  c.refusingMethod == u"auth.test"_s)
            << c.name;
        EXPECT_EQ(runtime.messengerBridge().tokenRefused(u"SLACK_APP_TOKEN"_s),
                  c.refusingMethod == u"apps.connections.open"_s)
            << c.name;
        EXPECT_EQ(runtime.messengerBridge().tokenRefused(u"TELEGRAM_BOT_TOKEN"_s), !c.slack) << c.name;
        EXPECT_EQ(f.auditLines().count(c.audit), 1) << c.name << "\n"
                                                    << f.auditLines().join(u'\n').toStdString();

        // Connecting again tries again.
        f.telegram.answerNext(u"getMe"_s, 401, unauthorized);
        c.slack ? runtime.messengerBridge().reconnectSlack() : runtime.messengerBridge().reconnectTelegram();
        EXPECT_EQ(link(), MessengerBridge::MessengerLink::connecting) << c.name;
        ASSERT_TRUE(TestWait::until([&] { return link() == MessengerBridge::MessengerLink::refused; }))
            << c.name;
        runtime.stop();
        Clock::setInstance(nullptr);
    }
}

// At quit Slack's connection closes with its handshake: the stand-in gets the close frame, and the stop
// counts as settled only once the close is done.
TEST(RuntimeMessengerConfig, StoppingClosesSlacksConnectionWithItsHandshake)
{
    MessengerRoadFixture f;
    Runtime& runtime = f.startRuntime();
    const QPointer<SlackSocketAdapter> adapter = runtime.messengerBridge().slackAdapter();
    ASSERT_TRUE(adapter);
    ASSERT_TRUE(TestWait::until([&] { return slackSocketOpen(f, 1); }));

    runtime.stop();

    EXPECT_FALSE(runtime.messengerBridge().slackConnected());
    EXPECT_EQ(runtime.messengerBridge().slackAdapter(), nullptr);
    ASSERT_TRUE(TestWait::until([&] { return runtime.stopSettled(); }));
    EXPECT_TRUE(!adapter || !adapter->closing());
    ASSERT_TRUE(TestWait::until([&] { return !f.slack.closeFrames().isEmpty(); }));
    EXPECT_EQ(f.slack.closeFrames().first(), QWebSocketProtocol::CloseCodeNormal);
}
