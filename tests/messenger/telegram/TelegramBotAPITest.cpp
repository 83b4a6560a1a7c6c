#include <messenger/FormEncoding.h>
#include <messenger/telegram/TelegramBotAPI.h>
#include <messenger/telegram/TelegramOnboarding.h>
#include <messenger/telegram/TelegramUpdate.h>
#include <messenger/telegram/TelegramUser.h>

#include "QtPrinters.h"
#include "support/FakeTelegramServer.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

const QString token = QStringLiteral("123456:AAH-secret_token");

template <typename Result>
std::expected<Result, TelegramFailure>
callAndWait(const TelegramBotAPI& api, const QString& botToken, const QString& method,
            const QMap<QString, QString>& form = {}, std::optional<double> timeout = std::nullopt)
{
    QObject context;
    std::optional<std::expected<Result, TelegramFailure>> outcome;
    api.call<Result>(botToken, method, form, timeout, &context,
                     [&](std::expected<Result, TelegramFailure> result) { outcome = std::move(result); });
    EXPECT_TRUE(TestWait::until([&] { return outcome.has_value(); }));
    if (!outcome)
        return std::unexpected(TelegramFailure::fromNetwork(QNetworkReply::UnknownNetworkError, "no answer"));
    return *outcome;
}

} // namespace

TEST(TelegramBotAPI, blankTokenFailsWithoutARequest)
{
    FakeTelegramServer server;
    const TelegramBotAPI api(server.network(), server.endpoint());
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t ")}) {
        const auto result = callAndWait<TelegramUser>(api, blank, QStringLiteral("getMe"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().telegram, TelegramError::makeMissingToken());
        EXPECT_EQ(result.error().description(), "Telegram bot token not configured (secrets.env)");
    }
    EXPECT_EQ(server.callCount(), 0);
}

TEST(TelegramBotAPI, getMeTrimsTheTokenAndSendsNoBody)
{
    FakeTelegramServer server;
    const TelegramBotAPI api(server.network(), server.endpoint());
    const auto result = callAndWait<TelegramUser>(api, QStringLiteral("  ") + token + QStringLiteral("\n"),
                                                  QStringLiteral("getMe"));
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(*result,
              (TelegramUser{7001, true, QStringLiteral("vorn bot"), QStringLiteral("vorn_test_bot")}));

    const auto calls = server.calls(QStringLiteral("getMe"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].request.method, "POST");
    EXPECT_EQ(calls[0].request.path(), QStringLiteral("/bot") + token + QStringLiteral("/getMe"));
    EXPECT_EQ(calls[0].request.header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_TRUE(calls[0].request.body.isEmpty());
}

TEST(TelegramBotAPI, aSlashInTheTokenCannotReachAnotherMethod)
{
    FakeTelegramServer server;
    const TelegramBotAPI api(server.network(), server.endpoint());
    (void)callAndWait<TelegramUser>(api, QStringLiteral("1:x/../../bot2:y/sendMessage?"),
                                    QStringLiteral("getMe"));
    const auto calls = server.calls(QStringLiteral("getMe"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(server.callCount(), 1);
    EXPECT_EQ(calls[0].token, "1:x%2F..%2F..%2Fbot2:y%2FsendMessage%3F");
}

TEST(TelegramBotAPI, sendMessageKeepsKoreanLettersAndEncodesTheRest)
{
    FakeTelegramServer server;
    const TelegramBotAPI api(server.network(), server.endpoint());
    const QString text = QStringLiteral("안녕 하세요 & a=b+c 😀");
    const auto sent =
        callAndWait<TelegramMessage>(api, token, QStringLiteral("sendMessage"),
                                     {{QStringLiteral("chat_id"), "42"}, {QStringLiteral("text"), text}});
    ASSERT_TRUE(sent) << sent.error().description().toStdString();
    EXPECT_EQ(sent->messageId, 1000);

    const auto calls = server.calls(QStringLiteral("sendMessage"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].request.body.contains(
        QStringLiteral("text=안녕%20하세요%20%26%20a%3Db%2Bc%20%F0%9F%98%80").toUtf8()))
        << calls[0].request.body.toStdString();
    EXPECT_EQ(calls[0].form.value(QStringLiteral("text")), text);
    EXPECT_EQ(calls[0].form.value(QStringLiteral("chat_id")), "42");
}

TEST(TelegramBotAPI, formEncodingPassesLettersMarksAndNumbersOfAnyScript)
{
    const struct {
        QString text;
        QByteArray encoded;
    } cases[] = {
        {QStringLiteral("a b"), "a%20b"},
        {QStringLiteral("-._~"), "-._~"},
        {QStringLiteral("x&y=z+"), "x%26y%3Dz%2B"},
        {QStringLiteral("한글123"), QStringLiteral("한글123").toUtf8()},
        {QStringLiteral("e\u0301"), QStringLiteral("e\u0301").toUtf8()}, // a combining mark stays
        {QStringLiteral("٣²"), QStringLiteral("٣²").toUtf8()},           // numbers of other kinds stay
        {QStringLiteral("[\"a\"]"), "%5B%22a%22%5D"},
        {QStringLiteral("\n"), "%0A"},
        {QString(QChar(0xD800)), "%EF%BF%BD"}, // a lone surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormEncoding::percentEncoded(c.text), c.encoded) << c.text.toStdString();
}

TEST(TelegramBotAPI, failedAnswersBecomeApiErrorsWhateverTheStatus)
{
    const QByteArray page = "<html>\n<head><title>502 Bad Gateway</title></head>\n<body>" +
                            QByteArray(300, 'x') + "</body></html>";
    QByteArray pageSnippet = page.left(180);
    pageSnippet.replace('\n', ' ');
    const QByteArray cutKorean = "{\"ok\":" + QByteArray(172, ' ') + "\"한"; // byte 180 inside "한"

    const struct {
        const char* name;
        int status;
        QByteArray body;
        QString description;
    } cases[] = {
        {"refused token", 401, R"({"ok":false,"error_code":401,"description":"Unauthorized"})",
         "Telegram API error: Unauthorized"},
        {"ok without result", 200, R"({"ok":true})", "Telegram API error: unknown"},
        {"ok false without description", 400, R"({"ok":false})", "Telegram API error: unknown"},
        {"html error page", 502, page,
         "Telegram API error: HTTP 502 (unparseable): " + QString::fromUtf8(pageSnippet)},
        {"snippet cut inside a character", 200, cutKorean,
         "Telegram API error: HTTP 200 (unparseable): <binary>"},
        {"ok of the wrong type", 200, R"({"ok":"true","result":{"id":1}})",
         R"(Telegram API error: HTTP 200 (unparseable): {"ok":"true","result":{"id":1}})"},
        {"result of the wrong type", 200, R"({"ok":true,"result":[]})",
         R"(Telegram API error: HTTP 200 (unparseable): {"ok":true,"result":[]})"},
        {"user without id", 200, R"({"ok":true,"result":{"first_name":"x"}})",
         R"(Telegram API error: HTTP 200 (unparseable): {"ok":true,"result":{"first_name":"x"}})"},
    };
    FakeTelegramServer server;
    const TelegramBotAPI api(server.network(), server.endpoint());
    for (const auto& c : cases) {
        server.answerNext(QStringLiteral("getMe"), c.status, c.body);
        const auto result = callAndWait<TelegramUser>(api, token, QStringLiteral("getMe"));
        ASSERT_FALSE(result) << c.name;
        ASSERT_TRUE(result.error().telegram) << c.name;
        EXPECT_EQ(result.error().telegram->value, TelegramError::apiError) << c.name;
        EXPECT_EQ(result.error().description(), c.description) << c.name;
    }
}

TEST(TelegramBotAPI, anAnswerThatIsNotHttpShowsAQuestionMarkForItsStatus)
{
    const TelegramBotAPI::Answer notHttp{std::nullopt, std::nullopt, "garbage\nafter"};
    const auto result = TelegramBotAPI::decode<TelegramUser>(notHttp);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(), "Telegram API error: HTTP ? (unparseable): garbage after");
}

TEST(TelegramBotAPI, updatesDecodeFromSnakeCaseAndOneBadUpdateFailsTheBatch)
{
    FakeTelegramServer server;
    const TelegramBotAPI api(server.network(), server.endpoint());
    const QJsonObject message{
        {"message_id", 9},
        {"from",
         QJsonObject{{"id", 42}, {"is_bot", false}, {"first_name", "민수"}, {"username", QJsonValue::Null}}},
        {"chat", QJsonObject{{"id", -1001234567890LL}, {"type", "supergroup"}}},
        {"date", 1700000001},
        {"text", "hi"},
        {"reply_to_message",
         QJsonObject{{"message_id", 5}, {"text", "ignored"}, {"chat", "not even an object"}}},
        {"entities", QJsonArray{}}, // unknown keys are ignored
    };
    const QJsonArray updates{
        QJsonObject{{"update_id", 100}, {"message", message}},
        QJsonObject{{"update_id", 101}, {"edited_message", message}},
        QJsonObject{{"update_id", 102},
                    {"callback_query", QJsonObject{{"id", "q1"}, {"data", "yes"}, {"message", message}}}},
    };
    server.answerNext(QStringLiteral("getUpdates"), 200, FakeTelegramServer::okBody(updates));
    const auto result = callAndWait<QList<TelegramUpdate>>(api, token, QStringLiteral("getUpdates"));
    ASSERT_TRUE(result) << result.error().description().toStdString();
    ASSERT_EQ(result->size(), 3);

    const TelegramMessage expected{9,
                                   TelegramUser{42, false, QStringLiteral("민수"), std::nullopt},
                                   TelegramChat{-1001234567890LL, QStringLiteral("supergroup")},
                                   1700000001,
                                   QStringLiteral("hi"),
                                   TelegramMessage::ReplyRef{5}};
    EXPECT_EQ((*result)[0], (TelegramUpdate{100, expected, std::nullopt}));
    EXPECT_EQ((*result)[1], (TelegramUpdate{101, std::nullopt, std::nullopt}));
    EXPECT_EQ((*result)[2],
              (TelegramUpdate{102, std::nullopt,
                              TelegramCallbackQuery{"q1", std::nullopt, QStringLiteral("yes"), expected}}));

    // A chat without "type" spoils the whole answer.
    QJsonObject typeless = message;
    typeless["chat"] = QJsonObject{{"id", 42}};
    const QJsonArray spoiled{QJsonObject{{"update_id", 103}, {"message", message}},
                             QJsonObject{{"update_id", 104}, {"message", typeless}}};
    server.answerNext(QStringLiteral("getUpdates"), 200, FakeTelegramServer::okBody(spoiled));
    const auto failed = callAndWait<QList<TelegramUpdate>>(api, token, QStringLiteral("getUpdates"));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().description().startsWith("Telegram API error: HTTP 200 (unparseable): "));
}

TEST(TelegramBotAPI, transportFailuresComeUnchangedAndWithoutTheToken)
{
    // A closed port: the connection is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    FakeTelegramServer server;
    const TelegramBotAPI refused(server.network(),
                                 QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
    const auto noConnection = callAndWait<TelegramUser>(refused, token, QStringLiteral("getMe"));
    ASSERT_FALSE(noConnection);
    EXPECT_FALSE(noConnection.error().telegram);
    EXPECT_EQ(noConnection.error().network, QNetworkReply::ConnectionRefusedError);

    // A poll that Telegram holds longer than the request's own time-out.
    const TelegramBotAPI api(server.network(), server.endpoint());
    const auto timedOut =
        callAndWait<QList<TelegramUpdate>>(api, token, QStringLiteral("getUpdates"), {}, 0.2);
    ASSERT_FALSE(timedOut);
    EXPECT_FALSE(timedOut.error().telegram);
    // Said as the time-out it is, not as Qt's "Operation canceled" in the user's language.
    EXPECT_EQ(timedOut.error().network, QNetworkReply::TimeoutError);
    EXPECT_EQ(timedOut.error().description(), QStringLiteral("Telegram did not answer within 0.2 seconds"));

    for (const auto& failure : {noConnection.error(), timedOut.error()}) {
        EXPECT_FALSE(failure.description().isEmpty());
        EXPECT_FALSE(failure.description().contains(QStringLiteral("secret_token")))
            << failure.description().toStdString();
    }
}

TEST(TelegramBotAPI, endpointFromTheEnvironmentMustKeepTheTokenOffTheOpenWire)
{
    const struct {
        const char* value;
        const char* endpoint;
    } cases[] = {
        {"", "https://api.telegram.org"},
        {"http://127.0.0.1:8081", "http://127.0.0.1:8081"},
        {"http://localhost:9", "http://localhost:9"},
        {"https://bot-api.example.net/prefix", "https://bot-api.example.net/prefix"},
        {"http://bot-api.example.net", "https://api.telegram.org"},
        {"ftp://127.0.0.1", "https://api.telegram.org"},
        {"not a url", "https://api.telegram.org"},
        {"https://user:pw@bot-api.example.net", "https://api.telegram.org"},
    };
    for (const auto& c : cases) {
        qputenv(TelegramBotAPI::endpointEnvironmentVariable(), c.value);
        EXPECT_EQ(TelegramBotAPI::configuredEndpoint(), QUrl(QString::fromUtf8(c.endpoint))) << c.value;
    }
    qunsetenv(TelegramBotAPI::endpointEnvironmentVariable());
}

TEST(TelegramBotAPI, fixedTexts)
{
    EXPECT_EQ(TelegramBotAPI::allowedUpdatesJSON().size(), 28);
    EXPECT_EQ(QJsonDocument::fromJson(TelegramBotAPI::allowedUpdatesJSON().toUtf8()).array(),
              (QJsonArray{"message", "callback_query"}));
    EXPECT_EQ(TelegramOnboarding::botFatherURL(), QUrl(QStringLiteral("https://t.me/BotFather")));
    EXPECT_EQ(TelegramError::makeApiError("x").description(), "Telegram API error: x");
}

TEST(TelegramBotAPI, anErrorPageQuotingTheAddressDoesNotRevealTheToken)
{
    FakeTelegramServer server;
    const TelegramBotAPI api(server.network(), server.endpoint());
    const QByteArray quoted = "<html>The requested URL https://api.telegram.org/bot" + token.toUtf8() +
                              "/getMe (bot123456%3AAAH-secret_token) could not be retrieved</html>";
    // The snippet's 180 bytes end inside the quoted token.
    const QByteArray cut = QByteArray(166, '.') + "/bot" + token.toUtf8() + "/getMe";
    for (const QByteArray& page : {quoted, cut}) {
        server.answerNext(QStringLiteral("getMe"), 502, page);
        const auto result = callAndWait<TelegramUser>(api, token, QStringLiteral("getMe"));
        ASSERT_FALSE(result);
        const QString description = result.error().description();
        EXPECT_TRUE(description.startsWith("Telegram API error: HTTP 502 (unparseable): "))
            << description.toStdString();
        EXPECT_TRUE(description.contains("<token>")) << description.toStdString();
        EXPECT_FALSE(description.contains("AAH")) << description.toStdString();
        EXPECT_FALSE(description.contains("secret")) << description.toStdString();
    }
}
