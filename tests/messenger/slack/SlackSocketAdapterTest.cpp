#include "support/Completed.h"
#include "support/LogCapture.h"
#include "support/RawSocketServer.h"
#include "support/SlackStandIn.h"

#include <core/process/Clock.h>
#include <messenger/slack/SlackSocketAdapter.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTimeZone>
#include <QTimer>
#include <QWebSocket>
#include <gtest/gtest.h>

namespace {

const QString kSlackBotToken = QStringLiteral("xoxb-secret-bot-token");
const QString kAppToken = QStringLiteral("xapp-secret-app-token");

QJsonObject dmEvent(const QString& ts, const QString& text = QStringLiteral("hello"),
                    const QString& channel = QStringLiteral("D1"))
{
    return {{"type", "message"},    {"user", "U1"}, {"channel", channel},
            {"channel_type", "im"}, {"text", text}, {"ts", ts}};
}

QString envelope(const QString& id, const QJsonObject& event)
{
    QJsonObject object{{"type", "events_api"}, {"payload", QJsonObject{{"event", event}}}};
    if (!id.isEmpty())
        object.insert("envelope_id", id);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString ack(const QString& id)
{
    return QStringLiteral(R"({"envelope_id":"%1"})").arg(id);
}

class SlackSocketAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setInstance(&clock);
        QObject::connect(adapter.get(), &SlackSocketAdapter::messageReceived,
                         [this](const IncomingMessage& message) { delivered.append(message); });
        QObject::connect(adapter.get(), &SlackSocketAdapter::finished, [this] { ++finishedCount; });
    }
    void TearDown() override
    {
        adapter.reset();
        Clock::setInstance(nullptr);
    }

    void connectAdapter()
    {
        adapter->start();
        ASSERT_TRUE(TestWait::until([&] {
            return slack.connectionCount() == 1 && adapter->currentTask() &&
                   adapter->currentTask()->state() == QAbstractSocket::ConnectedState;
        }));
    }

    void push(const QString& text) { slack.lastSocket()->sendTextMessage(text); }

    const QList<IncomingMessage>& drain() const { return delivered; }

    bool wasDelivered(const QString& ts)
    {
        drain();
        return std::any_of(delivered.begin(), delivered.end(),
                           [&](const IncomingMessage& m) { return m.thread.threadTs == ts; });
    }

    // Envelopes are handled in order, so once this one is out every earlier one has been handled.
    void flushWith(const QString& ts)
    {
        push(envelope(QStringLiteral("sentinel-") + ts, dmEvent(ts)));
        ASSERT_TRUE(TestWait::until([&] { return wasDelivered(ts); }));
    }

    QStringList deliveredTs()
    {
        drain();
        QStringList list;
        for (const IncomingMessage& m : delivered)
            list.append(m.thread.threadTs);
        return list;
    }

    // Slack's "ts" counts seconds since 1970, and the tests write small ones ("171.1"): the clock starts
    // there too, so a message stamped so was sent after the adapter started, as a fresh message is.
    ManualClock clock{QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())};
    SlackStandIn slack;
    QNetworkAccessManager session;
    std::unique_ptr<SlackSocketAdapter> adapter =
        std::make_unique<SlackSocketAdapter>(kSlackBotToken, kAppToken, &session, slack.apiUrl());
    QList<IncomingMessage> delivered;
    int finishedCount = 0;
};

std::expected<void, SlackFailure> post(SlackSocketAdapter& adapter, const SlackThreadKey& key,
                                       const QString& text)
{
    Completed<std::expected<void, SlackFailure>> result;
    adapter.postToThread(key, text, result.sink());
    return result.wait();
}

std::expected<SlackThreadKey, SlackFailure> open(SlackSocketAdapter& adapter, const QString& channel,
                                                 const QString& text)
{
    Completed<std::expected<SlackThreadKey, SlackFailure>> result;
    adapter.openThread(channel, text, result.sink());
    return result.wait();
}

} // namespace

TEST_F(SlackSocketAdapterTest, DirectMessageIsAcknowledgedAndDeliveredWhole)
{
    connectAdapter();
    const QList<HttpRequest> opens = slack.requests(QStringLiteral("apps.connections.open"));
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens[0].method, "POST");
    EXPECT_EQ(opens[0].header("authorization"), "Bearer " + kAppToken.toUtf8());
    EXPECT_EQ(opens[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(opens[0].body.isEmpty());

    const QString text =
        envelope(QStringLiteral("env-1"), dmEvent(QStringLiteral("171.1"), QStringLiteral("  run tests \n")));
    push(text);
    ASSERT_TRUE(TestWait::until([&] { return !drain().isEmpty(); }));
    const IncomingMessage expected{
        SlackThreadKey{QStringLiteral("D1"), QStringLiteral("171.1"), MessengerPlatform::slack},
        QStringLiteral("U1"),
        QStringLiteral("  run tests \n"),
        clock.now(),
        text,
        true};
    EXPECT_EQ(delivered.first(), expected);
    ASSERT_TRUE(TestWait::until([&] { return !slack.received().isEmpty(); }));
    EXPECT_EQ(slack.received(), QStringList{ack(QStringLiteral("env-1"))});
    EXPECT_TRUE(slack.http().proxyAttempts().empty());
}

TEST_F(SlackSocketAdapterTest, EveryEnvelopeWithAnIdIsAcknowledgedButOnlyUserDirectMessagesAreDelivered)
{
    connectAdapter();
    struct Case {
        QString text;
        QString ackId;       // empty: no acknowledgement
        QString deliveredTs; // empty: not delivered
    };
    auto event = [](const QString& ts, const std::function<void(QJsonObject&)>& change) {
        QJsonObject e = dmEvent(ts);
        change(e);
        return e;
    };
    const QList<Case> cases = {
        {R"({"type":"hello","num_connections":1})", {}, {}},
        {R"({"type":"disconnect","reason":"refresh_requested"})", {}, {}},
        {R"({"envelope_id":"slash","type":"slash_commands","payload":{}})", "slash", {}},
        {envelope("reaction", event("2.0", [](QJsonObject& e) { e["type"] = "reaction_added"; })),
         "reaction",
         {}},
        {envelope("im-any-channel", event("3.0", [](QJsonObject& e) { e["channel"] = "C9"; })),
         "im-any-channel", "3.0"},
        {envelope("channel-d", event("4.0",
                                     [](QJsonObject& e) {
                                         e["channel_type"] = "channel";
                                         e["channel"] = "D5";
                                     })),
         "channel-d", "4.0"},
        {envelope("channel-c", event("5.0",
                                     [](QJsonObject& e) {
                                         e["channel_type"] = "channel";
                                         e["channel"] = "C5";
                                     })),
         "channel-c",
         {}},
        {envelope("untyped-d", event("6.0",
                                     [](QJsonObject& e) {
                                         e.remove("channel_type");
                                         e["channel"] = "D6";
                                     })),
         "untyped-d", "6.0"},
        {envelope("untyped-g", event("7.0",
                                     [](QJsonObject& e) {
                                         e.remove("channel_type");
                                         e["channel"] = "G6";
                                     })),
         "untyped-g",
         {}},
        {envelope("edit", event("8.0", [](QJsonObject& e) { e["subtype"] = "message_changed"; })),
         "edit",
         {}},
        {envelope("bot", event("9.0", [](QJsonObject& e) { e["bot_id"] = "B1"; })), "bot", {}},
        {envelope("no-user", event("10.0", [](QJsonObject& e) { e.remove("user"); })), "no-user", {}},
        {envelope("no-text", event("11.0", [](QJsonObject& e) { e.remove("text"); })), "no-text", {}},
        {envelope("no-ts", event("12.0", [](QJsonObject& e) { e.remove("ts"); })), {"no-ts"}, {}},
        {envelope("null-subtype", event("13.0", [](QJsonObject& e) { e["subtype"] = QJsonValue::Null; })),
         "null-subtype", "13.0"},
        {envelope("number-text", event("14.0", [](QJsonObject& e) { e["text"] = 5; })), {}, {}},
        {envelope("object-channel", event("15.0", [](QJsonObject& e) { e["channel"] = QJsonObject{}; })),
         {},
         {}},
        {R"({"envelope_id":7,"type":"events_api"})", {}, {}},
        {"not json at all", {}, {}},
        {R"(["envelope_id","array"])", {}, {}},
        {R"({"envelope_id":"no-payload","type":"events_api"})", "no-payload", {}},
    };
    QStringList expectedAcks;
    QStringList expectedTs;
    for (const Case& c : cases) {
        push(c.text);
        if (!c.ackId.isEmpty())
            expectedAcks.append(ack(c.ackId));
        if (!c.deliveredTs.isEmpty())
            expectedTs.append(c.deliveredTs);
    }
    flushWith(QStringLiteral("99.0"));
    expectedAcks.append(ack(QStringLiteral("sentinel-99.0")));
    expectedTs.append(QStringLiteral("99.0"));
    EXPECT_EQ(deliveredTs(), expectedTs);
    ASSERT_TRUE(TestWait::until([&] { return slack.received().size() >= expectedAcks.size(); }));
    EXPECT_EQ(slack.received(), expectedAcks);
    // The "disconnect" notice rightly opens a successor, which may or may not have connected by now; what
    // matters is that the first connection is still open and nothing was closed.
    ASSERT_GE(slack.connectionCount(), 1);
    EXPECT_EQ(slack.socket(0)->state(), QAbstractSocket::ConnectedState)
        << "bad envelopes never close the connection";
    EXPECT_TRUE(slack.closeCodes().isEmpty());
}

TEST_F(SlackSocketAdapterTest, RepliesInAThreadShareTheThreadRootKey)
{
    connectAdapter();
    QJsonObject reply = dmEvent(QStringLiteral("20.5"));
    reply["thread_ts"] = "20.0";
    push(envelope(QStringLiteral("a"), reply));
    flushWith(QStringLiteral("21.0"));
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_EQ(delivered[0].thread.threadTs, QStringLiteral("20.0"));
    EXPECT_EQ(delivered[1].thread.threadTs, QStringLiteral("21.0"))
        << "a top-level message roots its own thread";
}

TEST_F(SlackSocketAdapterTest, RedeliveredTsIsDroppedWhileAmongTheLast256)
{
    connectAdapter();
    push(envelope(QStringLiteral("first"), dmEvent(QStringLiteral("1.0"))));
    push(envelope(QStringLiteral("again"), dmEvent(QStringLiteral("1.0"))));
    for (int i = 0; i < 255; ++i)
        push(envelope({}, dmEvent(QStringLiteral("100.%1").arg(i))));
    push(envelope(QStringLiteral("still-seen"), dmEvent(QStringLiteral("1.0"))));
    flushWith(QStringLiteral("200.0")); // the 256th newer message pushes 1.0 out of the window
    EXPECT_EQ(deliveredTs().count(QStringLiteral("1.0")), 1);
    push(envelope(QStringLiteral("forgotten"), dmEvent(QStringLiteral("1.0"))));
    flushWith(QStringLiteral("201.0"));
    EXPECT_EQ(deliveredTs().count(QStringLiteral("1.0")), 2);
    EXPECT_EQ(delivered.size(), 1 + 255 + 1 + 1 + 1);
    EXPECT_EQ(adapter->recentEventTs().size(), SlackSocketAdapter::kSeenWindow);
    ASSERT_TRUE(TestWait::until([&] { return slack.received().contains(ack(QStringLiteral("again"))); }))
        << "a duplicate is still acknowledged";
}

TEST_F(SlackSocketAdapterTest, BinaryFramesAreReadAsUtf8)
{
    connectAdapter();
    slack.lastSocket()->sendBinaryMessage(
        envelope(QStringLiteral("bin"), dmEvent(QStringLiteral("30.0"), QStringLiteral("안녕"))).toUtf8());
    slack.lastSocket()->sendBinaryMessage(QByteArray("{\"envelope_id\":\"bad\xff\"}"));
    flushWith(QStringLiteral("31.0"));
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_EQ(delivered[0].text, QStringLiteral("안녕"));
    ASSERT_TRUE(TestWait::until([&] { return slack.received().size() >= 2; }));
    EXPECT_EQ(slack.received(),
              (QStringList{ack(QStringLiteral("bin")), ack(QStringLiteral("sentinel-31.0"))}));
}

TEST_F(SlackSocketAdapterTest, AcknowledgementStaysValidJsonForAnyId)
{
    connectAdapter();
    const QString id = QStringLiteral(R"(a"b\c)");
    push(envelope(id, dmEvent(QStringLiteral("40.0"))));
    ASSERT_TRUE(TestWait::until([&] { return !slack.received().isEmpty(); }));
    const QJsonDocument document = QJsonDocument::fromJson(slack.received().first().toUtf8());
    ASSERT_TRUE(document.isObject());
    EXPECT_EQ(document.object(), (QJsonObject{{"envelope_id", id}}));
}

TEST_F(SlackSocketAdapterTest, LostConnectionIsLoggedAndRetriedFiveSecondsLaterWithANewAddress)
{
    LogCapture log;
    connectAdapter();
    push(envelope(QStringLiteral("e"), dmEvent(QStringLiteral("50.0"))));
    ASSERT_TRUE(TestWait::until([&] { return wasDelivered(QStringLiteral("50.0")); }));
    slack.lastSocket()->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("server restart"));
    ASSERT_TRUE(TestWait::until([&] { return !log.lines().isEmpty(); }));
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[vorn] Slack adapter error: ")))
        << log.lines().first().toStdString();

    clock.advanceMillis(SlackSocketAdapter::kRetryDelayMs - 100);
    ASSERT_TRUE(TestWait::timersFired(adapter.get()));
    TestWait::spin(300);
    EXPECT_EQ(slack.requests(QStringLiteral("apps.connections.open")).size(), 1);
    clock.advanceMillis(100);
    ASSERT_TRUE(TestWait::until([&] { return slack.connectionCount() == 2; }));
    EXPECT_EQ(slack.requests(QStringLiteral("apps.connections.open")).size(), 2);
    ASSERT_TRUE(TestWait::until([&] {
        return adapter->currentTask() && adapter->currentTask()->state() == QAbstractSocket::ConnectedState;
    }));

    push(envelope(QStringLiteral("redelivered"), dmEvent(QStringLiteral("50.0"))));
    flushWith(QStringLiteral("51.0"));
    EXPECT_EQ(deliveredTs(), (QStringList{"50.0", "51.0"})) << "the seen window outlives a reconnection";
    EXPECT_EQ(finishedCount, 0);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(kAppToken));
        EXPECT_FALSE(line.contains(kSlackBotToken));
    }
}

TEST_F(SlackSocketAdapterTest, RefusedSocketAddressIsLoggedAndAskedForAgain)
{
    LogCapture log;
    slack.script(QStringLiteral("apps.connections.open"),
                 {{200, R"({"ok":false,"error":"internal_error"})"},
                  {200, R"({"ok":true})"},
                  {200, R"({"ok":true,"url":"::not a url"})"},
                  {502, "<html>bad gateway</html>"},
                  {200, R"({"ok":true,"url":")" + slack.socketUrl().toUtf8() + R"("})"}});
    adapter->start();
    for (int attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_TRUE(TestWait::until([&] {
            return slack.requests(QStringLiteral("apps.connections.open")).size() == attempt &&
                   adapter->pausing();
        })) << attempt;
        clock.advanceMillis(LinkOutage::pauseAfter(attempt));
    }
    ASSERT_TRUE(TestWait::until([&] { return slack.connectionCount() == 1; }));
    // One outage, one line: the failure that began it.
    EXPECT_EQ(log.lines(),
              (QStringList{"[vorn] Slack adapter error: apps.connections.open failed: internal_error"}));
    EXPECT_EQ(slack.requests(QStringLiteral("apps.connections.open")).size(), 5);
}

TEST_F(SlackSocketAdapterTest, AnOutageIsLoggedOnceAndTriedAgainAfterPausesThatDoubleToAMinute)
{
    LogCapture log;
    int ups = 0;
    int downs = 0;
    QObject::connect(adapter.get(), &SlackSocketAdapter::linkUp, [&] { ++ups; });
    QObject::connect(adapter.get(), &SlackSocketAdapter::linkDown, [&] { ++downs; });
    slack.greetConnections(true);
    connectAdapter();
    ASSERT_TRUE(TestWait::until([&] { return ups == 1; }));

    // Slack goes away: the connection is cut and no new socket is handed out for a while.
    const QList<qint64> pauses{5000, 10000, 20000, 40000, 60000, 60000, 60000};
    slack.script(QStringLiteral("apps.connections.open"),
                 QList<SlackStandIn::Answer>(pauses.size() - 1, {503, "<html>unavailable</html>"}) +
                     QList<SlackStandIn::Answer>{
                         {200, R"({"ok":true,"url":")" + slack.socketUrl().toUtf8() + R"("})"}});
    slack.lastSocket()->abort();
    for (qsizetype i = 0; i < pauses.size(); ++i) {
        ASSERT_TRUE(TestWait::until([&] {
            return slack.requests(QStringLiteral("apps.connections.open")).size() == 1 + i &&
                   adapter->pausing();
        })) << i;
        EXPECT_EQ(adapter->pauseMillis(), pauses[i]) << i;
        EXPECT_FALSE(adapter->linkIsUp());
        clock.advanceMillis(pauses[i] - 100);
        ASSERT_TRUE(TestWait::timersFired(adapter.get()));
        TestWait::spin(150);
        EXPECT_EQ(slack.requests(QStringLiteral("apps.connections.open")).size(), 1 + i) << i;
        clock.advanceMillis(100);
    }
    ASSERT_TRUE(TestWait::until([&] { return ups == 2; }));
    EXPECT_EQ(downs, 1);
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[vorn] Slack adapter error: ")))
        << log.lines().first().toStdString();

    // Back up: the next outage starts again at 5 seconds, with its own line.
    slack.lastSocket()->abort();
    ASSERT_TRUE(TestWait::until([&] { return adapter->pausing(); }));
    EXPECT_EQ(adapter->pauseMillis(), 5000);
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(log.lines().size(), 2);
    clock.advanceMillis(5000);
    ASSERT_TRUE(TestWait::until([&] { return ups == 3; }));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("drovik"))) << line.toStdString();
}

// Slack may hand over, once a connection is made, a message sent while there was none. One written before
// the adapter connected (Slack switched off in the application) is not delivered, but named, so the one who
// wrote it can be told. Slack's stamps are read against Slack's own clock (the date of its answer that handed
// out the socket), never this machine's, which here is a minute behind: a message written after the
// connection runs, one of the very second of it too.
TEST_F(SlackSocketAdapterTest, AMessageSentBeforeTheStartIsDroppedAndNamed)
{
    QList<IncomingMessage> stale;
    QObject::connect(adapter.get(), &SlackSocketAdapter::staleMessageDropped,
                     [&](const IncomingMessage& message) { stale.append(message); });
    clock.advanceMillis(1000700); // the adapter starts at 1000.7 on this machine's clock
    slack.setServiceClock([] { return QDateTime::fromMSecsSinceEpoch(1060400, QTimeZone::utc()); });
    connectAdapter();
    push(R"({"type":"hello"})");
    ASSERT_TRUE(TestWait::until([&] { return adapter->linkIsUp(); }));
    const struct {
        QString ts;
        bool delivered;
    } cases[] = {
        {QStringLiteral("12.5"), false},
        {QStringLiteral("1000.800000"), false},
        {QStringLiteral("1059.999999"), false},
        {QStringLiteral("1059"), false},
        // Slack's answer was dated in this second: a message of it may have come after the answer.
        {QStringLiteral("1060"), true},
        {QStringLiteral("1060.000100"), true},
        {QStringLiteral("1300.2"), true},
        // Not a time as Slack writes one: delivered, as before this rule.
        {QStringLiteral("not-a-ts"), true},
    };
    for (const auto& c : cases)
        push(envelope(QStringLiteral("env-") + c.ts, dmEvent(c.ts)));
    flushWith(QStringLiteral("1400.0"));
    QStringList expectedDelivered;
    QStringList expectedStale;
    for (const auto& c : cases)
        (c.delivered ? expectedDelivered : expectedStale).append(c.ts);
    expectedDelivered.append(QStringLiteral("1400.0"));
    EXPECT_EQ(deliveredTs(), expectedDelivered);
    QStringList staleTs;
    for (const IncomingMessage& m : stale)
        staleTs.append(m.thread.threadTs);
    EXPECT_EQ(staleTs, expectedStale);
    ASSERT_FALSE(stale.isEmpty());
    EXPECT_EQ(stale.first().userId, QStringLiteral("U1"));
    // Every envelope was acknowledged, so Slack does not send the stale ones again.
    ASSERT_TRUE(TestWait::until([&] { return slack.received().size() == qsizetype(std::size(cases)) + 1; }));
    // One Slack hands over again is named once more at most: never.
    push(envelope(QStringLiteral("env-again"), dmEvent(QStringLiteral("12.5"))));
    flushWith(QStringLiteral("1400.1"));
    EXPECT_EQ(staleTs.size(), stale.size());
}

// An outage of a running adapter moves nothing: what the person wrote meanwhile, however long the pauses
// grew, was written for it and arrives once the link is back, once also when Slack hands it over twice.
TEST_F(SlackSocketAdapterTest, AMessageSentDuringAnOutageArrivesOnceWhenTheLinkIsBack)
{
    QList<IncomingMessage> stale;
    QObject::connect(adapter.get(), &SlackSocketAdapter::staleMessageDropped,
                     [&](const IncomingMessage& message) { stale.append(message); });
    clock.advanceMillis(1000000);
    slack.greetConnections(true);
    connectAdapter();
    ASSERT_TRUE(TestWait::until([&] { return adapter->linkIsUp(); }));
    flushWith(QStringLiteral("1000.000100"));

    // Down for three attempts: pauses of 5, 10 and 20 seconds.
    slack.goDown();
    for (qsizetype failure = 1; failure <= 3; ++failure) {
        ASSERT_TRUE(TestWait::until([&] {
            return slack.requests(QStringLiteral("apps.connections.open")).size() == failure &&
                   adapter->pausing();
        })) << failure;
        if (failure == 3)
            slack.comeBack();
        clock.advanceMillis(adapter->pauseMillis());
    }
    ASSERT_TRUE(TestWait::until([&] { return slack.connectionCount() == 2 && adapter->linkIsUp(); }));
    // Written 20 seconds into the outage, long after the last connection began.
    push(envelope(QStringLiteral("held"),
                  dmEvent(QStringLiteral("1020.000100"), QStringLiteral("아직 있어?"))));
    push(envelope(QStringLiteral("held-again"),
                  dmEvent(QStringLiteral("1020.000100"), QStringLiteral("아직 있어?"))));
    flushWith(QStringLiteral("1036.000100"));
    EXPECT_EQ(deliveredTs(), (QStringList{"1000.000100", "1020.000100", "1036.000100"}));
    EXPECT_TRUE(stale.isEmpty());
}

TEST_F(SlackSocketAdapterTest, LinkIsUpOnlyWhenSlackGreetsTheSocket)
{
    int ups = 0;
    QObject::connect(adapter.get(), &SlackSocketAdapter::linkUp, [&] { ++ups; });
    connectAdapter();
    TestWait::spin(100);
    EXPECT_EQ(ups, 0) << "an open socket alone is no proof the token was taken";
    EXPECT_FALSE(adapter->linkIsUp());
    push(R"({"type":"hello","num_connections":1})");
    ASSERT_TRUE(TestWait::until([&] { return ups == 1; }));
    push(R"({"type":"hello","num_connections":1})");
    flushWith(QStringLiteral("9.1"));
    EXPECT_EQ(ups, 1);
    EXPECT_TRUE(adapter->linkIsUp());
}

// A service that keeps the socket open and says nothing more is no link: the silence is noticed within a
// minute and a new connection made, while a connection that answers its pings stays, however long it is
// quiet.
TEST_F(SlackSocketAdapterTest, ASocketThatStopsAnsweringIsNoticedWithinAMinuteAndReplaced)
{
    LogCapture log;
    QStringList link;
    QObject::connect(adapter.get(), &SlackSocketAdapter::linkUp, [&] { link.append("up"); });
    QObject::connect(adapter.get(), &SlackSocketAdapter::linkDown, [&] { link.append("down"); });
    RawSocketServer hung(RawSocketServer::textFrame(R"({"type":"hello","num_connections":1})"), false);
    slack.greetConnections(true);
    slack.script(
        QStringLiteral("apps.connections.open"),
        {{200, hung.openAnswer()}, {200, R"({"ok":true,"url":")" + slack.socketUrl().toUtf8() + R"("})"}});
    adapter->start();
    ASSERT_TRUE(TestWait::until([&] { return link == QStringList{"up"}; }));

    // Quiet, ten seconds at a time: noticed before a minute is over.
    qint64 quiet = 0;
    while (link.size() < 2 && quiet < 60000) {
        clock.advanceMillis(10000);
        quiet += 10000;
        // The adapter's checks have looked at the clock as it stands now.
        ASSERT_TRUE(TestWait::timersFired(adapter.get()));
    }
    ASSERT_EQ(link, (QStringList{"up", "down"})) << "still shown as up after " << quiet << " ms of silence";
    EXPECT_LT(quiet, 60000);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[vorn] Slack adapter error: ")))
        << log.lines().first().toStdString();

    // The next connection is made after the pause, and the bot token is not asked about again.
    clock.advanceMillis(SlackSocketAdapter::kRetryDelayMs);
    ASSERT_TRUE(TestWait::until([&] { return link == QStringList{"up", "down", "up"}; }));
    EXPECT_EQ(slack.connectionCount(), 1);
    // Two quiet minutes: each ping is answered before its time is up.
    int pongs = 0;
    QObject::connect(adapter->currentTask(), &QWebSocket::pong, [&] { ++pongs; });
    for (int step = 1; step <= 6; ++step) {
        clock.advanceMillis(SlackSocketAdapter::kPingIntervalMs);
        ASSERT_TRUE(TestWait::until([&] { return pongs == step; })) << step;
    }
    EXPECT_EQ(link, (QStringList{"up", "down", "up"})) << "a connection that answers its pings is kept";
    EXPECT_EQ(slack.connectionCount(), 1);
    EXPECT_EQ(slack.requests(QStringLiteral("auth.test")).size(), 1);
    push(envelope(QStringLiteral("after"), dmEvent(QStringLiteral("200.0"))));
    ASSERT_TRUE(TestWait::until([&] { return wasDelivered(QStringLiteral("200.0")); }));
}

// Slack closes a connection it gave notice for; when the next one opens but never says hello, the link is
// down from that close (nothing is connected), nothing is left to ping, and the silence is noticed within a
// minute all the same.
TEST_F(SlackSocketAdapterTest, ANextConnectionThatNeverSaysHelloIsNoticedWithinAMinute)
{
    QStringList link;
    QObject::connect(adapter.get(), &SlackSocketAdapter::linkUp, [&] { link.append("up"); });
    QObject::connect(adapter.get(), &SlackSocketAdapter::linkDown, [&] { link.append("down"); });
    RawSocketServer mute({}, false);
    const QByteArray standIn = R"({"ok":true,"url":")" + slack.socketUrl().toUtf8() + R"("})";
    slack.greetConnections(true);
    slack.script(QStringLiteral("apps.connections.open"),
                 {{200, standIn}, {200, mute.openAnswer()}, {200, standIn}});
    connectAdapter();
    ASSERT_TRUE(TestWait::until([&] { return link == QStringList{"up"}; }));
    slack.socket(0)->sendTextMessage(R"({"type":"disconnect","reason":"refresh_requested"})");
    ASSERT_TRUE(TestWait::until([&] {
        return adapter->successor() && adapter->successor()->state() == QAbstractSocket::ConnectedState;
    }));
    slack.socket(0)->close();
    ASSERT_TRUE(TestWait::until([&] { return adapter->currentTask() == nullptr; }));
    EXPECT_EQ(link, (QStringList{"up", "down"})) << "shown as up with nothing connected";
    EXPECT_FALSE(adapter->linkIsUp());

    qint64 quiet = 0;
    while (!adapter->pausing() && quiet < 60000) {
        clock.advanceMillis(10000);
        quiet += 10000;
        ASSERT_TRUE(TestWait::timersFired(adapter.get()));
    }
    ASSERT_TRUE(adapter->pausing()) << "the silent next connection was still waited for after " << quiet
                                    << " ms";
    EXPECT_LT(quiet, 60000);
    EXPECT_EQ(link, (QStringList{"up", "down"})) << "one outage is told once";
    clock.advanceMillis(SlackSocketAdapter::kRetryDelayMs);
    ASSERT_TRUE(TestWait::until([&] { return link == QStringList{"up", "down", "up"}; }));
    EXPECT_EQ(slack.connectionCount(), 2);
}

// Every answer goes out under the bot token: one Slack refuses leaves the link down from the start, and is
// said once, before any socket is asked for. A check that fails for another reason is tried again.
TEST_F(SlackSocketAdapterTest, TheBotTokenIsCheckedBeforeTheFirstConnection)
{
    struct Case {
        const char* name;
        QList<SlackStandIn::Answer> authTest;
        QString refusal; // the refusal's description; empty when the token is taken
        int connections;
    };
    const QList<Case> cases{
        {"taken", {{200, R"({"ok":true,"team":"Acme","user_id":"B1"})"}}, {}, 1},
        {"refused", {{200, R"({"ok":false,"error":"invalid_auth"})"}}, "Slack API error: invalid_auth", 0},
        {"revoked", {{200, R"({"ok":false,"error":"token_revoked"})"}}, "Slack API error: token_revoked", 0},
        {"unreachable first", {{503, "<html>unavailable</html>"}, {200, R"({"ok":true})"}}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlackStandIn server;
        server.greetConnections(true);
        server.script(QStringLiteral("auth.test"), c.authTest);
        SlackSocketAdapter subject(kSlackBotToken, kAppToken, &session, server.apiUrl());
        QList<std::pair<SlackFailure, bool>> refusals;
        int ups = 0;
        QObject::connect(&subject, &SlackSocketAdapter::refused,
                         [&](const SlackFailure& failure, bool botToken) {
                             refusals.append({failure, botToken});
                         });
        QObject::connect(&subject, &SlackSocketAdapter::linkUp, [&] { ++ups; });
        subject.start();
        if (c.authTest.size() > 1) {
            ASSERT_TRUE(TestWait::until([&] { return subject.pausing(); }));
            EXPECT_EQ(ups, 0);
            clock.advanceMillis(subject.pauseMillis());
        }
        ASSERT_TRUE(TestWait::until([&] { return ups + refusals.size() == 1; }));
        clock.advanceMillis(SlackSocketAdapter::kRetryDelayMs * 4);
        ASSERT_TRUE(TestWait::timersFired(&subject));
        TestWait::spin(200);
        EXPECT_EQ(refusals.size(), c.refusal.isEmpty() ? 0 : 1);
        if (!refusals.isEmpty()) {
            EXPECT_TRUE(refusals[0].second) << "the refusal names the bot token";
            EXPECT_EQ(refusals[0].first.description(), c.refusal);
            EXPECT_FALSE(subject.loop());
            EXPECT_FALSE(subject.linkIsUp());
        }
        EXPECT_EQ(server.connectionCount(), c.connections);
        EXPECT_EQ(server.requests(QStringLiteral("apps.connections.open")).size(), c.connections);
        const QList<HttpRequest> checks = server.requests(QStringLiteral("auth.test"));
        ASSERT_EQ(checks.size(), c.authTest.size());
        EXPECT_EQ(checks.first().header("authorization"), "Bearer " + kSlackBotToken.toUtf8());
        subject.stop();
    }
}

TEST_F(SlackSocketAdapterTest, ARefusedAppTokenEndsTheLoopWithOneRefusal)
{
    LogCapture log;
    QList<SlackFailure> refusals;
    for (const char* code : {"invalid_auth", "token_revoked", "not_allowed_token_type"}) {
        refusals.clear();
        adapter = std::make_unique<SlackSocketAdapter>(kSlackBotToken, kAppToken, &session, slack.apiUrl());
        QObject::connect(adapter.get(), &SlackSocketAdapter::refused,
                         [&](const SlackFailure& failure) { refusals.append(failure); });
        const qsizetype before = slack.requests(QStringLiteral("apps.connections.open")).size();
        slack.script(QStringLiteral("apps.connections.open"),
                     QStringLiteral(R"({"ok":false,"error":"%1"})").arg(QLatin1String(code)).toUtf8());
        adapter->start();
        ASSERT_TRUE(TestWait::until([&] { return refusals.size() == 1; })) << code;
        EXPECT_EQ(refusals[0].description(),
                  QStringLiteral("apps.connections.open failed: ") + QLatin1String(code));
        EXPECT_FALSE(adapter->loop());
        clock.advanceMillis(SlackSocketAdapter::kRetryDelayMs * 4);
        ASSERT_TRUE(TestWait::timersFired(adapter.get()));
        TestWait::spin(200);
        EXPECT_EQ(slack.requests(QStringLiteral("apps.connections.open")).size(), before + 1) << code;
        EXPECT_EQ(refusals.size(), 1) << code;
    }
}

TEST_F(SlackSocketAdapterTest, StartTwiceRunsOneLoop)
{
    adapter->start();
    adapter->start();
    ASSERT_TRUE(TestWait::until([&] { return slack.connectionCount() == 1; }));
    TestWait::spin(200);
    EXPECT_EQ(slack.requests(QStringLiteral("apps.connections.open")).size(), 1);
    EXPECT_TRUE(adapter->loop());
}

TEST_F(SlackSocketAdapterTest, StopWithoutConnectionEndsTheStream)
{
    adapter->stop();
    EXPECT_EQ(finishedCount, 1);
    adapter->stop();
    EXPECT_EQ(finishedCount, 1) << "the stream ends once";
    adapter->start();
    TestWait::spin(100);
    EXPECT_TRUE(slack.allRequests().isEmpty()) << "a stopped adapter is not started again";
}

TEST_F(SlackSocketAdapterTest, StopClosesNormallyAndNeverReconnects)
{
    LogCapture log;
    connectAdapter();
    push(envelope(QStringLiteral("e"), dmEvent(QStringLiteral("60.0"))));
    ASSERT_TRUE(TestWait::until([&] { return delivered.size() == 1; }));
    adapter->stop();
    ASSERT_TRUE(TestWait::until([&] { return !slack.closeCodes().isEmpty(); }));
    EXPECT_EQ(slack.closeCodes().first(), QWebSocketProtocol::CloseCodeNormal);
    EXPECT_FALSE(adapter->currentTask());
    EXPECT_FALSE(adapter->loop());
    EXPECT_EQ(finishedCount, 1);
    clock.advanceMillis(10 * SlackSocketAdapter::kRetryDelayMs);
    TestWait::spin(300);
    EXPECT_EQ(slack.requests(QStringLiteral("apps.connections.open")).size(), 1);
    EXPECT_TRUE(log.lines().isEmpty());
}

// The connection outlives stop() until its close is done, so Slack gets the close frame; the adapter says
// when (once), and may then be freed.
TEST_F(SlackSocketAdapterTest, StopSaysWhenTheConnectionHasClosed)
{
    connectAdapter();
    int closed = 0;
    QObject::connect(adapter.get(), &SlackSocketAdapter::closed, [&] { ++closed; });

    adapter->stop();

    ASSERT_TRUE(TestWait::until([&] { return closed == 1; }));
    EXPECT_FALSE(adapter->closing());
    adapter.reset();
    ASSERT_TRUE(TestWait::until([&] { return !slack.closeFrames().isEmpty(); }));
    EXPECT_EQ(slack.closeFrames().first(), QWebSocketProtocol::CloseCodeNormal);
    EXPECT_EQ(closed, 1);
}

TEST_F(SlackSocketAdapterTest, PostToThreadSendsExactlyTheThreadReply)
{
    const SlackThreadKey key{QStringLiteral("D1"), QStringLiteral("171.1"), MessengerPlatform::slack};
    const auto posted = post(*adapter, key, QStringLiteral("완료\n\"done\""));
    ASSERT_TRUE(posted) << posted.error().description().toStdString();
    const QList<HttpRequest> sent = slack.requests(QStringLiteral("chat.postMessage"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + kSlackBotToken.toUtf8());
    EXPECT_EQ(sent[0].header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(
        QJsonDocument::fromJson(sent[0].body).object(),
        (QJsonObject{{"channel", "D1"}, {"thread_ts", "171.1"}, {"text", QStringLiteral("완료\n\"done\"")}}));
}

TEST_F(SlackSocketAdapterTest, PostToThreadOutcomes)
{
    struct Case {
        const char* name;
        SlackStandIn::Answer answer;
        QString failure; // empty: posted
    };
    const QList<Case> cases = {
        {"refused",
         {200, R"({"ok":false,"error":"channel_not_found"})"},
         "Slack API error: channel_not_found"},
        {"refused without error", {200, R"({"ok":false})"}, "Slack API error: unknown"},
        {"rate limited on every try",
         {429, R"({"ok":false,"error":"ratelimited"})", {{"Retry-After", "0"}}},
         "Slack API error: HTTP 429"},
        {"body not JSON", {200, "ok"}, {}},
        {"body without ok", {200, R"({"warning":"x"})"}, {}},
    };
    const SlackThreadKey key{QStringLiteral("D1"), QStringLiteral("1.0"), MessengerPlatform::slack};
    for (const Case& c : cases) {
        slack.script(QStringLiteral("chat.postMessage"), {c.answer});
        const auto posted = post(*adapter, key, QStringLiteral("x"));
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(posted) << c.name;
        } else {
            ASSERT_FALSE(posted) << c.name;
            EXPECT_EQ(posted.error().description(), c.failure) << c.name;
        }
    }
}

TEST_F(SlackSocketAdapterTest, OpenThreadReturnsTheKeyOfTheNewRoot)
{
    slack.script(QStringLiteral("chat.postMessage"), {{200, R"({"ok":true,"channel":"D7","ts":"300.1"})"},
                                                      {200, R"({"ok":true,"channel":"D7"})"},
                                                      {200, "not json"}});
    const auto key = open(*adapter, QStringLiteral("D7"), QStringLiteral("Scheduled run"));
    ASSERT_TRUE(key);
    EXPECT_EQ(*key,
              (SlackThreadKey{QStringLiteral("D7"), QStringLiteral("300.1"), MessengerPlatform::slack}));
    EXPECT_EQ(
        QJsonDocument::fromJson(slack.requests(QStringLiteral("chat.postMessage")).first().body).object(),
        (QJsonObject{{"channel", "D7"}, {"text", "Scheduled run"}}));

    const auto noTs = open(*adapter, QStringLiteral("D7"), QStringLiteral("x"));
    ASSERT_FALSE(noTs);
    EXPECT_EQ(noTs.error().description(), QStringLiteral("Slack API error: unknown"));

    const auto notJson = open(*adapter, QStringLiteral("D7"), QStringLiteral("x"));
    ASSERT_FALSE(notJson);
    EXPECT_EQ(notJson.error().kind, SlackFailure::Kind::decoding);
}

TEST_F(SlackSocketAdapterTest, AnswerAfterTheAdapterIsGoneCallsNobody)
{
    Completed<std::expected<void, SlackFailure>> posted;
    adapter->postToThread({QStringLiteral("D1"), QStringLiteral("1.0"), MessengerPlatform::slack},
                          QStringLiteral("late"), posted.sink());
    adapter.reset();
    ASSERT_TRUE(
        TestWait::until([&] { return slack.requests(QStringLiteral("chat.postMessage")).size() == 1; }));
    TestWait::spin(100);
    EXPECT_FALSE(posted.arrived());
}

namespace {

// Accepts connections and never answers, like a server that stalls the web-socket handshake.
class SilentServer {
public:
    SilentServer()
    {
        if (!m_server.listen(QHostAddress(QHostAddress::LocalHost)))
            throw std::runtime_error("silent server could not listen on 127.0.0.1");
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (m_server.nextPendingConnection())
                ++m_accepted;
        });
    }
    QByteArray openAnswer() const
    {
        return QStringLiteral(R"({"ok":true,"url":"ws://127.0.0.1:%1/link"})")
            .arg(m_server.serverPort())
            .toUtf8();
    }
    int accepted() const { return m_accepted; }

private:
    QTcpServer m_server;
    int m_accepted = 0;
};

} // namespace

TEST_F(SlackSocketAdapterTest, StalledHandshakeFailsAfterSixtySecondsAndIsRetried)
{
    LogCapture log;
    SilentServer silent;
    slack.greetConnections(true);
    slack.script(
        QStringLiteral("apps.connections.open"),
        {{200, silent.openAnswer()}, {200, R"({"ok":true,"url":")" + slack.socketUrl().toUtf8() + R"("})"}});
    adapter->start();
    ASSERT_TRUE(TestWait::until([&] { return silent.accepted() == 1; }));
    clock.advanceMillis(SlackSocketAdapter::kOpenTimeoutMs - 100);
    ASSERT_TRUE(TestWait::timersFired(adapter.get()));
    TestWait::spin(300);
    EXPECT_TRUE(log.lines().isEmpty());
    clock.advanceMillis(100);
    ASSERT_TRUE(TestWait::until([&] { return log.lines().size() == 1; }));
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[vorn] Slack adapter error: ")));
    clock.advanceMillis(SlackSocketAdapter::kRetryDelayMs);
    ASSERT_TRUE(TestWait::until([&] { return slack.connectionCount() == 1; }));
    ASSERT_TRUE(TestWait::until([&] {
        return adapter->currentTask() && adapter->currentTask()->state() == QAbstractSocket::ConnectedState;
    }));
    ASSERT_TRUE(TestWait::until([&] { return adapter->linkIsUp(); }));
    clock.advanceMillis(2 * SlackSocketAdapter::kOpenTimeoutMs);
    ASSERT_TRUE(TestWait::timersFired(adapter.get()));
    TestWait::spin(300);
    EXPECT_EQ(log.lines().size(), 1) << "a connection Slack greeted is not timed out";
    EXPECT_EQ(slack.requests(QStringLiteral("apps.connections.open")).size(), 2);
}

// Slack's service accepts connections and says nothing on them, then is well again. However the silent
// connection was opened (the start, the round after a failure, Slack's notice of a refresh), it is given
// up within the adapter's limit and another asked for after the pause; the first one Slack greets brings the
// link up and carries direct messages as any other.
TEST_F(SlackSocketAdapterTest, AConnectionThatNeverSaysHelloIsGivenUpHoweverItWasOpened)
{
    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh ? "silent after a refresh" : "silent from the start");
        SlackStandIn service;
        QNetworkAccessManager network;
        SlackSocketAdapter subject(kSlackBotToken, kAppToken, &network, service.apiUrl());
        QStringList delivered;
        QObject::connect(&subject, &SlackSocketAdapter::messageReceived,
                         [&](const IncomingMessage& m) { delivered.append(m.thread.threadTs); });
        auto opened = [&] { return service.requests(QStringLiteral("apps.connections.open")).size(); };
        // The silent connection is open (the service answers its pings, as a web-socket server does): the
        // clock moves ten seconds at a time until the adapter gives it up; how long that took.
        auto silentFor = [&] {
            EXPECT_TRUE(TestWait::until([&] {
                QWebSocket* socket = subject.successor() ? subject.successor() : subject.currentTask();
                return socket && socket->state() == QAbstractSocket::ConnectedState;
            }));
            qint64 waited = 0;
            while (!subject.pausing() && waited < 3 * SlackSocketAdapter::kOpenTimeoutMs) {
                clock.advanceMillis(10000);
                waited += 10000;
                EXPECT_TRUE(TestWait::timersFired(&subject));
            }
            return waited;
        };
        // After the pause a new socket address is asked for, and a new connection made: one of each for every
        // connection so far.
        auto pauseEnds = [&](qsizetype asked, qsizetype connections) {
            clock.advanceMillis(subject.pauseMillis());
            EXPECT_TRUE(TestWait::until([&] {
                return opened() == asked && service.connectionCount() == connections;
            })) << opened()
                << " asked, " << service.connectionCount() << " connections";
        };

        qsizetype connections = 1;
        if (refresh) {
            service.greetConnections(true);
            subject.start();
            ASSERT_TRUE(TestWait::until([&] { return subject.linkIsUp(); }));
            service.greetConnections(false);
            service.socket(0)->sendTextMessage(R"({"type":"disconnect","reason":"refresh_requested"})");
            ASSERT_TRUE(TestWait::until([&] { return service.connectionCount() == 2; }));
            ASSERT_TRUE(TestWait::until([&] {
                return subject.successor() && subject.successor()->state() == QAbstractSocket::ConnectedState;
            }));
            // Slack closes the connection it gave notice for.
            service.socket(0)->close();
            ASSERT_TRUE(TestWait::until([&] { return subject.currentTask() == nullptr; }));
            connections = 2;
        } else {
            subject.start();
        }
        // Two silent connections in a row.
        for (int silent = 1; silent <= 2; ++silent) {
            ASSERT_TRUE(TestWait::until([&] { return service.connectionCount() == connections; }));
            EXPECT_LE(silentFor(), SlackSocketAdapter::kOpenTimeoutMs) << "silent connection " << silent;
            ASSERT_TRUE(subject.pausing()) << "silent connection " << silent << " was kept";
            EXPECT_FALSE(subject.linkIsUp());
            if (silent == 2)
                service.greetConnections(true);
            ++connections;
            pauseEnds(connections, connections);
        }
        ASSERT_TRUE(TestWait::until([&] { return subject.linkIsUp(); }));
        service.lastSocket()->sendTextMessage(
            envelope(QStringLiteral("dm"), dmEvent(QStringLiteral("400.1"))));
        ASSERT_TRUE(TestWait::until([&] { return delivered == QStringList{QStringLiteral("400.1")}; }));
        subject.stop();
    }
}

// Slack refused a socket address with HTTP 429 and named its wait: the next address is asked for only once
// that wait is over, both by the round that follows and when a connection Slack gave notice for closes.
TEST_F(SlackSocketAdapterTest, ASocketAddressRefusedWithRetryAfterIsAskedForOnlyAfterTheWholeWait)
{
    const SlackStandIn::Answer limited{429, R"({"ok":false,"error":"ratelimited"})", {{"Retry-After", "12"}}};
    for (const bool handOver : {false, true}) {
        SCOPED_TRACE(handOver ? "on Slack's notice" : "at the start");
        SlackStandIn service;
        const SlackStandIn::Answer ownSocket{200, R"({"ok":true,"url":")" + service.socketUrl().toUtf8() +
                                                      R"("})"};
        service.greetConnections(true);
        QNetworkAccessManager network;
        SlackSocketAdapter subject(kSlackBotToken, kAppToken, &network, service.apiUrl());
        auto opened = [&] { return service.requests(QStringLiteral("apps.connections.open")).size(); };
        if (handOver) {
            service.script(QStringLiteral("apps.connections.open"), {ownSocket, limited, ownSocket});
            subject.start();
            ASSERT_TRUE(TestWait::until([&] { return subject.linkIsUp(); }));
            service.socket(0)->sendTextMessage(R"({"type":"disconnect","reason":"refresh_requested"})");
            ASSERT_TRUE(TestWait::until([&] { return opened() == 2; }));
            ASSERT_TRUE(TestWait::timersFired(&subject));
            service.socket(0)->close();
        } else {
            service.script(QStringLiteral("apps.connections.open"), {limited, ownSocket});
            subject.start();
        }
        ASSERT_TRUE(TestWait::until([&] { return subject.pausing(); }));
        const qsizetype before = opened();
        clock.advanceMillis(12000 - 100);
        ASSERT_TRUE(TestWait::timersFired(&subject));
        TestWait::spin(100);
        EXPECT_EQ(opened(), before) << "asked again before Slack's wait was over";
        clock.advanceMillis(100);
        ASSERT_TRUE(TestWait::until([&] { return opened() == before + 1; }));
        ASSERT_TRUE(TestWait::until([&] { return subject.linkIsUp(); }));
        subject.stop();
    }
}

TEST_F(SlackSocketAdapterTest, StopOrDeletionInAnyPhaseEndsTheLoopQuietly)
{
    enum class Phase { checkingBotToken, askingForAddress, openingSocket, reading, waiting };
    for (const bool deleteInstead : {false, true}) {
        for (const Phase phase : {Phase::checkingBotToken, Phase::askingForAddress, Phase::openingSocket,
                                  Phase::reading, Phase::waiting}) {
            SCOPED_TRACE(QStringLiteral("%1 in phase %2")
                             .arg(deleteInstead ? "delete" : "stop")
                             .arg(int(phase))
                             .toStdString());
            SlackStandIn server;
            SilentServer silent;
            auto subject =
                std::make_unique<SlackSocketAdapter>(kSlackBotToken, kAppToken, &session, server.apiUrl());
            int finished = 0;
            QObject::connect(subject.get(), &SlackSocketAdapter::finished, [&] { ++finished; });
            switch (phase) {
            case Phase::checkingBotToken:
                server.hold(QStringLiteral("auth.test"));
                break;
            case Phase::askingForAddress:
                server.hold(QStringLiteral("apps.connections.open"));
                break;
            case Phase::openingSocket:
                server.script(QStringLiteral("apps.connections.open"), silent.openAnswer());
                break;
            case Phase::reading:
                break;
            case Phase::waiting:
                server.script(QStringLiteral("apps.connections.open"),
                              R"({"ok":false,"error":"invalid_auth"})");
                break;
            }
            LogCapture log;
            subject->start();
            ASSERT_TRUE(TestWait::until([&] {
                switch (phase) {
                case Phase::checkingBotToken:
                    return server.requests(QStringLiteral("auth.test")).size() == 1;
                case Phase::askingForAddress:
                    return server.requests(QStringLiteral("apps.connections.open")).size() == 1;
                case Phase::openingSocket:
                    return silent.accepted() == 1;
                case Phase::reading:
                    return subject->currentTask() &&
                           subject->currentTask()->state() == QAbstractSocket::ConnectedState;
                case Phase::waiting:
                    return log.lines().size() == 1;
                }
                return false;
            }));
            const int linesBefore = int(log.lines().size());
            if (deleteInstead) {
                subject.reset();
            } else {
                subject->stop();
                EXPECT_EQ(finished, 1);
                EXPECT_FALSE(subject->currentTask());
            }
            clock.advanceMillis(2 * SlackSocketAdapter::kOpenTimeoutMs);
            TestWait::spin(300);
            EXPECT_EQ(server.requests(QStringLiteral("auth.test")).size(), 1);
            EXPECT_EQ(server.requests(QStringLiteral("apps.connections.open")).size(),
                      phase == Phase::checkingBotToken ? 0 : 1);
            EXPECT_EQ(server.connectionCount(), phase == Phase::reading ? 1 : 0);
            EXPECT_EQ(silent.accepted(), phase == Phase::openingSocket ? 1 : 0);
            EXPECT_EQ(log.lines().size(), linesBefore) << "nothing is logged once it has ended";
        }
    }
}

TEST_F(SlackSocketAdapterTest, ServerClosingMidFrameOrAnnouncingAHugeFrameIsALostConnection)
{
    const QByteArray whole = envelope(QStringLiteral("cut"), dmEvent(QStringLiteral("70.0"))).toUtf8();
    struct Case {
        const char* name;
        QByteArray bytes;
        int delivered;
    };
    const QByteArray header = QByteArray("\x81\x7e", 2) + char(whole.size() >> 8) + char(whole.size() & 0xff);
    const QList<Case> cases = {
        // The same frame whole, then the close: shows the hand-made server is understood.
        {"whole frame", header + whole, 1},
        // A text frame of 126..65535 bytes, cut off after half its payload.
        {"cut mid-frame", header + whole.left(whole.size() / 2), 0},
        // A text frame announcing 2^40 bytes of payload, followed by a few.
        {"huge frame", QByteArray("\x81\x7f\x00\x00\x01\x00\x00\x00\x00\x00", 10) + "{\"envelope_id\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawSocketServer raw(c.bytes);
        SlackStandIn server;
        server.script(QStringLiteral("apps.connections.open"), raw.openAnswer());
        SlackSocketAdapter subject(kSlackBotToken, kAppToken, &session, server.apiUrl());
        int received = 0;
        QObject::connect(&subject, &SlackSocketAdapter::messageReceived, [&] { ++received; });
        LogCapture log;
        subject.start();
        ASSERT_TRUE(TestWait::until([&] { return log.lines().size() == 1; }));
        EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[vorn] Slack adapter error: ")));
        EXPECT_FALSE(subject.currentTask());
        clock.advanceMillis(SlackSocketAdapter::kRetryDelayMs);
        ASSERT_TRUE(TestWait::until(
            [&] { return server.requests(QStringLiteral("apps.connections.open")).size() == 2; }));
        EXPECT_EQ(received, c.delivered);
        subject.stop();
    }
}

TEST_F(SlackSocketAdapterTest, RateLimitedReplyIsSentAgainAfterSlacksWaitAndKeepsItsPlace)
{
    slack.script(
        QStringLiteral("chat.postMessage"),
        {{429, R"({"ok":false,"error":"ratelimited"})", {{"Retry-After", "2"}}}, {200, R"({"ok":true})"}});
    const SlackThreadKey key{QStringLiteral("D1"), QStringLiteral("5.0"), MessengerPlatform::slack};
    Completed<std::expected<void, SlackFailure>> first;
    Completed<std::expected<void, SlackFailure>> second;
    adapter->postToThread(key, QStringLiteral("first"), first.sink());
    adapter->postToThread(key, QStringLiteral("second"), second.sink());
    const auto texts = [&] {
        QStringList out;
        for (const HttpRequest& request : slack.requests(QStringLiteral("chat.postMessage")))
            out.append(QJsonDocument::fromJson(request.body).object().value("text").toString());
        return out;
    };
    ASSERT_TRUE(TestWait::until([&] { return texts().size() == 1; }));
    // The refusal has come back once the adapter holds a running wait (it is not connected, so its own
    // pause and opening watch are idle).
    ASSERT_TRUE(TestWait::until([&] {
        const QList<QTimer*> timers = adapter->findChildren<QTimer*>();
        return std::any_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); });
    }));
    // Nothing leaves before Slack's two seconds are over, not even the next reply of the thread.
    clock.advanceMillis(1990);
    ASSERT_TRUE(TestWait::timersFired(adapter.get()));
    TestWait::spin(300);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("first")});
    EXPECT_FALSE(first.arrived());
    clock.advanceMillis(10);
    const auto posted = first.wait();
    ASSERT_TRUE(posted) << posted.error().description().toStdString();
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(texts(),
              (QStringList{QStringLiteral("first"), QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(SlackSocketAdapterTest, ReplyTooLongForOneMessageArrivesInPostsOfTheSameThread)
{
    const QString text = QString(30000, u'a') + u'\n' + QString(15000, u'b');
    const SlackThreadKey key{QStringLiteral("D1"), QStringLiteral("9.0"), MessengerPlatform::slack};
    ASSERT_TRUE(post(*adapter, key, text));
    const QList<HttpRequest> sent = slack.requests(QStringLiteral("chat.postMessage"));
    ASSERT_EQ(sent.size(), 2);
    QString joined;
    for (const HttpRequest& request : sent) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        EXPECT_EQ(body.value("thread_ts").toString(), QStringLiteral("9.0"));
        EXPECT_LE(body.value("text").toString().size(), SlackSocketAdapter::kMaxMessageLength);
        joined += body.value("text").toString();
    }
    EXPECT_EQ(joined, text);
    // Cut after the line feed, not in the middle of the line.
    EXPECT_TRUE(QJsonDocument::fromJson(sent[0].body).object().value("text").toString().endsWith(u'\n'));

    // The limit holds for the text as sent: every "&" grows into "&amp;".
    const QStringList pieces = SlackSocketAdapter::messagePieces(QString(10000, u'&'));
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].size(), 8000);
}

TEST_F(SlackSocketAdapterTest, TextIsReadAsTypedAndSentAsSlackShowsItLiterally)
{
    connectAdapter();
    const QString typed = QStringLiteral("a & b <c> &amp;");
    const QString asSlackSendsIt = QStringLiteral("a &amp; b &lt;c&gt; &amp;amp;");
    push(envelope(QStringLiteral("env-esc"), dmEvent(QStringLiteral("7.1"), asSlackSendsIt)));
    ASSERT_TRUE(TestWait::until([&] { return wasDelivered(QStringLiteral("7.1")); }));
    EXPECT_EQ(delivered.last().text, typed);

    const SlackThreadKey key{QStringLiteral("D1"), QStringLiteral("7.1"), MessengerPlatform::slack};
    ASSERT_TRUE(post(*adapter, key, typed));
    slack.script(QStringLiteral("chat.postMessage"), R"({"ok":true,"ts":"8.0","channel":"D1"})");
    ASSERT_TRUE(open(*adapter, QStringLiteral("D1"), QStringLiteral("<@U1> & co")));
    const QList<HttpRequest> sent = slack.requests(QStringLiteral("chat.postMessage"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object().value("text").toString(), asSlackSendsIt);
    EXPECT_EQ(QJsonDocument::fromJson(sent[1].body).object().value("text").toString(),
              QStringLiteral("&lt;@U1&gt; &amp; co"));
}

TEST_F(SlackSocketAdapterTest, DisconnectNoticeOpensTheNextConnectionAtOnceAndLosesNoEvent)
{
    connectAdapter();
    QWebSocket* old = slack.socket(0);
    old->sendTextMessage(R"({"type":"disconnect","reason":"refresh_requested","debug_info":{"host":"h"}})");
    // The test's clock stands still, so no pause can pass: the next address is asked for at once, or never.
    ASSERT_TRUE(
        TestWait::until([&] { return slack.requests(QStringLiteral("apps.connections.open")).size() == 2; }));
    ASSERT_TRUE(TestWait::until([&] {
        return slack.connectionCount() == 2 && adapter->successor() &&
               adapter->successor()->state() == QAbstractSocket::ConnectedState;
    }));
    // Until the new connection says hello, the old one still delivers.
    old->sendTextMessage(envelope(QStringLiteral("e1"), dmEvent(QStringLiteral("1.1"))));
    ASSERT_TRUE(TestWait::until([&] { return wasDelivered(QStringLiteral("1.1")); }));

    QWebSocket* next = slack.socket(1);
    next->sendTextMessage(R"({"type":"hello","num_connections":2})");
    ASSERT_TRUE(TestWait::until([&] { return slack.closeCodes() == QList<int>{1000}; }));
    EXPECT_EQ(adapter->successor(), nullptr);
    ASSERT_NE(adapter->currentTask(), nullptr);
    EXPECT_EQ(adapter->currentTask()->state(), QAbstractSocket::ConnectedState);

    // Slack may hand an unacknowledged event to the new connection again: it is delivered once.
    next->sendTextMessage(envelope(QStringLiteral("e1-again"), dmEvent(QStringLiteral("1.1"))));
    next->sendTextMessage(envelope(QStringLiteral("e2"), dmEvent(QStringLiteral("1.2"))));
    ASSERT_TRUE(TestWait::until([&] { return wasDelivered(QStringLiteral("1.2")); }));
    EXPECT_EQ(deliveredTs(), (QStringList{QStringLiteral("1.1"), QStringLiteral("1.2")}));

    // The retired connection's close starts no further round.
    clock.advanceMillis(SlackSocketAdapter::kRetryDelayMs + 1000);
    ASSERT_TRUE(TestWait::timersFired(adapter.get()));
    TestWait::spin(300);
    EXPECT_EQ(slack.connectionCount(), 2);
    EXPECT_EQ(slack.requests(QStringLiteral("apps.connections.open")).size(), 2);
}

TEST_F(SlackSocketAdapterTest, OldConnectionClosingBeforeTheNewOneGreetsHandsOverWithoutAPause)
{
    connectAdapter();
    slack.socket(0)->sendTextMessage(R"({"type":"disconnect","reason":"warning"})");
    ASSERT_TRUE(TestWait::until([&] { return slack.connectionCount() == 2; }));
    slack.socket(0)->close();
    ASSERT_TRUE(TestWait::until([&] { return adapter->currentTask() == nullptr; }));
    slack.socket(1)->sendTextMessage(R"({"type":"hello"})");
    ASSERT_TRUE(TestWait::until([&] { return adapter->currentTask() != nullptr; }));
    slack.socket(1)->sendTextMessage(envelope(QStringLiteral("e3"), dmEvent(QStringLiteral("3.1"))));
    ASSERT_TRUE(TestWait::until([&] { return wasDelivered(QStringLiteral("3.1")); }));
    EXPECT_EQ(slack.requests(QStringLiteral("apps.connections.open")).size(), 2);
}

// A peer that never answers the close frame does not hold the adapter (and the application's quit) longer
// than the close time-out.
TEST_F(SlackSocketAdapterTest, ACloseThePeerNeverAnswersEndsWithinTheTimeOut)
{
    RawSocketServer silent({}, false);
    slack.script(QStringLiteral("apps.connections.open"), silent.openAnswer());
    int closed = 0;
    QObject::connect(adapter.get(), &SlackSocketAdapter::closed, [&] { ++closed; });
    adapter->start();
    ASSERT_TRUE(TestWait::until([&] {
        return adapter->currentTask() && adapter->currentTask()->state() == QAbstractSocket::ConnectedState;
    }));
    adapter->stop();

    // The time-out and what a busy machine adds to it: generous, as without it the close waits for an
    // answer that never comes.
    ASSERT_TRUE(TestWait::until([&] { return closed == 1; },
                                SlackSocketAdapter::kCloseTimeoutMs + TestWait::defaultTimeoutMs));
    EXPECT_FALSE(adapter->closing());
}
