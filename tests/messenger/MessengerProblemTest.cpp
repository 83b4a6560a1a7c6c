// The services' refusals and the transport's failures as the user reads them: a Korean sentence with what
// to do, the service's own words kept after it.

#include <messenger/MessengerProblem.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The first two rows share a code and so the same advice, whether opening the connection or an API
// call failed; only the words in parentheses differ. A code without advice of its own, such as
// channel_not_found, gets the general sentence about a refused request.
TEST(MessengerProblem, SlackFailuresSayInKoreanWhatToDo)
{
    SlackFailure limited = SlackFailure::fromSlack(SlackError::makeApiError(u"HTTP 429"_s));
    // The number of seconds does not appear in the expected sentence, which only says to try again
    // a little later.
    limited.retryAfterSeconds = 3;
    // The checks after the loop pick rows by index, so a row put in anywhere but at the end shifts
    // them.
    const struct {
        SlackFailure failure;
        QString shown;
    } cases[] = {
        {SlackFailure::fromSlack(SlackError::makeOpenFailed(u"invalid_auth"_s)),
         u"Slack이 토큰을 받아들이지 않았어요. Slack 앱 설정에서 토큰을 다시 복사해 넣거나 새로 발급하세요. "
         u"(apps.connections.open failed: invalid_auth)"_s},
        {SlackFailure::fromSlack(SlackError::makeApiError(u"invalid_auth"_s)),
         u"Slack이 토큰을 받아들이지 않았어요. Slack 앱 설정에서 토큰을 다시 복사해 넣거나 새로 발급하세요. "
         u"(Slack API error: invalid_auth)"_s},
        {SlackFailure::fromSlack(SlackError::makeOpenFailed(u"not_allowed_token_type"_s)),
         u"이 자리에 맞지 않는 종류의 토큰이에요. Bot Token은 xoxb-, App-Level Token은 xapp-로 시작하는 값을 "
         u"넣으세요. (apps.connections.open failed: not_allowed_token_type)"_s},
        {SlackFailure::fromSlack(SlackError::makeApiError(u"missing_scope"_s)),
         u"Slack 앱에 필요한 권한이 없어요. 매니페스트로 앱을 다시 만들거나 권한을 더한 뒤 앱을 다시 "
         u"설치하세요. "
         u"(Slack API error: missing_scope)"_s},
        {limited, u"Slack이 요청이 너무 많다고 해요. 잠시 뒤 다시 시도하세요. (Slack API error: HTTP 429)"_s},
        {SlackFailure::transport(u"Proxy denied connection"_s),
         u"프록시가 Slack 연결을 막았어요. 시스템의 프록시 설정을 확인하거나 프록시 없이 다시 시도하세요. "
         u"(Proxy denied connection)"_s},
        {SlackFailure::transport(u"Connection refused"_s),
         u"Slack에 연결하지 못했어요. 인터넷 연결을 확인한 뒤 다시 시도하세요. (Connection refused)"_s},
        {SlackFailure::fromSlack(SlackError::makeApiError(u"channel_not_found"_s)),
         u"Slack이 요청을 거절했어요. 토큰과 앱 설정을 확인한 뒤 다시 시도하세요. "
         u"(Slack API error: channel_not_found)"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessengerProblem::slack(c.failure), c.shown) << c.failure.description().toStdString();
    // Only refusals of the token itself end the retrying.
    EXPECT_TRUE(cases[0].failure.refusesToken());
    // Row 2 is the token of the wrong type. Trying it again cannot help, so it counts as refused
    // just like invalid_auth.
    EXPECT_TRUE(cases[2].failure.refusesToken());
    // A missing permission (row 3) and a proxy that blocks the connection (row 5) say nothing
    // against the token itself.
    EXPECT_FALSE(cases[3].failure.refusesToken());
    EXPECT_FALSE(cases[5].failure.refusesToken());
}

// Both 401 and 404 count as a refused token: the Bot API carries the token in the request path, so
// a wrong one can come back as "Not Found". A 400 is about the request and leaves the token alone.
TEST(MessengerProblem, TelegramFailuresSayInKoreanWhatToDo)
{
    // makeApiError takes only the text, so the numeric code is set on the failure afterwards.
    auto refusal = [](int code, const QString& text) {
        TelegramFailure failure = TelegramFailure::fromTelegram(TelegramError::makeApiError(text));
        failure.errorCode = code;
        return failure;
    };
    // Here each row carries its own refusesToken answer, so the order of rows does not matter. The
    // row for a missing token expects false, because no token was there to be refused.
    const struct {
        TelegramFailure failure;
        QString shown;
        bool refusesToken;
    } cases[] = {
        {refusal(401, u"Unauthorized"_s),
         u"Telegram이 봇 토큰을 받아들이지 않았어요. @BotFather에서 토큰을 다시 복사해 넣거나 새로 "
         u"발급하세요. "
         u"(Telegram API error: Unauthorized)"_s,
         true},
        {refusal(404, u"Not Found"_s),
         u"Telegram이 봇 토큰을 받아들이지 않았어요. @BotFather에서 토큰을 다시 복사해 넣거나 새로 "
         u"발급하세요. "
         u"(Telegram API error: Not Found)"_s,
         true},
        {TelegramFailure::fromNetwork(QNetworkReply::ProxyConnectionRefusedError,
                                      u"Proxy denied connection"_s),
         u"프록시가 Telegram 연결을 막았어요. 시스템의 프록시 설정을 확인하거나 프록시 없이 다시 시도하세요. "
         u"(Proxy denied connection)"_s,
         false},
        {TelegramFailure::fromNetwork(QNetworkReply::HostNotFoundError, u"Host api.telegram.org not found"_s),
         u"Telegram에 연결하지 못했어요. 인터넷 연결을 확인한 뒤 다시 시도하세요. (Host api.telegram.org not found)"_s,
         false},
        {TelegramFailure::fromTelegram(TelegramError::makeMissingToken()),
         u"Telegram 봇 토큰이 없어요. 연결 마법사나 수동 입력으로 토큰을 넣으세요. "
         u"(Telegram bot token not configured (secrets.env))"_s,
         false},
        {refusal(400, u"Bad Request: chat not found"_s),
         u"Telegram이 요청을 거절했어요. 봇 토큰을 확인한 뒤 다시 시도하세요. "
         u"(Telegram API error: Bad Request: chat not found)"_s,
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessengerProblem::telegram(c.failure), c.shown) << c.failure.description().toStdString();
        // Checked for each row next to the sentence, so the advice shown and the decision to stop
        // retrying cannot drift apart.
        EXPECT_EQ(c.failure.refusesToken(), c.refusesToken) << c.failure.description().toStdString();
    }
}
