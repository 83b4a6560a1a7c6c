#include "messenger/MessengerProblem.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString withOriginal(const QString& sentence, const QString& original)
{
    return original.isEmpty() ? sentence : sentence + u" ("_s + original + u')';
}

// Qt names every proxy failure with the word.
bool isProxyText(const QString& text)
{
    return text.contains(u"proxy"_s, Qt::CaseInsensitive);
}

QString networkSentence(const QString& service, const QString& text)
{
    if (isProxyText(text))
        return u"프록시가 %1 연결을 막았어요. 시스템의 프록시 설정을 확인하거나 프록시 없이 다시 시도하세요."_s
            .arg(service);
    return u"%1에 연결하지 못했어요. 인터넷 연결을 확인한 뒤 다시 시도하세요."_s.arg(service);
}

} // namespace

namespace MessengerProblem {

QString slack(const SlackFailure& failure, const QString& token)
{
    const QString original = failure.description();
    if (failure.kind == SlackFailure::Kind::transport)
        return withOriginal(networkSentence(u"Slack"_s, failure.text), original);
    if (failure.kind == SlackFailure::Kind::decoding)
        return withOriginal(u"Slack의 응답을 읽지 못했어요. 잠시 뒤 다시 시도하세요."_s, original);
    if (failure.slack.kind == SlackError::missingToken)
        return withOriginal(u"Slack 토큰이 없어요. 연결 마법사나 수동 입력으로 토큰을 넣으세요."_s, original);
    const QString code = failure.slack.payload;
    if (code == u"not_allowed_token_type"_s)
        return withOriginal(
            u"이 자리에 맞지 않는 종류의 토큰이에요. Bot Token은 xoxb-, App-Level Token은 xapp-로 시작하는 값을 넣으세요."_s,
            original);
    if (failure.refusesToken())
        return withOriginal(
            u"Slack이 %1을 받아들이지 않았어요. Slack 앱 설정에서 토큰을 다시 복사해 넣거나 새로 발급하세요."_s
                .arg(token.isEmpty() ? u"토큰"_s : token),
            original);
    if (code == u"missing_scope"_s)
        return withOriginal(
            u"Slack 앱에 필요한 권한이 없어요. 매니페스트로 앱을 다시 만들거나 권한을 더한 뒤 앱을 다시 설치하세요."_s,
            original);
    if (code == u"ratelimited"_s || failure.retryAfterSeconds || code == u"HTTP 429"_s)
        return withOriginal(u"Slack이 요청이 너무 많다고 해요. 잠시 뒤 다시 시도하세요."_s, original);
    if (code.startsWith(u"HTTP 5"_s))
        return withOriginal(u"Slack 서버가 지금 응답하지 못해요. 잠시 뒤 다시 시도하세요."_s, original);
    return withOriginal(u"Slack이 요청을 거절했어요. 토큰과 앱 설정을 확인한 뒤 다시 시도하세요."_s,
                        original);
}

QString telegram(const TelegramFailure& failure)
{
    const QString original = failure.description();
    if (!failure.telegram)
        return withOriginal(networkSentence(u"Telegram"_s, failure.networkText), original);
    if (failure.telegram->value == TelegramError::missingToken)
        return withOriginal(u"Telegram 봇 토큰이 없어요. 연결 마법사나 수동 입력으로 토큰을 넣으세요."_s,
                            original);
    if (failure.refusesToken())
        return withOriginal(
            u"Telegram이 봇 토큰을 받아들이지 않았어요. @BotFather에서 토큰을 다시 복사해 넣거나 새로 발급하세요."_s,
            original);
    if (failure.errorCode == 409)
        return withOriginal(
            u"같은 봇을 다른 곳에서 쓰고 있어요. 이 토큰을 쓰는 다른 프로그램을 끄거나 봇의 웹훅을 지운 뒤 다시 시도하세요."_s,
            original);
    if (failure.retryAfterSeconds || failure.errorCode == 429)
        return withOriginal(u"Telegram이 요청이 너무 많다고 해요. 잠시 뒤 다시 시도하세요."_s, original);
    // An answer that is not Telegram's (a proxy's or a gateway's page) names no refusal of its own.
    if (failure.telegram->payload.startsWith(u"HTTP 5"_s))
        return withOriginal(u"Telegram 서버가 지금 응답하지 못해요. 잠시 뒤 다시 시도하세요."_s, original);
    if (failure.telegram->payload.startsWith(u"HTTP "_s))
        return withOriginal(networkSentence(u"Telegram"_s, failure.telegram->payload), original);
    return withOriginal(u"Telegram이 요청을 거절했어요. 봇 토큰을 확인한 뒤 다시 시도하세요."_s, original);
}

} // namespace MessengerProblem
