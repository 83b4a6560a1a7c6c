/*
 * Drives a Telegram bot adapter through its calls and signals against a local fake HTTP server,
 * and checks what it delivers, what it sends and how it copes when Telegram fails. A typical test
 * starts the adapter, waits until a getUpdates request hangs at the server, answers it with a
 * hand-built batch and waits for the next request, whose arrival shows that the batch has been
 * handled. A collector gathers the signals, and the forms the server received show the outgoing
 * side. Polling pauses run on a process-wide clock the test moves by hand, while network traffic
 * and the waits of refused sends take real time. A few tests call the static helpers directly,
 * with no server.
 */
#include <core/process/Clock.h>
#include <messenger/telegram/TelegramBotAdapter.h>

#include "QtPrinters.h"
#include "support/FakeTelegramServer.h"
#include "support/LogCapture.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <utility>

namespace {

// transportFailuresAreLoggedWithoutTheToken searches the log for the tail of this value, so the
// two must change together.
const QString adapterToken = QStringLiteral("777:bot-secret_token");
// The adapter starts at .700 of this second: messages dated in it are older than the start.
constexpr qint64 startSecond = 1700000000;
// In milliseconds this is 1700000000700. Message dates carry whole seconds, so the fraction is
// what makes the rounding of the start visible.
const QDateTime startedAt = QDateTime::fromMSecsSinceEpoch(startSecond * 1000 + 700, Qt::UTC);

// With the defaults this gives a message the adapter delivers: it is dated one second after
// startSecond and comes from a person. The chat id is the user id, as in Telegram's private chats,
// which is why the tests expect threads in chat "42".
QJsonObject privateText(qint64 messageId, const QString& text, qint64 date = startSecond + 1,
                        qint64 userId = 42, std::optional<qint64> replyTo = std::nullopt)
{
    QJsonObject message{{"message_id", messageId},
                        {"from", QJsonObject{{"id", userId}, {"is_bot", false}, {"first_name", "Mina"}}},
                        {"chat", QJsonObject{{"id", userId}, {"type", "private"}}},
                        {"date", date},
                        {"text", text}};
    // Just the id of the message replied to is given, since that is enough to find the thread.
    // Without a reply the key is left out entirely, and the message then roots a thread of its
    // own.
    if (replyTo)
        message["reply_to_message"] = QJsonObject{{"message_id", *replyTo}};
    return message;
}

// The kind becomes the key that holds the body, so the same helper builds messages, edits and
// button presses.
QJsonObject update(qint64 id, const QString& kind, const QJsonObject& body)
{
    return QJsonObject{{"update_id", id}, {kind, body}};
}

// Collects what the adapter's two streams deliver and whether they ended.
struct Streams {
    // The lambdas write through this, so a copy of the object would collect nothing. Connect
    // before start(), or early signals are lost; AdapterFixture does so by building this right
    // after the adapter.
    explicit Streams(TelegramBotAdapter& adapter)
    {
        QObject::connect(&adapter, &TelegramBotAdapter::messageReceived, &adapter,
                         [this](const IncomingMessage& m) { messages.append(m); });
        QObject::connect(&adapter, &TelegramBotAdapter::callbackReceived, &adapter,
                         [this](const TelegramCallback& c) { callbacks.append(c); });
        // A count and not a flag, so that a second stop() can be shown to announce nothing more.
        QObject::connect(&adapter, &TelegramBotAdapter::finished, &adapter, [this] { ++finishedCount; });
        QObject::connect(&adapter, &TelegramBotAdapter::linkUp, &adapter, [this] { link.append("up"); });
        QObject::connect(&adapter, &TelegramBotAdapter::linkDown, &adapter, [this] { link.append("down"); });
    }
    QList<IncomingMessage> messages;
    QList<TelegramCallback> callbacks;
    int finishedCount = 0;
    // The link's news, in order: "up" and "down".
    QStringList link;
};

// The time the adapter reads, moved on by the test alone while it runs.
struct TestClock : ManualClock {
    // The default is the same instant the fixture gives the adapter as its start, so no time has
    // passed until the test advances the clock.
    explicit TestClock(QDateTime start = startedAt) : ManualClock(std::move(start))
    {
        // The clock is installed for the whole process, so two of these must not overlap: the
        // first one destroyed would take the other's place away as well.
        Clock::setInstance(this);
    }
    // Takes the pointer out before the object goes, so that nothing reads the time from a dead
    // clock.
    ~TestClock() override { Clock::setInstance(nullptr); }
    // A copy would remove the installed clock when it is destroyed, while the original is still in
    // use.
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
};

// The order of the members matters. The adapter is built from the server's network manager and
// endpoint, and the streams connect to the adapter. Destruction runs the other way, so the adapter
// is gone before the network manager its requests run on.
struct AdapterFixture {
    FakeTelegramServer server;
    TelegramBotAdapter adapter{adapterToken, TelegramBotAPI(server.network(), server.endpoint()), startedAt};
    Streams streams{adapter};

    QList<FakeTelegramServer::Call> polls() const { return server.calls(QStringLiteral("getUpdates")); }
    // Counting requests alone is not enough: an earlier poll may have been counted and answered
    // already. The held poll is what the next answerPoll() replies to. Waiting for poll n + 1 also
    // tells that the answer to poll n has been worked through, because the adapter asks again
    // after that; the tests read the collected messages right after this wait.
    bool waitForPolls(int count)
    {
        return TestWait::until([&] { return polls().size() >= count && server.waitingPolls() > 0; });
    }
    // Makes the asynchronous post look like a blocking call by running the wait until the callback
    // has filled in the outcome. This works whether or not the adapter has been started, as
    // posting does not depend on the poll loop.
    std::expected<void, TelegramFailure> post(const SlackThreadKey& key, const QString& text,
                                              const QList<TelegramInlineButton>& buttons = {})
    {
        std::optional<std::expected<void, TelegramFailure>> outcome;
        adapter.postToThread(key, text, buttons,
                             [&](std::expected<void, TelegramFailure> r) { outcome = r; });
        EXPECT_TRUE(TestWait::until([&] { return outcome.has_value(); }));
        // If no answer came, the expectation above has already failed; the blank failure saves the
        // caller from reading an empty optional.
        return outcome.value_or(std::unexpected(TelegramFailure{}));
    }
};

// The key type is shared with another messenger, so the platform is part of the comparison: the
// same chat and root without it would be a different thread.
SlackThreadKey telegramThread(const QString& chat, const QString& root)
{
    return SlackThreadKey{chat, root, MessengerPlatform::telegram};
}

} // namespace

// Eight updates go in as one batch. Messages 10 and 18 are delivered, 15 and 16 are reported as
// stale, and the group message, the one without text, the one without a sender and the edit
// disappear silently.
TEST(TelegramBotAdapter, deliversPrivateTextsAfterTheStartOnceEachAndDropsTheRest)
{
    AdapterFixture f;
    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    // The long poll may be held 30 s by Telegram; the request itself gives up after 45 s.
    // The question who the bot is may still be on its way; the poll is the one that waits.
    QList<QNetworkReply*> pending;
    for (QNetworkReply* reply : f.server.network()->findChildren<QNetworkReply*>())
        if (reply->request().url().path().endsWith(QStringLiteral("/getUpdates")))
            pending.append(reply);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0]->request().transferTimeout(), 45000);
    const QMap<QString, QString> firstForm = f.polls()[0].form;
    // Comparing the whole form also shows that the first poll carries no offset: the adapter has
    // seen no update yet and has nothing to confirm.
    EXPECT_EQ(firstForm, (QMap<QString, QString>{{"timeout", "30"},
                                                 {"limit", "100"},
                                                 {"allowed_updates", R"(["message","callback_query"])"}}));

    QJsonObject group = privateText(12, "in a group");
    group["chat"] = QJsonObject{{"id", -100555}, {"type", "group"}};
    QJsonObject noText = privateText(13, "");
    noText.remove("text");
    QJsonObject noSender = privateText(14, "who?");
    noSender.remove("from");
    // Installed only now, 90 seconds after startSecond, so the receivedAt check below can tell the
    // time of arrival from the message's own date, which is startSecond + 1.
    TestClock clock(QDateTime::fromSecsSinceEpoch(startSecond + 90, Qt::UTC));
    QList<IncomingMessage> stale;
    QObject::connect(&f.adapter, &TelegramBotAdapter::staleMessageDropped, &f.adapter,
                     [&](const IncomingMessage& m) { stale.append(m); });
    f.server.answerPoll(QJsonArray{
        update(100, "message", privateText(10, "  첫 메시지 \n")),
        update(101, "message", group),
        update(102, "message", noText),
        update(103, "message", noSender),
        update(104, "message", privateText(15, "sent in the start second", startSecond)),
        update(105, "message", privateText(16, "older than the start", startSecond - 60)),
        update(106, "edited_message", privateText(17, "edited")),
        update(107, "message", privateText(18, "second thread")),
    });
    ASSERT_TRUE(f.waitForPolls(2));

    ASSERT_EQ(f.streams.messages.size(), 2);
    const IncomingMessage& first = f.streams.messages[0];
    EXPECT_EQ(first.thread, telegramThread("42", "10"));
    EXPECT_EQ(first.userId, "42");
    // The leading spaces and the trailing line feed survive: the adapter hands the text on
    // untrimmed.
    EXPECT_EQ(first.text, "  첫 메시지 \n");
    EXPECT_EQ(first.raw, "");
    EXPECT_TRUE(first.isDM);
    EXPECT_EQ(first.receivedAt, clock.now());
    EXPECT_EQ(f.streams.messages[1].thread, telegramThread("42", "18"));
    // The person's messages written before the start are named, so the drop can be told; what is not a
    // private text from a person is passed over without a word.
    ASSERT_EQ(stale.size(), 2);
    EXPECT_EQ(stale[0].thread, telegramThread("42", "15"));
    EXPECT_EQ(stale[0].userId, "42");
    EXPECT_EQ(stale[0].text, "sent in the start second");
    EXPECT_EQ(stale[1].thread, telegramThread("42", "16"));
    // The highest update id in the batch was 107, and Telegram takes an offset of 107 + 1 as
    // confirmation of everything before it. Updates that were passed over count too, or Telegram
    // would send them again with the next poll.
    EXPECT_EQ(f.polls()[1].form.value("offset"), "108");
    EXPECT_EQ(f.adapter.offset(), 108);

    // Telegram answers the next poll with nothing new: nothing is delivered twice.
    f.server.answerPoll(QJsonArray{});
    ASSERT_TRUE(f.waitForPolls(3));
    EXPECT_EQ(f.streams.messages.size(), 2);
    // An empty batch has no highest id, so the offset has to stay where it was and not fall back
    // to nothing.
    EXPECT_EQ(f.polls()[2].form.value("offset"), "108");
    f.adapter.stop();
}

// The start is 1700000000.7. A message dated 1700000000 is dropped and one dated 1700000001 is
// delivered. Rounding the start up to 1700000001 and asking for a later date would lose the
// latter.
TEST(TelegramBotAdapter, theStartSecondRuleCutsTheFractionOff)
{
    const struct {
        qint64 date;
        bool delivered;
    } cases[] = {{startSecond - 1, false}, {startSecond, false}, {startSecond + 1, true}};
    AdapterFixture f;
    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    QJsonArray updates;
    // Each message has its own date as text, so a delivered message can be matched to its case by
    // text alone.
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        updates.append(
            update(200 + i, "message", privateText(50 + i, QString::number(cases[i].date), cases[i].date)));
    f.server.answerPoll(updates);
    ASSERT_TRUE(f.waitForPolls(2));
    QStringList delivered;
    for (const IncomingMessage& m : f.streams.messages)
        delivered.append(m.text);
    for (const auto& c : cases)
        EXPECT_EQ(delivered.contains(QString::number(c.date)), c.delivered) << c.date;
}

// An autostart before the network: getMe fails, and the first dated answer is a poll Telegram held open
// until a message came. Its date can be a second past the message's own; the connection began when that
// poll left, so the message is delivered, not dropped as one written before the connection. A message
// written before the poll left is still dropped, on Telegram's clock and whatever this machine's says.
TEST(TelegramBotAdapter, aMessageThatEndsAHeldFirstPollIsNeverTakenForAnOldOne)
{
    // The fraction .3 leaves room in the second. After the 21 s advance below, Telegram's clock
    // stands at serviceStart + 21.3, so its answer is dated one second later than the message
    // dated serviceStart + 20.
    TestClock clock(QDateTime::fromMSecsSinceEpoch(startSecond * 1000 + 300, Qt::UTC));
    AdapterFixture f;
    // Telegram's clock runs an hour behind this machine's.
    f.server.setServiceClock([&clock] { return clock.now().addSecs(-3600); });
    // Both messages are dated about an hour before startedAt, so judging them by this machine's
    // start would drop both. Taking the 21 s the poll was held from the answer's date of
    // serviceStart + 21 gives serviceStart: a message at + 20 is newer and one at - 5 is older.
    const qint64 serviceStart = startSecond - 3600;
    QList<IncomingMessage> stale;
    QObject::connect(&f.adapter, &TelegramBotAdapter::staleMessageDropped, &f.adapter,
                     [&](const IncomingMessage& m) { stale.append(m); });
    f.server.answerNext("getMe", 502, R"({"ok":false,"error_code":502,"description":"Bad Gateway"})");
    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    ASSERT_TRUE(TestWait::until([&] { return f.server.calls("getMe").size() == 1; }));
    // The server having seen getMe does not mean the adapter has read the reply. This gives the
    // failure time to arrive before the clock jumps, so it belongs to the start and not to the end
    // of the held poll.
    TestWait::spin(50);

    // 20.7 s later a message is written; Telegram answers the held poll in the next second.
    clock.advanceMillis(21000);
    f.server.answerPoll(QJsonArray{
        update(400, "message", privateText(30, "written before the poll", serviceStart - 5)),
        update(401, "message", privateText(31, "written while the poll was held", serviceStart + 20)),
    });
    ASSERT_TRUE(f.waitForPolls(2));
    ASSERT_EQ(f.streams.messages.size(), 1);
    EXPECT_EQ(f.streams.messages[0].text, "written while the poll was held");
    ASSERT_EQ(stale.size(), 1);
    EXPECT_EQ(stale[0].text, "written before the poll");
    f.adapter.stop();
}

// A thread is found through the message a reply points to. The adapter remembers the ids it sent
// and the root it answered, keyed by chat and message id, and a reply to something it does not
// know starts a new thread.
TEST(TelegramBotAdapter, repliesToTheBotsMessagesAndToTheRootStayInTheThread)
{
    AdapterFixture f;
    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    f.server.answerPoll(QJsonArray{update(300, "message", privateText(7, "root"))});
    ASSERT_TRUE(f.waitForPolls(2));
    ASSERT_EQ(f.streams.messages.size(), 1);
    // Message 7 was no reply, so it is the root of its own thread, and the post below has to
    // answer it.
    const SlackThreadKey thread = f.streams.messages[0].thread;

    ASSERT_TRUE(f.post(thread, "답장"));
    const auto sends = f.server.calls("sendMessage");
    ASSERT_EQ(sends.size(), 1);
    // Telegram rejects a reply to a message that no longer exists unless
    // allow_sending_without_reply is set, so the two fields travel together.
    EXPECT_EQ(sends[0].form, (QMap<QString, QString>{{"chat_id", "42"},
                                                     {"text", "답장"},
                                                     {"reply_to_message_id", "7"},
                                                     {"allow_sending_without_reply", "true"}}));

    // The bot's answer got id 1000 from the server, so a reply to 1000 or to the root 7 stays in
    // thread 7. Message 21 belongs to that thread as well, but it is the person's own and not
    // remembered, so the reply to it roots thread 22. In chat 43 the id 1000 means another
    // message, so that reply roots thread 23.
    f.server.answerPoll(QJsonArray{
        update(301, "message", privateText(20, "reply to the bot", startSecond + 2, 42, 1000)),
        update(302, "message", privateText(21, "reply to the root", startSecond + 2, 42, 7)),
        update(303, "message", privateText(22, "reply to my own message", startSecond + 2, 42, 21)),
        update(304, "message", privateText(23, "reply in another chat", startSecond + 2, 43, 1000)),
    });
    ASSERT_TRUE(f.waitForPolls(3));
    ASSERT_EQ(f.streams.messages.size(), 5);
    EXPECT_EQ(f.streams.messages[1].thread, telegramThread("42", "7"));
    EXPECT_EQ(f.streams.messages[2].thread, telegramThread("42", "7"));
    EXPECT_EQ(f.streams.messages[3].thread, telegramThread("42", "22"));
    EXPECT_EQ(f.streams.messages[4].thread, telegramThread("43", "23"));
}

// Works before start(), as sending needs no poll loop. The id Telegram gives the sent message,
// 1000 here, becomes the root, so the form has no reply fields: there is nothing yet to reply to.
TEST(TelegramBotAdapter, openThreadRootsAThreadAtTheSentMessage)
{
    AdapterFixture f;
    std::optional<std::expected<SlackThreadKey, TelegramFailure>> opened;
    f.adapter.openThread("42", "예약 실행 시작", [&](auto key) { opened = key; });
    ASSERT_TRUE(TestWait::until([&] { return opened.has_value(); }));
    ASSERT_TRUE(*opened);
    EXPECT_EQ(**opened, telegramThread("42", "1000"));
    EXPECT_EQ(f.server.calls("sendMessage")[0].form,
              (QMap<QString, QString>{{"chat_id", "42"}, {"text", "예약 실행 시작"}}));

    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    // The reply to 1000 shows that the opening message was remembered as part of its own thread,
    // and not merely returned to the caller.
    f.server.answerPoll(QJsonArray{update(1, "message", privateText(30, "ok", startSecond + 5, 42, 1000))});
    ASSERT_TRUE(f.waitForPolls(2));
    ASSERT_EQ(f.streams.messages.size(), 1);
    EXPECT_EQ(f.streams.messages[0].thread, telegramThread("42", "1000"));
}

TEST(TelegramBotAdapter, postFormsFollowTheThreadRootAndTheButtons)
{
    AdapterFixture f;
    // The root is read as a 64-bit number and written back, so "+8" is sent as "8" while "-9"
    // stays. A leading space, letters, an empty root and twenty nines, which overflow 64 bits, are
    // no number: the message still goes out, but not as a reply.
    const struct {
        QString root;
        std::optional<QString> replyTo;
    } cases[] = {{"7", "7"},
                 {"+8", "8"},
                 {"-9", "-9"},
                 {"", std::nullopt},
                 {"abc", std::nullopt},
                 {" 7", std::nullopt},
                 {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) {
        ASSERT_TRUE(f.post(telegramThread("42", c.root), "t"));
        const QMap<QString, QString> form = f.server.calls("sendMessage").last().form;
        EXPECT_EQ(form.contains("reply_to_message_id"), c.replyTo.has_value()) << c.root.toStdString();
        EXPECT_EQ(form.contains("allow_sending_without_reply"), c.replyTo.has_value());
        if (c.replyTo) {
            EXPECT_EQ(form.value("reply_to_message_id"), *c.replyTo);
            EXPECT_EQ(form.value("allow_sending_without_reply"), "true");
        }
        EXPECT_FALSE(form.contains("reply_markup"));
    }
    // A non-numeric root still records the sent message under that root.
    EXPECT_EQ(f.adapter.replyIndex().value("42:1004"), "abc");

    // Three buttons are the smallest number that shows the layout: two to a row, with the third in
    // a row of its own.
    const QList<TelegramInlineButton> buttons{{"허용", "allow"}, {"거부", "deny"}, {"나중에", "later"}};
    ASSERT_TRUE(f.post(telegramThread("42", "7"), "t", buttons));
    const QString markup = f.server.calls("sendMessage").last().form.value("reply_markup");
    EXPECT_EQ(
        QJsonDocument::fromJson(markup.toUtf8()).object(),
        (QJsonObject{{"inline_keyboard",
                      QJsonArray{QJsonArray{QJsonObject{{"text", "허용"}, {"callback_data", "allow"}},
                                            QJsonObject{{"text", "거부"}, {"callback_data", "deny"}}},
                                 QJsonArray{QJsonObject{{"text", "나중에"}, {"callback_data", "later"}}}}}}));
    // None of the labels or values has a space, so one in the markup could only come from indented
    // JSON.
    EXPECT_FALSE(markup.contains(u' '));
    // With no buttons there is no value at all, not an empty keyboard, which is why the plain
    // posts above carry no reply_markup field.
    EXPECT_FALSE(TelegramBotAdapter::inlineKeyboardJSON({}));
}

// Two shapes of failure are covered: a JSON error, of which the description is passed on, and a
// body that is not JSON, for which the HTTP status and the body itself have to serve.
TEST(TelegramBotAdapter, aFailedSendReachesTheCallerAndRecordsNothing)
{
    AdapterFixture f;
    f.server.failNextSend(400,
                          R"({"ok":false,"error_code":400,"description":"Bad Request: chat not found"})");
    const auto posted = f.post(telegramThread("42", "7"), "t");
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().description(), "Telegram API error: Bad Request: chat not found");

    f.server.failNextSend(502, "<html>bad gateway</html>");
    std::optional<std::expected<SlackThreadKey, TelegramFailure>> opened;
    f.adapter.openThread("42", "x", [&](auto key) { opened = key; });
    ASSERT_TRUE(TestWait::until([&] { return opened.has_value(); }));
    ASSERT_FALSE(*opened);
    EXPECT_EQ(opened->error().description(),
              "Telegram API error: HTTP 502 (unparseable): <html>bad gateway</html>");
    // Not even the numeric root 7 of the first post is recorded, so the index is written after
    // Telegram has accepted a message and not when it is asked to send one.
    EXPECT_TRUE(f.adapter.replyIndex().isEmpty());
    EXPECT_TRUE(f.adapter.replyOrder().isEmpty());
}

TEST(TelegramBotAdapter, buttonPressesInPrivateChatsBecomeCallbacks)
{
    AdapterFixture f;
    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    const QJsonObject botMessage{{"message_id", 1000},
                                 {"chat", QJsonObject{{"id", 42}, {"type", "private"}}}};
    // There is no is_bot here, so the press in q1 also shows that a sender can be decoded without
    // it.
    const QJsonObject presser{{"id", 42}, {"first_name", "Mina"}};
    QJsonObject groupMessage = botMessage;
    groupMessage["chat"] = QJsonObject{{"id", -100}, {"type", "group"}};
    // q1 is the complete press. Each of the others spoils one thing: q2 has no data, q3 comes from
    // a group, q4 has no sender and q5 has no message, so its chat is unknown.
    f.server.answerPoll(QJsonArray{
        update(1, "callback_query",
               {{"id", "q1"}, {"from", presser}, {"data", "allow"}, {"message", botMessage}}),
        update(2, "callback_query", {{"id", "q2"}, {"from", presser}, {"message", botMessage}}),
        update(3, "callback_query",
               {{"id", "q3"}, {"from", presser}, {"data", "x"}, {"message", groupMessage}}),
        update(4, "callback_query", {{"id", "q4"}, {"data", "x"}, {"message", botMessage}}),
        update(5, "callback_query", {{"id", "q5"}, {"from", presser}, {"data", "x"}}),
    });
    ASSERT_TRUE(f.waitForPolls(2));
    ASSERT_EQ(f.streams.callbacks.size(), 1);
    EXPECT_EQ(f.streams.callbacks[0], (TelegramCallback{"42", "42", "allow", "q1"}));
    EXPECT_TRUE(f.streams.messages.isEmpty());
    // The last update was 5, so the next offset is 6: presses that were passed over are confirmed
    // along with the one delivered.
    EXPECT_EQ(f.polls()[1].form.value("offset"), "6");
}

// The first poll succeeds and sets the offset to 42, then polling fails for good. The test follows
// the pauses of 5, 10 and 20 seconds and stops the adapter in the fourth.
TEST(TelegramBotAdapter, aFailedPollIsLoggedAndRetriedAfterThePause)
{
    LogCapture log(QStringLiteral("Telegram"));
    TestClock clock;
    AdapterFixture f;
    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    f.server.answerPoll(QJsonArray{update(41, "message", privateText(60, "hello"))});
    ASSERT_TRUE(f.waitForPolls(2));
    // This also answers the second poll, which is already waiting, so the first failure comes
    // without another request: while the adapter pauses after it, the count is still 2.
    f.server.answerEveryPoll(502, "<html>Bad Gateway</html>");

    for (int failure = 1; failure <= 3; ++failure) {
        ASSERT_TRUE(TestWait::until([&] { return f.adapter.pausing(); })) << failure;
        // One line for the outage, then a pause that doubles with each failure, with nothing asked during it.
        EXPECT_EQ(f.adapter.pauseMillis(), qint64(5000) << (failure - 1)) << failure;
        EXPECT_EQ(log.lines().size(), 1);
        // Stops 10 ms short of the end, so a poll sent too early would show up during the spin
        // that follows.
        clock.advanceMillis(f.adapter.pauseMillis() - 10);
        TestWait::spin(150);
        // One good poll and one for each failure so far. The request after the pause then makes it
        // 2 + failure.
        EXPECT_EQ(f.polls().size(), 1 + failure);
        clock.advanceMillis(10); // the pause is over
        ASSERT_TRUE(TestWait::until([&] { return f.polls().size() == 2 + failure; })) << failure;
    }
    ASSERT_TRUE(TestWait::until([&] { return f.adapter.pausing(); }));
    f.adapter.stop(); // during the pause: no further poll
    EXPECT_FALSE(f.adapter.pausing());
    clock.advanceMillis(10000);
    TestWait::spin(150);
    // One good poll, three failures followed to the end of their pause and the fourth, after which
    // stop() came: five requests.
    EXPECT_EQ(f.polls().size(), 5);

    // Update 41 was handled once, so every later poll asks from 42. A failure must neither reset
    // the offset, which would bring the message again, nor move it on, which would lose one.
    for (qsizetype i = 1; i < f.polls().size(); ++i)
        EXPECT_EQ(f.polls()[i].form.value("offset"), "42") << i;
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.size(), 1);
    for (const QString& line : lines)
        EXPECT_TRUE(
            line.startsWith("[vorn] Telegram adapter error: Telegram API error: HTTP 502 (unparseable)"))
            << line.toStdString();
    // The message arrived once, although the poll that confirmed it was refused and repeated
    // several times.
    EXPECT_EQ(f.streams.messages.size(), 1);
}

// One answered poll has to reset both the doubling and the log. Without that, the second outage
// would start at a minute and leave no line of its own.
TEST(TelegramBotAdapter, anAnsweredPollEndsTheOutageAndTheNextOneStartsAtFiveSeconds)
{
    LogCapture log(QStringLiteral("Telegram"));
    TestClock clock;
    AdapterFixture f;
    const QStringList& link = f.streams.link;
    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    f.server.answerPoll(QJsonArray{});
    ASSERT_TRUE(f.waitForPolls(2));
    ASSERT_TRUE(TestWait::until([&] { return link == QStringList{"up"}; }));

    for (int outage = 1; outage <= 2; ++outage) {
        // Down for seven polls: pauses of 5, 10, 20, 40 seconds and then a minute each; one line.
        for (int failure = 1; failure <= 7; ++failure) {
            const int polls = int(f.polls().size());
            // This fails a single poll, so the retry is held at the server again and the loop can
            // count it before failing the next one.
            f.server.answerPoll(502, "<html>Bad Gateway</html>");
            ASSERT_TRUE(TestWait::until([&] { return f.adapter.pausing(); })) << outage << failure;
            // Shifting alone would give 80000 for the fifth failure and 320000 for the seventh;
            // both are capped at 60000.
            EXPECT_EQ(f.adapter.pauseMillis(), std::min<qint64>(qint64(5000) << (failure - 1), 60000))
                << outage << failure;
            clock.advanceMillis(f.adapter.pauseMillis());
            ASSERT_TRUE(f.waitForPolls(polls + 1)) << outage << failure;
        }
        EXPECT_EQ(log.lines().size(), outage);
        // Back: the link is up again, and the outage is over.
        f.server.answerPoll(QJsonArray{});
        // The list starts with one "up" and each finished outage adds a "down" and an "up": three
        // entries after the first, five after the second.
        ASSERT_TRUE(TestWait::until([&] { return link.size() == 1 + 2 * outage; })) << outage;
    }
    EXPECT_EQ(link, (QStringList{"up", "down", "up", "down", "up"}));
    f.adapter.stop();
}

// Another program polling the same bot makes every poll fail with a conflict, while Telegram still says who
// the bot is: that is one outage, shown down and logged once, until a poll works again.
TEST(TelegramBotAdapter, aConflictWithAnotherPollerIsOneOutageEvenWhenTheBotIsKnown)
{
    LogCapture log(QStringLiteral("Telegram"));
    TestClock clock;
    AdapterFixture f;
    const QStringList& link = f.streams.link;
    const QByteArray conflict =
        R"({"ok":false,"error_code":409,"description":"Conflict: terminated by other getUpdates request; )"
        R"(make sure that only one bot instance is running"})";
    // Held back so that the failed poll is surely the first news the adapter gets. The answer
    // about the bot then arrives in the middle of the outage, where it might wrongly put the link
    // up.
    f.server.hold("getMe");
    f.server.answerEveryPoll(409, conflict);
    f.adapter.start();
    ASSERT_TRUE(TestWait::until([&] { return f.adapter.pausing(); }));
    // The answer about the bot arrives after the failed poll.
    f.server.release("getMe");
    ASSERT_TRUE(TestWait::until([&] { return f.server.calls("getMe").size() == 1; }));
    // Time for the released answer to reach the adapter; if it did raise the link, an "up" would
    // stand in the list checked below.
    TestWait::spin(200);
    for (int retry = 2; retry <= 4; ++retry) {
        clock.advanceMillis(f.adapter.pauseMillis());
        // Both conditions are needed: the count tells that the retry has left, and pausing() tells
        // that its refusal has been handled and a new pause set.
        ASSERT_TRUE(TestWait::until([&] { return f.polls().size() == retry && f.adapter.pausing(); }))
            << retry;
    }
    EXPECT_EQ(link, QStringList{"down"});
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();

    // The other program is gone: the next poll works, and that ends the outage.
    f.server.holdPolls();
    f.server.answerPoll(QJsonArray{});
    clock.advanceMillis(f.adapter.pauseMillis());
    ASSERT_TRUE(TestWait::until([&] { return link.size() == 2; }));
    EXPECT_EQ(link, (QStringList{"down", "up"}));
    EXPECT_EQ(log.lines().size(), 1);
    f.adapter.stop();
}

TEST(TelegramBotAdapter, transportFailuresAreLoggedWithoutTheToken)
{
    LogCapture log(QStringLiteral("Telegram"));
    // Listening on a free port and closing it again gives a port where nobody answers, so the
    // connection is refused at once and no time-out has to pass.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    QNetworkAccessManager network;
    TelegramBotAdapter adapter(
        adapterToken, TelegramBotAPI(&network, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort))),
        startedAt);
    TestClock clock;
    adapter.start();
    ASSERT_TRUE(TestWait::until([&] { return adapter.pausing(); }));
    // The first pause is the plain one. Waiting below for 10000, the doubled pause, proves that a
    // second attempt was made and failed too, and still the log has one line.
    clock.advanceMillis(TelegramBotAdapter::retryPauseMillis);
    ASSERT_TRUE(TestWait::until([&] { return adapter.pausing() && adapter.pauseMillis() == 10000; }));
    adapter.stop();
    EXPECT_EQ(log.lines().size(), 1);
    for (const QString& line : log.lines()) {
        EXPECT_TRUE(line.startsWith("[vorn] Telegram adapter error: ")) << line.toStdString();
        // The Bot API carries the token in the path of the request, and Qt's network errors can
        // quote the address, so logging such an error as it stands would give the token away.
        EXPECT_FALSE(line.contains("secret_token")) << line.toStdString();
    }
}

// An adapter runs once: a second start() joins the running loop, and a start() after stop() does
// nothing.
TEST(TelegramBotAdapter, startTwiceRunsOneLoopAndStopEndsBothStreamsQuietly)
{
    LogCapture log(QStringLiteral("Telegram"));
    AdapterFixture f;
    EXPECT_FALSE(f.adapter.hasLoop());
    f.adapter.start();
    f.adapter.start();
    EXPECT_TRUE(f.adapter.hasLoop());
    ASSERT_TRUE(f.waitForPolls(1));
    TestWait::spin(100);
    EXPECT_EQ(f.polls().size(), 1);

    f.adapter.stop();
    EXPECT_FALSE(f.adapter.hasLoop());
    EXPECT_EQ(f.streams.finishedCount, 1);
    // stop() aborts the request that hangs at the server and does not leave it to run into its
    // time-out.
    ASSERT_TRUE(TestWait::until([&] { return f.server.waitingPolls() == 0; }));
    f.adapter.stop();
    f.adapter.start();
    TestWait::spin(100);
    EXPECT_EQ(f.streams.finishedCount, 1);
    EXPECT_EQ(f.polls().size(), 1);
    // The aborted poll ends with a network error of its own, which must not be taken for an outage
    // and logged.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(TelegramBotAdapter, aConsumerThatStopsMidBatchGetsNothingMore)
{
    AdapterFixture f;
    // Connected after the fixture's collector, and Qt calls receivers in the order they were
    // connected, so message "a" is recorded before the adapter is stopped from inside its own
    // signal.
    QObject::connect(&f.adapter, &TelegramBotAdapter::messageReceived, &f.adapter, [&] { f.adapter.stop(); });
    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    f.server.answerPoll(
        QJsonArray{update(1, "message", privateText(1, "a")), update(2, "message", privateText(2, "b"))});
    ASSERT_TRUE(TestWait::until([&] { return f.streams.finishedCount == 1; }));
    TestWait::spin(100);
    // Message "b" was in the same batch and already with the adapter, so the loop over the batch
    // has to check after each delivery whether it was stopped.
    EXPECT_EQ(f.streams.messages.size(), 1);
    EXPECT_EQ(f.polls().size(), 1);
}

// The network manager belongs to the server and outlives the adapter, so the adapter itself has to
// abort the request when it is destroyed.
TEST(TelegramBotAdapter, aDeletedAdapterAbandonsItsPoll)
{
    FakeTelegramServer server;
    auto* adapter =
        new TelegramBotAdapter(adapterToken, TelegramBotAPI(server.network(), server.endpoint()), startedAt);
    adapter->start();
    ASSERT_TRUE(TestWait::until([&] { return server.waitingPolls() == 1; }));
    delete adapter;
    ASSERT_TRUE(TestWait::until([&] { return server.waitingPolls() == 0; }));
    // An answer that comes after the deletion; the short spin gives a callback left behind the
    // chance to run.
    server.answerPoll(QJsonArray{});
    TestWait::spin(50);
    EXPECT_EQ(server.calls("getUpdates").size(), 1);
}

TEST(TelegramBotAdapter, aDeletedAdapterNeverAnswersItsPendingPosts)
{
    // Telegram has not answered yet when the adapter goes away: the callers, which may hold the adapter,
    // must not be called from its destructor.
    LoopbackHttpServer silent;
    // An exchange may be deleted once its client has gone, so it is watched through a QPointer;
    // the check at the end counts a null one as disconnected.
    std::vector<QPointer<HttpExchange>> held;
    silent.setHandler([&](HttpExchange* exchange) { held.emplace_back(exchange); });
    ASSERT_TRUE(silent.listen());
    QNetworkAccessManager network;
    auto* adapter =
        new TelegramBotAdapter(adapterToken, TelegramBotAPI(&network, QUrl(silent.baseUrl())), startedAt);
    int answered = 0;
    adapter->postToThread(telegramThread("42", "7"), "t",
                          [&](std::expected<void, TelegramFailure>) { ++answered; });
    // A post and an opening, not two posts to thread 7: the posts of one thread leave one after
    // another, so the second would not reach the server while the first is unanswered.
    adapter->openThread("42", "t", [&](std::expected<SlackThreadKey, TelegramFailure>) { ++answered; });
    ASSERT_TRUE(TestWait::until([&] { return held.size() == 2; }));
    // Both posts wait with the default request time-out.
    const QList<QNetworkReply*> pending = network.findChildren<QNetworkReply*>();
    ASSERT_EQ(pending.size(), 2);
    for (const QNetworkReply* reply : pending)
        EXPECT_EQ(reply->request().transferTimeout(), 60000);
    delete adapter;
    // Checked right after the deletion, and again below when the aborted requests have had time to
    // finish, as an abort may report back at once or later.
    EXPECT_EQ(answered, 0);
    // The requests are abandoned: the server sees its clients go.
    EXPECT_TRUE(TestWait::until([&] {
        return std::ranges::none_of(
            held, [](const QPointer<HttpExchange>& e) { return e && e->isClientConnected(); });
    }));
    EXPECT_EQ(answered, 0);
}

TEST(TelegramBotAdapter, theReplyIndexKeepsTheNewestKeysOnce)
{
    // The helper takes an index and returns the changed one, so the limit can be tried with 3 in
    // place of the adapter's own cap.
    TelegramBotAdapter::ReplyIndex reply;
    reply = TelegramBotAdapter::recordInto(reply, 3, "1:1", "1");
    reply = TelegramBotAdapter::recordInto(reply, 3, "1:2", "1");
    reply = TelegramBotAdapter::recordInto(reply, 3, "1:1", "9"); // again: once, newest, new root
    // Recording "1:1" again moves it behind "1:2" and does not add a second entry. A duplicate in
    // the order would later push out a key that is still in use.
    EXPECT_EQ(reply.order, (QStringList{"1:2", "1:1"}));
    EXPECT_EQ(reply.index.value("1:1"), "9");
    reply = TelegramBotAdapter::recordInto(reply, 3, "1:3", "1");
    reply = TelegramBotAdapter::recordInto(reply, 3, "1:4", "1");
    // "1:3" fills the three places and "1:4" pushes out the oldest, which is now "1:2" because
    // "1:1" was renewed. The key leaves the order and the map together, or the map would grow
    // without limit.
    EXPECT_EQ(reply.order, (QStringList{"1:1", "1:3", "1:4"}));
    EXPECT_FALSE(reply.index.contains("1:2"));
    EXPECT_EQ(reply.index.size(), 3);
}

// Message 1000 is recorded first and is therefore the oldest key. It must be found while the index
// is exactly full and be gone after one more.
TEST(TelegramBotAdapter, aReplyToABotMessagePushedOutOfTheReplyIndexStartsANewThread)
{
    AdapterFixture f;
    std::optional<std::expected<SlackThreadKey, TelegramFailure>> opened;
    f.adapter.openThread("42", "root", [&](auto key) { opened = key; });
    ASSERT_TRUE(TestWait::until([&] { return opened.has_value(); }));
    ASSERT_TRUE(*opened);
    ASSERT_EQ((*opened)->threadTs, "1000");
    // Posts into threads without a numeric root record one key each: 511 more fill the index. Each goes to
    // a thread of its own, since the posts of one thread leave one after another.
    int posted = 0;
    // Letters in the root keep each post to one new key; a numeric root would be recorded too and
    // fill the index twice as fast.
    for (int i = 0; i < TelegramBotAdapter::replyIndexCap - 1; ++i)
        f.adapter.postToThread(telegramThread("42", QStringLiteral("r%1").arg(i)), "t",
                               [&](std::expected<void, TelegramFailure> sent) { posted += sent ? 1 : 0; });
    // Five hundred round trips.
    ASSERT_TRUE(TestWait::until([&] { return posted == TelegramBotAdapter::replyIndexCap - 1; }));
    EXPECT_EQ(f.adapter.replyOrder().size(), TelegramBotAdapter::replyIndexCap);

    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    // Looking up 1000 for this reply does not make it newer: the next recorded key still pushes it
    // out.
    f.server.answerPoll(
        QJsonArray{update(1, "message", privateText(70, "still in", startSecond + 5, 42, 1000))});
    ASSERT_TRUE(f.waitForPolls(2));
    // An empty root is no number either, so this adds exactly one key and the oldest, 42:1000, has
    // to go.
    ASSERT_TRUE(f.post(telegramThread("42", ""), "one more"));
    f.server.answerPoll(
        QJsonArray{update(2, "message", privateText(71, "pushed out", startSecond + 5, 42, 1000))});
    ASSERT_TRUE(f.waitForPolls(3));
    ASSERT_EQ(f.streams.messages.size(), 2);
    EXPECT_EQ(f.streams.messages[0].thread, telegramThread("42", "1000"));
    // The reply points to a message the adapter has forgotten, so it is treated like any new
    // message and roots thread 71.
    EXPECT_EQ(f.streams.messages[1].thread, telegramThread("42", "71"));
    EXPECT_EQ(f.adapter.replyOrder().size(), TelegramBotAdapter::replyIndexCap);
    f.adapter.stop();
}

TEST(TelegramBotAdapter, latestPrivateSenderNamesTheNewestPrivateSender)
{
    // All updates made here share one update id and one message id, so the place in the list is
    // the sole sign of which is newest.
    const auto message = [](qint64 userId, const QString& chatType, std::optional<QString> firstName,
                            std::optional<QString> username) {
        TelegramMessage m;
        m.messageId = 1;
        m.chat = TelegramChat{userId, chatType};
        m.from = TelegramUser{userId, false, firstName, username};
        return TelegramUpdate{1, m, std::nullopt};
    };
    const TelegramUpdate older = message(10, "private", "Old", std::nullopt);
    const TelegramUpdate both = message(11, "private", "Mina", "mina_k");
    const TelegramUpdate neither = message(12, "private", std::nullopt, std::nullopt);
    const TelegramUpdate onlyUser = message(13, "private", std::nullopt, "solo");
    const TelegramUpdate group = message(14, "group", "Group", "grp");
    const TelegramUpdate noUpdate{2, std::nullopt, std::nullopt};

    // The last private message in the list decides: with the order turned round, the answer
    // changes from 11 to 10. The label joins first name and username, uses whichever is there, and
    // falls back to the id, as for 12. Groups and updates without a message are passed over, and
    // with nothing left there is no result.
    const struct {
        QList<TelegramUpdate> updates;
        std::optional<std::pair<qint64, QString>> expected;
    } cases[] = {
        {{older, both, group, noUpdate}, std::pair<qint64, QString>{11, "Mina · @mina_k"}},
        {{both, older}, std::pair<qint64, QString>{10, "Old"}},
        {{neither}, std::pair<qint64, QString>{12, "12"}},
        {{onlyUser}, std::pair<qint64, QString>{13, "@solo"}},
        {{group, noUpdate}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelegramBotAdapter::latestPrivateSender(c.updates), c.expected);
}

TEST(TelegramBotAdapter, aTextTooLongForOneMessageIsCutWhereTelegramAcceptsIt)
{
    // Lengths are in UTF-16 units, as QString counts them, so an emoji takes two.
    const QString a4096(4096, u'a');
    const QString emoji = QStringLiteral("😀");
    // A cut goes after a line feed if one comes late enough: 3000 letters and the line feed make a
    // first piece of 3001. A line feed after 100 letters would waste the message, so that text is
    // cut at 4096, leaving 5101 - 4096 = 1005. An emoji starting at 4095 would be torn apart at
    // the limit, so the cut moves one back and leaves 2 + 1 = 3.
    const struct {
        const char* name;
        QString text;
        QList<qsizetype> sizes;
    } cases[] = {
        {"short", QStringLiteral("안녕"), {2}},
        {"empty", QString(), {0}},
        {"exactly the limit", a4096, {4096}},
        {"one over", a4096 + u'b', {4096, 1}},
        {"line feed near the limit", QString(3000, u'a') + u'\n' + QString(2000, u'b'), {3001, 2000}},
        {"line feed too early to use", QString(100, u'a') + u'\n' + QString(5000, u'b'), {4096, 1005}},
        {"surrogate pair across the limit", QString(4095, u'a') + emoji + u'c', {4095, 3}},
        {"three pieces", QString(9000, u'x'), {4096, 4096, 808}},
    };
    for (const auto& c : cases) {
        const QStringList pieces = TelegramBotAdapter::messagePieces(c.text);
        QList<qsizetype> sizes;
        for (const QString& piece : pieces)
            sizes.append(piece.size());
        // Empty text gives one empty piece and not an empty list.
        EXPECT_EQ(sizes, c.sizes) << c.name;
        // Joined again, the pieces give the text unchanged: the line feed at a cut stays at the
        // end of its piece.
        EXPECT_EQ(pieces.join(QString()), c.text) << c.name;
    }
}

TEST(TelegramBotAdapter, aLongReplyReachesTheThreadInPiecesWithTheButtonsUnderTheLast)
{
    AdapterFixture f;
    // 5101 characters, so two pieces of 4096 and 1005; the line feed lies beyond the first limit
    // and cannot be used. A Hangul syllable takes three bytes in UTF-8 but one UTF-16 unit, so
    // counting bytes would give more pieces.
    const QString text = QString(5000, u'가') + u'\n' + QString(100, u'z');
    ASSERT_TRUE(f.post(telegramThread("42", "7"), text, {{"확인", "ok"}}));
    const auto sends = f.server.calls("sendMessage");
    ASSERT_EQ(sends.size(), 2);
    QString received;
    for (const auto& send : sends) {
        EXPECT_EQ(send.form.value("reply_to_message_id"), "7");
        EXPECT_LE(send.form.value("text").size(), TelegramBotAdapter::maxMessageLength);
        received += send.form.value("text");
    }
    EXPECT_EQ(received, text);
    EXPECT_FALSE(sends[0].form.contains("reply_markup"));
    // Buttons under an earlier piece would stand in the middle of the reply, so they wait for the
    // last one.
    EXPECT_TRUE(sends[1].form.contains("reply_markup"));
    EXPECT_EQ(f.adapter.replyIndex().value("42:1000"), "7");
    EXPECT_EQ(f.adapter.replyIndex().value("42:1001"), "7");

    // A failure part-way ends the sending with that error; what was sent stays in the thread.
    f.server.answerNext("sendMessage", 200, FakeTelegramServer::okBody(QJsonObject{{"message_id", 2000}}));
    // This refusal has no retry_after field, just the words in its description, and the post fails
    // at once. Compare floodControl() below, whose answers have the field and are waited out.
    f.server.failNextSend(
        429, R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 3"})");
    const auto posted = f.post(telegramThread("42", "7"), QString(9000, u'x'));
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().description(), "Telegram API error: Too Many Requests: retry after 3");
    // Two sends from the first post and two from this one: 9000 characters make three pieces, but
    // the third is not tried after the second was refused.
    EXPECT_EQ(f.server.calls("sendMessage").size(), 4);
    EXPECT_EQ(f.adapter.replyIndex().value("42:2000"), "7");
}

namespace {

// A single arg() call replaces both places marked %1, so the description and the retry_after field
// name the same wait.
QByteArray floodControl(int seconds)
{
    return QStringLiteral(R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after %1",)"
                          R"("parameters":{"retry_after":%1}})")
        .arg(seconds)
        .toUtf8();
}

// Lists each attempt the server saw, refused ones included, so a text sent again after a refusal
// appears twice.
QStringList sentTexts(const FakeTelegramServer& server)
{
    QStringList texts;
    for (const auto& call : server.calls("sendMessage"))
        texts.append(call.form.value("text"));
    return texts;
}

} // namespace

// No TestClock is installed here, so the wait of two seconds is a real one and is measured with a
// timer of its own.
TEST(TelegramBotAdapter, aReplyRefusedByFloodControlArrivesOnceAfterTheWait)
{
    AdapterFixture f;
    f.server.failNextSend(429, floodControl(2));
    QElapsedTimer clock;
    clock.start();
    const auto posted = f.post(telegramThread("42", "7"), QStringLiteral("답장"));
    ASSERT_TRUE(posted) << posted.error().description().toStdString();
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_EQ(sentTexts(f.server), (QStringList{QStringLiteral("답장"), QStringLiteral("답장")}));
    // Only the accepted one is part of the thread.
    EXPECT_EQ(f.adapter.replyIndex().value("42:1000"), "7");
    // The two entries are the accepted message and the root 7; the refused attempt got no id and
    // leaves no trace.
    EXPECT_EQ(f.adapter.replyIndex().size(), 2);
}

TEST(TelegramBotAdapter, aLongReplyWhoseMiddlePieceIsRefusedArrivesWholeAndInOrder)
{
    AdapterFixture f;
    // The answers are used in the order they are set up. The short post is asked for first and
    // gets 500, the piece of "a" gets 501, and the first attempt at the piece of "b" meets the
    // refusal.
    f.server.answerNext("sendMessage", 200, FakeTelegramServer::okBody(QJsonObject{{"message_id", 500}}));
    f.server.answerNext("sendMessage", 200, FakeTelegramServer::okBody(QJsonObject{{"message_id", 501}}));
    f.server.failNextSend(429, floodControl(1));
    const QString text = QString(4096, u'a') + QString(4096, u'b') + QString(100, u'c');
    // A second reply asked for meanwhile waits behind the whole first one.
    std::optional<std::expected<void, TelegramFailure>> later;
    f.adapter.postToThread(telegramThread("42", "7"), QStringLiteral("다음"),
                           [&](std::expected<void, TelegramFailure> r) { later = r; });
    // Goes to the same thread as the short post, so it queues behind it, and its three pieces
    // leave one at a time.
    const auto posted = f.post(telegramThread("42", "7"), text);
    ASSERT_TRUE(posted) << posted.error().description().toStdString();
    ASSERT_TRUE(TestWait::until([&] { return later.has_value(); }));
    EXPECT_TRUE(*later);
    const QStringList texts = sentTexts(f.server);
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[0], QStringLiteral("다음"));
    // The refused piece is sent again before "c" goes out. Carrying on with "c" during the wait
    // would put the pieces in the wrong order.
    EXPECT_EQ(texts.mid(1), (QStringList{QString(4096, u'a'), QString(4096, u'b'), QString(4096, u'b'),
                                         QString(100, u'c')}));
}

TEST(TelegramBotAdapter, aRefusedPollWaitsAtLeastAsLongAsTelegramSays)
{
    // The wait ends by the clock, never early: 8 s asked is not over at 7.96 s.
    const struct {
        int retryAfter;
        qint64 pause;
    } cases[] = {{8, 8000}, {7, 7000}, {2, TelegramBotAdapter::retryPauseMillis}};
    // The pause is the longer of what Telegram asks and the adapter's own first pause: 8 s and 7 s
    // are taken as they are, while 2 s is raised to retryPauseMillis.
    for (const auto& c : cases) {
        TestClock clock;
        AdapterFixture f;
        f.adapter.start();
        ASSERT_TRUE(f.waitForPolls(1));
        f.server.answerPoll(429, floodControl(c.retryAfter));
        ASSERT_TRUE(TestWait::until([&] { return f.adapter.pausing(); }));
        EXPECT_EQ(f.adapter.pauseMillis(), c.pause) << c.retryAfter;
        // For 8 s this stands at 7960 ms. The spin gives a timer that is allowed to fire a little
        // early the chance to show itself.
        clock.advanceMillis(c.pause - 40);
        TestWait::spin(200);
        EXPECT_EQ(f.polls().size(), 1) << c.retryAfter;
        clock.advanceMillis(40);
        EXPECT_TRUE(TestWait::until([&] { return f.polls().size() == 2; })) << c.retryAfter;
        f.adapter.stop();
    }
}

// Flood control is Telegram answering, not Telegram gone: the link stays up through the wait it names,
// nothing is logged, and the next poll after it is an ordinary long poll.
TEST(TelegramBotAdapter, aWaitTelegramAsksForIsNoOutage)
{
    LogCapture log(QStringLiteral("Telegram"));
    TestClock clock;
    AdapterFixture f;
    const QStringList& link = f.streams.link;
    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    // No poll has been answered yet, so it is the reply to getMe that puts the link up here.
    ASSERT_TRUE(TestWait::until([&] { return link == QStringList{"up"}; }));
    for (int refusal = 1; refusal <= 2; ++refusal) {
        const int polls = int(f.polls().size());
        f.server.answerPoll(429, floodControl(6));
        ASSERT_TRUE(TestWait::until([&] { return f.adapter.pausing(); })) << refusal;
        // Six seconds both times: a wait that Telegram names does not double, whereas two outage
        // failures in a row would have reached 10 seconds.
        EXPECT_EQ(f.adapter.pauseMillis(), 6000) << refusal;
        clock.advanceMillis(6000);
        ASSERT_TRUE(f.waitForPolls(polls + 1)) << refusal;
        // The link was not lost, so there is no need to probe with a poll that returns at once.
        EXPECT_EQ(f.polls().last().form.value("timeout"), "30") << refusal;
    }
    f.server.answerPoll(QJsonArray{update(41, "message", privateText(60, "hello"))});
    ASSERT_TRUE(TestWait::until([&] { return f.streams.messages.size() == 1; }));
    EXPECT_EQ(link, QStringList{"up"});
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    f.adapter.stop();
}

// A poll after a failure asks Telegram not to hold it, so the link is up as soon as Telegram takes a poll
// again, not when a quiet long poll ends half a minute later; polling then goes back to long polls.
TEST(TelegramBotAdapter, afterAFailureTheLinkIsUpOnceTelegramTakesAPoll)
{
    // In the third case Telegram did answer, so no "down" is announced, but the link was not up
    // before either; the next poll therefore still has to be a short one.
    struct Case {
        const char* name;
        bool upFirst; // a poll was answered before the failure
        int status;   // of the failed poll
        QByteArray body;
        QStringList linkBefore; // the link's news before the poll that works again
    };
    const Case cases[] = {
        {"an outage after the link was up", true, 502, "<html>Bad Gateway</html>", {"up", "down"}},
        {"an outage before it ever was", false, 502, "<html>Bad Gateway</html>", {"down"}},
        {"a wait asked before it ever was", false, 429, floodControl(6), {}},
    };
    for (const Case& c : cases) {
        TestClock clock;
        AdapterFixture f;
        const QStringList& link = f.streams.link;
        // The reply to getMe would put the link up on its own and spoil the cases that need it not
        // to have been up.
        if (!c.upFirst)
            f.server.hold("getMe"); // Telegram has not said who the bot is
        f.adapter.start();
        ASSERT_TRUE(f.waitForPolls(1)) << c.name;
        if (c.upFirst) {
            f.server.answerPoll(QJsonArray{});
            ASSERT_TRUE(f.waitForPolls(2)) << c.name;
            ASSERT_TRUE(TestWait::until([&] { return link == QStringList{"up"}; })) << c.name;
        }
        const int polls = int(f.polls().size());
        f.server.answerPoll(c.status, c.body);
        ASSERT_TRUE(TestWait::until([&] { return f.adapter.pausing(); })) << c.name;
        EXPECT_EQ(link, c.linkBefore) << c.name;
        clock.advanceMillis(f.adapter.pauseMillis());
        ASSERT_TRUE(f.waitForPolls(polls + 1)) << c.name;
        // A timeout of 0 makes Telegram answer at once even when there is nothing new, so success
        // is known without waiting for a message.
        EXPECT_EQ(f.polls().last().form.value("timeout"), "0") << c.name;

        // An empty batch is enough: that the poll was accepted is the news, not what it brought.
        f.server.answerPoll(QJsonArray{});
        ASSERT_TRUE(TestWait::until([&] { return !link.isEmpty() && link.last() == "up"; })) << c.name;
        EXPECT_EQ(link, c.linkBefore + QStringList{"up"}) << c.name;
        ASSERT_TRUE(f.waitForPolls(polls + 2)) << c.name;
        EXPECT_EQ(f.polls().last().form.value("timeout"), "30") << c.name;
        f.adapter.stop();
    }
}

TEST(TelegramBotAdapter, anUndecodableUpdateIsSkippedAndTheRestOfItsBatchDelivered)
{
    AdapterFixture f;
    QList<std::optional<qint64>> skipped;
    QObject::connect(&f.adapter, &TelegramBotAdapter::updateSkipped, &f.adapter,
                     [&](std::optional<qint64> id) { skipped.append(id); });
    f.adapter.start();
    ASSERT_TRUE(f.waitForPolls(1));
    // The update around this message has a readable id, 51, so the skip can be reported with it.
    // The next one has a string for its id, so its skip is reported without one.
    QJsonObject broken = privateText(71, "chat without a type");
    broken["chat"] = QJsonObject{{"id", 42}};
    f.server.answerPoll(QJsonArray{update(50, "message", privateText(70, "first")),
                                   update(51, "message", broken), QJsonObject{{"update_id", "fifty-two"}},
                                   update(53, "message", privateText(73, "last"))});
    ASSERT_TRUE(f.waitForPolls(2));
    QStringList texts;
    for (const IncomingMessage& m : f.streams.messages)
        texts.append(m.text);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("first"), QStringLiteral("last")}));
    EXPECT_EQ(skipped, (QList<std::optional<qint64>>{51, std::nullopt}));
    // Update 53 sets the offset to 54, which also confirms the two that could not be read. If they
    // held the offset back, Telegram would send the same broken updates with each poll.
    EXPECT_EQ(f.adapter.offset(), 54);
    EXPECT_EQ(f.polls()[1].form.value("offset"), "54");
}

TEST(TelegramBotAdapter, TheTokenIsTakenOrRefusedOnceAndARefusalEndsPolling)
{
    const QByteArray unauthorized = R"({"ok":false,"error_code":401,"description":"Unauthorized"})";
    struct Case {
        const char* name;
        bool getMeRefuses; // otherwise getMe is never answered and the poll decides
        bool pollRefuses;
        int accepted;
        int refused;
    };
    const Case cases[] = {
        {"getMe says who the bot is", false, false, 1, 0},
        {"getMe refuses", true, false, 0, 1},
        {"the poll refuses", false, true, 0, 1},
    };
    for (const Case& c : cases) {
        TestClock clock;
        AdapterFixture f;
        int accepted = 0;
        QList<TelegramFailure> refusals;
        QObject::connect(&f.adapter, &TelegramBotAdapter::linkUp, &f.adapter, [&] { ++accepted; });
        QObject::connect(&f.adapter, &TelegramBotAdapter::refused, &f.adapter,
                         [&](const TelegramFailure& failure) { refusals.append(failure); });
        // In the first case neither branch is taken, and the server's ordinary reply to getMe
        // settles the matter. When the poll is to refuse, getMe is held so that it cannot accept
        // the token first.
        if (c.getMeRefuses)
            f.server.answerNext("getMe", 401, unauthorized);
        else if (c.pollRefuses)
            f.server.hold("getMe");
        if (c.pollRefuses)
            f.server.answerEveryPoll(401, unauthorized);
        f.adapter.start();
        if (c.accepted) {
            ASSERT_TRUE(TestWait::until([&] { return accepted == 1; })) << c.name;
            // Answered polls say nothing new.
            f.server.answerPoll(QJsonArray{});
            ASSERT_TRUE(f.waitForPolls(2)) << c.name;
        } else {
            ASSERT_TRUE(TestWait::until([&] { return refusals.size() == 1; })) << c.name;
            EXPECT_EQ(refusals[0].description(), "Telegram API error: Unauthorized") << c.name;
            // A refused token stays refused, so the loop ends and does not pause for a retry as it
            // does after a 502.
            EXPECT_FALSE(f.adapter.hasLoop()) << c.name;
            EXPECT_FALSE(f.adapter.pausing()) << c.name;
            // The first poll leaves together with getMe, so it may still be on its way to the server when
            // getMe's refusal is handled; it counts as sent before the refusal.
            const qsizetype polls = std::max<qsizetype>(f.polls().size(), 1);
            // A minute is the longest pause of an outage, so a retry that had been scheduled after
            // all would fall due within this step.
            clock.advanceMillis(60000);
            TestWait::spin(200);
            EXPECT_LE(f.polls().size(), polls) << c.name << ": no poll after a refusal";
        }
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(refusals.size(), c.refused) << c.name;
        f.adapter.stop();
    }
}

// Inline code between backticks switches the message to Telegram's HTML mode. The angle brackets
// of the text are then escaped, or Telegram would read <alias> as a tag.
TEST(TelegramBotAdapter, ATextWithCodeGoesInTelegramsHtmlFormAndPlainWhenTelegramCannotReadIt)
{
    AdapterFixture f;
    ASSERT_TRUE(f.post(telegramThread("42", "7"), QStringLiteral("사용법: `!start <alias>`")));
    auto sends = f.server.calls("sendMessage");
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0].form.value("text"), QStringLiteral("사용법: <code>!start &lt;alias&gt;</code>"));
    EXPECT_EQ(sends[0].form.value("parse_mode"), "HTML");

    // Without code the text goes as it is, with no parse_mode, so <b> needs no escaping and
    // arrives as typed.
    ASSERT_TRUE(f.post(telegramThread("42", "7"), QStringLiteral("no code here <b>")));
    sends = f.server.calls("sendMessage");
    EXPECT_EQ(sends[1].form.value("text"), QStringLiteral("no code here <b>"));
    EXPECT_FALSE(sends[1].form.contains("parse_mode"));

    // This particular 400 is about the markup and not the message, so the adapter tries once more
    // with the original text, backticks included, and the caller sees a success. A 400 for an
    // unknown chat goes straight to the caller instead.
    f.server.failNextSend(
        400, R"({"ok":false,"error_code":400,"description":"Bad Request: can't parse entities: oops"})");
    ASSERT_TRUE(f.post(telegramThread("42", "7"), QStringLiteral("`x`")));
    sends = f.server.calls("sendMessage");
    // One send for the first post, one for the second and two for the third: the refused HTML form
    // and the plain one after it.
    ASSERT_EQ(sends.size(), 4);
    EXPECT_EQ(sends[3].form.value("text"), QStringLiteral("`x`"));
    EXPECT_FALSE(sends[3].form.contains("parse_mode"));
}
