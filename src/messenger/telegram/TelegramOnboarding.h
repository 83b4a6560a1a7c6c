#pragma once
// Where a new user makes a bot: Telegram's bot-creation bot.

#include <QUrl>

namespace TelegramOnboarding {

// https://t.me/BotFather
const QUrl& botFatherURL();

} // namespace TelegramOnboarding
