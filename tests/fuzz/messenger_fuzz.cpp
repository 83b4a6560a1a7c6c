// What Slack and Telegram send: Socket Mode envelopes, Web API answers and Bot API updates. The first
// byte picks the reader; none of them may fail loudly on any body.

#include "FuzzCheck.h"

#include <messenger/slack/SlackEnvelope.h>
#include <messenger/slack/SlackResp.h>
#include <messenger/telegram/TelegramMessage.h>
#include <messenger/telegram/TelegramResponse.h>
#include <messenger/telegram/TelegramUpdate.h>
#include <messenger/telegram/TelegramUser.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 10) {
    case 0:
        (void)SlackEnvelope::decode(body);
        break;
    case 1:
        (void)SlackResp::AuthTestResp::decode(body);
        break;
    case 2:
        (void)SlackResp::ConnectionsOpenResp::decode(body);
        break;
    case 3:
        (void)SlackResp::ConversationsOpenResp::decode(body);
        break;
    case 4:
        (void)SlackResp::UsersListResp::decode(body);
        break;
    case 5:
        (void)SlackResp::OpenResp::decode(body);
        (void)SlackResp::Ok::decode(body);
        (void)SlackResp::R::decode(body);
        break;
    case 6:
        (void)TelegramResponse<QList<TelegramUpdate>>::decode(body);
        break;
    case 7:
        (void)TelegramResponse<TelegramUser>::decode(body);
        break;
    default:
        (void)TelegramResponse<TelegramMessage>::decode(body);
        break;
    }
    return 0;
}
