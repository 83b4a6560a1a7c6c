#include "messenger/telegram/TelegramOnboarding.h"

namespace TelegramOnboarding {

const QUrl& botFatherURL()
{
    static const QUrl url(QStringLiteral("https://t.me/BotFather"));
    return url;
}

} // namespace TelegramOnboarding
