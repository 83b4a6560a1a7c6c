#pragma once
// A failed Slack or Telegram request as the user reads it: a Korean sentence that says what went wrong and
// what to do, with the service's own words after it in parentheses for whoever has to look further.

#include "messenger/slack/SlackFailure.h"
#include "messenger/telegram/TelegramFailure.h"

#include <QString>

namespace MessengerProblem {

// `token` names the token the failure is about ("Bot Token", "App-Level Token") when it is known.
QString slack(const SlackFailure& failure, const QString& token = {});
QString telegram(const TelegramFailure& failure);

} // namespace MessengerProblem
