#pragma once
// One press of a button under a bot message in a private chat.

#include <QString>

struct TelegramCallback {
    QString chatId;     // decimal
    QString fromUserId; // decimal
    QString data;
    QString callbackQueryId;

    bool operator==(const TelegramCallback&) const = default;
};
