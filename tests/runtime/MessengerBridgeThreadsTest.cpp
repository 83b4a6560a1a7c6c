// Opening threads in the default messenger's direct message, binding sessions to threads and the relays
// that follow a binding.

#include "MessengerRoadFixture.h"

#include <agent/session/ProjectChat.h>

#include "support/Completed.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Options = MessengerRoadFixture::Options;

const QString kNoMessenger =
    u"systemError\tSYS ERR openThread: 기본 스레드를 열 수 있는 메신저가 없음(미연결/화이트리스트 비어 있음)"_s;

ProjectChat* newSession(Runtime& runtime)
{
    return runtime.agentStore()->newSession(*runtime.projectService().catalog().entry(u"proj"_s), false);
}

std::optional<SlackThreadKey> open(Runtime& runtime, const std::optional<QString>& channel,
                                   const QString& text)
{
    Completed<std::optional<SlackThreadKey>> opened;
    runtime.messengerBridge().openThread(channel, text, opened.sink());
    return opened.wait();
}

} // namespace

TEST(RuntimeMessengerThreads, PreferredTelegramWithoutARecipientFallsBackToTheFirstSlackUserInTextOrder)
{
    MessengerRoadFixture f(Options{.telegram = true, .whitelist = R"({"allowedSlackUserIds":["U9","U10"]})"});
    f.slack.script(u"conversations.open"_s, R"({"ok":true,"channel":{"id":"D77"}})");
    f.slack.script(u"chat.postMessage"_s, R"({"ok":true,"channel":"D77","ts":"900.1"})");
    Runtime& runtime = f.startRuntime();
    runtime.messengerBridge().setPreferredMessenger(MessengerPlatform::telegram);
    EXPECT_EQ(runtime.messengerBridge().defaultMessengerCandidates(),
              (QList<MessengerPlatform>{MessengerPlatform::telegram, MessengerPlatform::slack}));

    EXPECT_EQ(open(runtime, std::nullopt, u"header"_s),
              (SlackThreadKey{u"D77"_s, u"900.1"_s, MessengerPlatform::slack}));
    EXPECT_EQ(
        f.auditLines().last(),
        u"systemError\tSYS ERR openTelegramThread: 화이트리스트 Telegram 유저가 없어 기본 DM을 열 수 없음"_s);
    const HttpRequest dm = f.slack.requests(u"conversations.open"_s).first();
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(dm.body)).queryItemValue(u"users"_s), u"U10"_s);
    EXPECT_EQ(dm.header("authorization"), "Bearer " + f.slackBotToken.toUtf8());
    EXPECT_EQ(f.slackPosts().first(), (QJsonObject{{"channel", "D77"}, {"text", "header"}}));
    EXPECT_TRUE(f.telegramSends().isEmpty());
}

TEST(RuntimeMessengerThreads, TelegramThreadsGoToTheFirstUserInTextOrder)
{
    MessengerRoadFixture f(Options{
        .slack = false, .telegram = true, .whitelist = R"({"allowedTelegramUserIds":["999","1000"]})"});
    Runtime& runtime = f.startRuntime();
    const std::optional<SlackThreadKey> thread = open(runtime, std::nullopt, u"header"_s);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->channelId, u"1000"_s);
    EXPECT_EQ(thread->platform, MessengerPlatform::telegram);
    EXPECT_EQ(f.telegramSends().first().form.value(u"chat_id"_s), u"1000"_s);
}

TEST(RuntimeMessengerThreads, NoThreadCanBeOpenedWithoutAConnectedMessenger)
{
    struct Case {
        const char* name;
        bool slack;
        std::optional<QString> channel;
        QStringList audit;
    };
    const QList<Case> cases = {
        {"nothing connected", false, std::nullopt, {kNoMessenger}},
        {"a channel without Slack", false, u"C1"_s, {}},
        {"every candidate fails",
         true,
         std::nullopt,
         {u"systemError\tSYS ERR resolveDefaultDMChannel(openDM) failed: Slack API error: user_not_found"_s,
          u"systemError\tSYS ERR openSlackThread: 화이트리스트 Slack 유저가 없어 기본 DM을 열 수 없음"_s,
          kNoMessenger}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessengerRoadFixture f(Options{.slack = c.slack});
        f.slack.script(u"conversations.open"_s, R"({"ok":false,"error":"user_not_found"})");
        Runtime& runtime = f.startRuntime();
        const qsizetype before = f.auditLines().size();
        EXPECT_EQ(open(runtime, c.channel, u"header"_s), std::nullopt);
        EXPECT_EQ(f.auditLines().mid(before), c.audit);
    }
}

TEST(RuntimeMessengerThreads, ConnectingASessionOpensAThreadBindsItAndRelaysItsReplies)
{
    MessengerRoadFixture f;
    f.slack.script(u"conversations.open"_s, R"({"ok":true,"channel":{"id":"D1"}})");
    f.slack.script(u"chat.postMessage"_s, R"({"ok":true,"channel":"D1","ts":"910.1"})");
    Runtime& runtime = f.startRuntime();
    ProjectChat* session = newSession(runtime);
    session->setTitle(u"첫 세션"_s);

    Completed<bool> connected;
    runtime.messengerBridge().connectSessionToMessenger(session, [&] { connected.sink()(true); });
    connected.wait();
    const SlackThreadKey thread{u"D1"_s, u"910.1"_s, MessengerPlatform::slack};
    EXPECT_EQ(session->threadKey(), thread);
    EXPECT_EQ(
        f.slackPostTexts().first(),
        u"📱 인앱 세션 `proj · 첫 세션` 연결됨 — 이 스레드로 답장하면 세션에 전달됩니다(DM·화이트리스트 게이트, 원격은 Full access 캡)."_s);
    const QString id = sessionIdText(session->id());
    EXPECT_EQ(f.auditLines().last(), u"info\thosted session 'proj/"_s + id + u"' connected to D1/910.1"_s);

    // A turn started in the application is relayed too.
    session->send(u"로컬에서 보냄"_s);
    ASSERT_TRUE(f.waitSlackPosts(2));
    EXPECT_EQ(f.slackPosts().at(1),
              (QJsonObject{{"channel", "D1"}, {"thread_ts", "910.1"}, {"text", u"작업 완료"_s}}));

    // Connecting again changes nothing.
    const qsizetype lines = f.auditLines().size();
    Completed<bool> again;
    runtime.messengerBridge().connectSessionToMessenger(session, [&] { again.sink()(true); });
    again.wait();
    EXPECT_EQ(f.slack.requests(u"chat.postMessage"_s).size(), 2);
    EXPECT_EQ(f.auditLines().size(), lines);

    runtime.messengerBridge().disconnectSessionFromMessenger(session);
    EXPECT_EQ(session->threadKey(), std::nullopt);
    EXPECT_FALSE(runtime.messengerBridge().inAppThreads().contains(thread));
    EXPECT_EQ(f.auditLines().last(),
              u"info\thosted session 'proj/"_s + id + u"' disconnected from messenger"_s);
    runtime.messengerBridge().disconnectSessionFromMessenger(session);
    EXPECT_EQ(f.auditLines().size(), lines + 1);

    // A finished turn after the disconnect posts nothing.
    ASSERT_TRUE(TestWait::until([&] { return !session->isRunning(); }));
    session->send(u"또"_s);
    ASSERT_TRUE(TestWait::until([&] { return f.fake.exitCode(2).has_value() || !session->isRunning(); }));
    TestWait::spin(100);
    EXPECT_EQ(f.slack.requests(u"chat.postMessage"_s).size(), 2);
}

TEST(RuntimeMessengerThreads, ASecondSessionBoundToAThreadTakesItsMessagesWhileTheFirstKeepsItsRelays)
{
    MessengerRoadFixture f;
    Runtime& runtime = f.startRuntime();
    ProjectChat* first = newSession(runtime);
    ProjectChat* second = newSession(runtime);
    const SlackThreadKey thread{u"D1"_s, u"920.1"_s, MessengerPlatform::slack};
    runtime.messengerBridge().bindSession(first, thread);
    runtime.messengerBridge().bindSession(second, thread);
    EXPECT_EQ(runtime.messengerBridge().inAppThreads().value(thread), second->id());
    EXPECT_EQ(first->threadKey(), thread);

    f.slackMessage(u"920.2"_s, u"누구에게?"_s, u"U1"_s, u"920.1"_s);
    ASSERT_TRUE(f.waitSlackPosts(1));
    EXPECT_TRUE(first->messages().isEmpty());
    EXPECT_EQ(second->messages().first().text, u"누구에게?"_s);

    // Removal goes by thread alone.
    runtime.messengerBridge().disconnectSessionFromMessenger(first);
    EXPECT_FALSE(runtime.messengerBridge().inAppThreads().contains(thread));
    EXPECT_EQ(second->threadKey(), thread);

    // Moving a session to another thread drops its old entry.
    const SlackThreadKey other{u"D1"_s, u"930.1"_s, MessengerPlatform::slack};
    runtime.messengerBridge().bindSession(second, thread);
    runtime.messengerBridge().bindSession(second, other);
    EXPECT_EQ(runtime.messengerBridge().inAppThreads(),
              (QHash<SlackThreadKey, QUuid>{{other, second->id()}}));
}

TEST(RuntimeMessengerThreads, PostingWithoutTheThreadsAdapterFailsQuietly)
{
    MessengerRoadFixture f;
    Runtime& runtime = f.startRuntime();
    const qsizetype lines = f.auditLines().size();
    Completed<bool> posted;
    runtime.messengerBridge().postToThread(SlackThreadKey{u"42"_s, u"7"_s, MessengerPlatform::telegram},
                                           u"hi"_s, posted.sink());
    EXPECT_FALSE(posted.wait());
    EXPECT_EQ(f.auditLines().size(), lines);
}

TEST(RuntimeMessengerThreads, APostCutOffByAReconnectStillAnswers)
{
    MessengerRoadFixture f;
    Runtime& runtime = f.startRuntime();
    // The reconnect lets go of the adapter before the stand-in's answer is read.
    Completed<bool> posted;
    runtime.messengerBridge().postToThread(SlackThreadKey{u"D1"_s, u"940.1"_s, MessengerPlatform::slack},
                                           u"hi"_s, posted.sink());
    runtime.messengerBridge().reconnectSlack();
    // The let-go adapter is deleted as the main loop would delete it, before the answer is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(posted.wait());
}
