#include "support/Completed.h"
#include "support/SlackStandIn.h"

#include <messenger/slack/SlackResp.h>
#include <messenger/slack/SlackWebAPI.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

const QString kBotToken = QStringLiteral("xoxb-secret-bot-token");

using AuthResult = SlackWebAPI::Result<SlackWebAPI::AuthInfo>;
using ChannelResult = SlackWebAPI::Result<QString>;
using UsersResult = SlackWebAPI::Result<QList<SlackWebAPI::UserInfo>>;

AuthResult authTest(const SlackWebAPI& api, QObject* context)
{
    Completed<AuthResult> result;
    api.authTest(kBotToken, context, result.sink());
    return result.wait();
}

ChannelResult openDM(const SlackWebAPI& api, QObject* context, const QString& user)
{
    Completed<ChannelResult> result;
    api.openDM(kBotToken, user, context, result.sink());
    return result.wait();
}

UsersResult listUsers(const SlackWebAPI& api, QObject* context)
{
    Completed<UsersResult> result;
    api.listUsers(kBotToken, context, result.sink());
    return result.wait();
}

class SlackWebAPITest : public ::testing::Test {
protected:
    SlackStandIn slack;
    QNetworkAccessManager session;
    SlackWebAPI api{&session, slack.apiUrl()};
    QObject context;
};

// The fields of a form body, whatever their order.
QMap<QString, QString> formFields(const QByteArray& body)
{
    QMap<QString, QString> fields;
    for (const auto& [key, value] : QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded))
        fields.insert(key, value);
    return fields;
}

QByteArray usersPage(const QByteArray& members, const QByteArray& cursor)
{
    return R"({"ok":true,"members":[)" + members + R"(],"response_metadata":{"next_cursor":")" + cursor +
           R"("}})";
}

} // namespace

TEST_F(SlackWebAPITest, AuthTestWithOnlyOkFillsDefaultsAndSendsTokenInHeaderOnly)
{
    slack.script(QStringLiteral("auth.test"), R"({"ok":true})");
    const auto info = authTest(api, &context);
    ASSERT_TRUE(info) << info.error().description().toStdString();
    EXPECT_EQ(*info,
              (SlackWebAPI::AuthInfo{QStringLiteral("(unknown)"), std::nullopt, QString(), QString()}));

    const QList<HttpRequest> sent = slack.requests(QStringLiteral("auth.test"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/api/auth.test");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + kBotToken.toUtf8());
    EXPECT_EQ(sent[0].header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_TRUE(sent[0].body.isEmpty()) << "an empty form sends no body";
    EXPECT_TRUE(slack.http().proxyAttempts().empty());
}

TEST_F(SlackWebAPITest, AuthTestMapsWorkspaceFields)
{
    slack.script(
        QStringLiteral("auth.test"),
        R"({"ok":true,"team":"Acme","team_id":"T1","url":"https://acme.slack.com/","user_id":"UBOT"})");
    const auto info = authTest(api, &context);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info,
              (SlackWebAPI::AuthInfo{QStringLiteral("Acme"), QStringLiteral("T1"),
                                     QStringLiteral("https://acme.slack.com/"), QStringLiteral("UBOT")}));
}

TEST_F(SlackWebAPITest, RefusalsAndBadAnswersFailWithTheirOwnKind)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        SlackFailure::Kind kind;
        QString description; // empty: only the kind is checked
        std::vector<std::pair<QByteArray, QByteArray>> headers = {};
        int requests = 1;
    };
    const QList<Case> cases = {
        {"ok false without error", 200, R"({"ok":false})", SlackFailure::Kind::slack,
         QStringLiteral("Slack API error: unknown")},
        {"ok false with error", 200, R"({"ok":false,"error":"invalid_auth"})", SlackFailure::Kind::slack,
         QStringLiteral("Slack API error: invalid_auth")},
        {"server error with an ok body", 500, R"({"ok":true})", SlackFailure::Kind::slack,
         QStringLiteral("Slack API error: HTTP 500")},
        {"rate limited on every try",
         429,
         R"({"ok":false,"error":"ratelimited"})",
         SlackFailure::Kind::slack,
         QStringLiteral("Slack API error: HTTP 429"),
         {{"Retry-After", "0"}},
         4},
        {"not JSON", 200, "<html>busy</html>", SlackFailure::Kind::decoding, {}},
        {"no ok", 200, R"({"team":"Acme"})", SlackFailure::Kind::decoding, {}},
        {"ok of the wrong type", 200, R"({"ok":"true"})", SlackFailure::Kind::decoding, {}},
        {"optional key of the wrong type", 200, R"({"ok":true,"team":5})", SlackFailure::Kind::decoding, {}},
    };
    for (const Case& c : cases) {
        slack.script(QStringLiteral("auth.test"), {{c.status, c.body, c.headers}});
        const auto info = authTest(api, &context);
        ASSERT_FALSE(info) << c.name;
        EXPECT_EQ(info.error().kind, c.kind) << c.name;
        if (!c.description.isEmpty()) {
            EXPECT_EQ(info.error().description(), c.description) << c.name;
        }
        EXPECT_FALSE(info.error().description().contains(kBotToken)) << c.name;
    }
    qsizetype requests = 0;
    for (const Case& c : cases)
        requests += c.requests;
    EXPECT_EQ(slack.requests(QStringLiteral("auth.test")).size(), requests);
}

TEST_F(SlackWebAPITest, NoServerListeningIsATransportFailureWithoutTheToken)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost)));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const SlackWebAPI nowhere(&session, QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(closedPort)));
    const auto info = authTest(nowhere, &context);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().kind, SlackFailure::Kind::transport);
    EXPECT_FALSE(info.error().description().isEmpty());
    EXPECT_FALSE(info.error().description().contains(kBotToken));
}

TEST_F(SlackWebAPITest, RedirectIsNotFollowedSoTheTokenStaysWithSlack)
{
    LoopbackHttpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    int reached = 0;
    elsewhere.setHandler([&](HttpExchange* exchange) {
        ++reached;
        exchange->respond(200, "application/json", R"({"ok":true})");
    });
    const QByteArray target = elsewhere.baseUrl().toUtf8() + "/api/auth.test";
    slack.script(QStringLiteral("auth.test"), {{307, R"({"ok":true})", {{"Location", target}}}});
    const auto info = authTest(api, &context);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().description(), QStringLiteral("Slack API error: HTTP 307"));
    TestWait::spin(100);
    EXPECT_EQ(reached, 0);
}

TEST_F(SlackWebAPITest, AppLevelTokenCheckIsAConnectionsOpenWithoutBody)
{
    slack.script(QStringLiteral("apps.connections.open"), R"({"ok":true,"url":"wss://example.invalid/x"})");
    Completed<SlackWebAPI::Result<SlackResp::ConnectionsOpenResp>> completed;
    api.call<SlackResp::ConnectionsOpenResp>(QStringLiteral("apps.connections.open"),
                                             QStringLiteral("xapp-1"), {}, &context, completed.sink());
    const auto answer = completed.wait();
    ASSERT_TRUE(answer);
    const QList<HttpRequest> sent = slack.requests(QStringLiteral("apps.connections.open"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer xapp-1");
    EXPECT_TRUE(sent[0].body.isEmpty());
}

TEST_F(SlackWebAPITest, OpenDMSendsTheUserAndReturnsTheChannel)
{
    slack.script(QStringLiteral("conversations.open"), {{200, R"({"ok":true,"channel":{"id":"D042"}})"},
                                                        {200, R"({"ok":true})"},
                                                        {200, R"({"ok":true,"channel":{"name":"x"}})"}});
    const auto channel = openDM(api, &context, QStringLiteral("U12 & co"));
    ASSERT_TRUE(channel);
    EXPECT_EQ(*channel, QStringLiteral("D042"));
    const HttpRequest first = slack.requests(QStringLiteral("conversations.open")).first();
    EXPECT_EQ(first.body, "users=U12%20%26%20co");

    const auto noChannel = openDM(api, &context, QStringLiteral("U12"));
    ASSERT_FALSE(noChannel);
    EXPECT_EQ(noChannel.error().description(),
              QStringLiteral("Slack API error: conversations.open: no channel"));

    const auto channelWithoutId = openDM(api, &context, QStringLiteral("U12"));
    ASSERT_FALSE(channelWithoutId);
    EXPECT_EQ(channelWithoutId.error().kind, SlackFailure::Kind::decoding);
}

TEST_F(SlackWebAPITest, ListUsersDropsBotsAndDeletedAndSortsStablyIgnoringCase)
{
    slack.script(QStringLiteral("users.list"), usersPage(R"(
        {"id":"U1","name":"zed","real_name":"bravo"},
        {"id":"U2","name":"gone","deleted":true},
        {"id":"U3","name":"robot","is_bot":true},
        {"id":"USLACKBOT","name":"slackbot","is_bot":false},
        {"id":"U4","deleted":false,"is_bot":false},
        {"id":"U5","name":"a-name","real_name":""},
        {"id":"U6","name":"first","real_name":"Alpha"},
        {"id":"U7","name":"second","real_name":"alpha"},
        {"id":"U8","name":"charlie","real_name":null})",
                                                         ""));
    const auto users = listUsers(api, &context);
    ASSERT_TRUE(users) << users.error().description().toStdString();
    QStringList ids;
    for (const auto& user : *users)
        ids.append(user.id);
    // "" < Alpha = alpha (received order kept) < bravo < charlie < U4 (no name: its id)
    EXPECT_EQ(ids, (QStringList{"U5", "U6", "U7", "U1", "U8", "U4"}));
    EXPECT_EQ(users->last(),
              (SlackWebAPI::UserInfo{QStringLiteral("U4"), QStringLiteral("U4"), std::nullopt}));
    EXPECT_EQ(users->first().realName, QString());
    EXPECT_EQ(slack.requests(QStringLiteral("users.list")).size(), 1) << "an empty cursor ends the listing";
}

TEST_F(SlackWebAPITest, ListUsersFollowsCursorsForAtMostTwentyPages)
{
    QList<SlackStandIn::Answer> pages;
    for (int i = 0; i < 25; ++i)
        pages.append(
            {200,
             usersPage(
                 QStringLiteral(R"({"id":"U%1","name":"user%1"})").arg(i, 2, 10, QLatin1Char('0')).toUtf8(),
                 "cursor-" + QByteArray::number(i + 1))});
    slack.script(QStringLiteral("users.list"), pages);
    const auto users = listUsers(api, &context);
    ASSERT_TRUE(users);
    EXPECT_EQ(users->size(), 20);
    EXPECT_EQ(users->last().id, QStringLiteral("U19"));

    const QList<HttpRequest> sent = slack.requests(QStringLiteral("users.list"));
    ASSERT_EQ(sent.size(), SlackWebAPI::kMaxUserPages);
    EXPECT_EQ(sent[0].body, "limit=1000");
    EXPECT_EQ(formFields(sent[1].body),
              (QMap<QString, QString>{{QStringLiteral("limit"), QStringLiteral("1000")},
                                      {QStringLiteral("cursor"), QStringLiteral("cursor-1")}}));
    EXPECT_EQ(formFields(sent[19].body).value(QStringLiteral("cursor")), QStringLiteral("cursor-19"));
}

TEST_F(SlackWebAPITest, ListUsersFailsWholeWhenAnyPageFails)
{
    struct Case {
        const char* name;
        QList<SlackStandIn::Answer> pages;
        int requests;
    };
    const QList<Case> cases = {
        {"second page refused",
         {{200, usersPage(R"({"id":"U1","name":"a"})", "next")},
          {200, R"({"ok":false,"error":"ratelimited"})"}},
         2},
        {"member without id", {{200, usersPage(R"({"name":"nobody"})", "")}}, 1},
        {"member not an object", {{200, usersPage(R"("U1")", "")}}, 1},
    };
    for (const Case& c : cases) {
        SlackStandIn fresh;
        fresh.script(QStringLiteral("users.list"), c.pages);
        const SlackWebAPI client(&session, fresh.apiUrl());
        const auto users = listUsers(client, &context);
        EXPECT_FALSE(users) << c.name;
        EXPECT_EQ(fresh.requests(QStringLiteral("users.list")).size(), c.requests) << c.name;
    }
}

TEST_F(SlackWebAPITest, ListUsersWithoutMetadataStopsAfterOnePage)
{
    slack.script(QStringLiteral("users.list"), R"({"ok":true,"members":[{"id":"U1","name":"a"}]})");
    const auto users = listUsers(api, &context);
    ASSERT_TRUE(users);
    EXPECT_EQ(users->size(), 1);
    EXPECT_EQ(slack.requests(QStringLiteral("users.list")).size(), 1);
}

TEST(SlackWebAPIEndpoint, OverrideMustKeepTokensOffTheOpenNetwork)
{
    const QByteArray name = SlackWebAPI::endpointEnvironmentVariable();
    const QByteArray saved = qgetenv(name.constData());
    const QString slack = QStringLiteral("https://slack.com/api/");
    const QList<std::pair<QByteArray, QString>> cases = {
        {"", slack},
        {"https://slack.example/api/", QStringLiteral("https://slack.example/api/")},
        {"http://127.0.0.1:8080/api/", QStringLiteral("http://127.0.0.1:8080/api/")},
        {"http://localhost:8080/api/", QStringLiteral("http://localhost:8080/api/")},
        {"http://slack.example/api/", slack},
        {"ftp://127.0.0.1/api/", slack},
        {"not a url", slack},
    };
    for (const auto& [value, expected] : cases) {
        qputenv(name.constData(), value);
        EXPECT_EQ(SlackWebAPI::defaultEndpoint().toString(), expected) << value.toStdString();
    }
    if (saved.isNull())
        qunsetenv(name.constData());
    else
        qputenv(name.constData(), saved);
}

TEST_F(SlackWebAPITest, ListingWhoseCallerIsGoneAsksForNoFurtherPage)
{
    slack.script(QStringLiteral("users.list"), {{200, usersPage(R"({"id":"U1","name":"a"})", "next")},
                                                {200, usersPage(R"({"id":"U2","name":"b"})", "")}});
    auto caller = std::make_unique<QObject>();
    Completed<UsersResult> result;
    api.listUsers(kBotToken, caller.get(), result.sink());
    caller.reset();
    ASSERT_TRUE(TestWait::until([&] { return slack.requests(QStringLiteral("users.list")).size() == 1; }));
    TestWait::spin(200);
    EXPECT_EQ(slack.requests(QStringLiteral("users.list")).size(), 1);
    EXPECT_FALSE(result.arrived());
}

TEST_F(SlackWebAPITest, RateLimitedPageIsAskedAgainAfterSlacksWait)
{
    slack.script(QStringLiteral("users.list"),
                 {{200, usersPage(R"({"id":"U1","name":"a"})", "next")},
                  {429, R"({"ok":false,"error":"ratelimited"})", {{"Retry-After", "1"}}},
                  {200, usersPage(R"({"id":"U2","name":"b"})", "")}});
    QElapsedTimer waited;
    waited.start();
    const auto users = listUsers(api, &context);
    ASSERT_TRUE(users) << users.error().description().toStdString();
    EXPECT_GE(waited.elapsed(), 1000);
    EXPECT_EQ(users->size(), 2);
    const QList<HttpRequest> requests = slack.requests(QStringLiteral("users.list"));
    ASSERT_EQ(requests.size(), 3);
    // The refused page is asked for again as it was.
    EXPECT_EQ(formFields(requests[1].body), formFields(requests[2].body));
    EXPECT_EQ(formFields(requests[2].body).value(QStringLiteral("cursor")), QStringLiteral("next"));
}

TEST_F(SlackWebAPITest, WaitLongerThanAMinuteIsNotWaitedFor)
{
    slack.script(
        QStringLiteral("auth.test"),
        {{429, R"({"ok":false,"error":"ratelimited"})", {{"Retry-After", "120"}}}, {200, R"({"ok":true})"}});
    const auto info = authTest(api, &context);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().description(), QStringLiteral("Slack API error: HTTP 429"));
    EXPECT_EQ(info.error().retryAfterSeconds, 120);
    EXPECT_EQ(slack.requests(QStringLiteral("auth.test")).size(), 1);
}
