#pragma once
// One button under a message the bot posts.

#include <QString>

struct TelegramInlineButton {
    QString text;         // the label shown
    QString callbackData; // what Telegram sends back when it is pressed

    bool operator==(const TelegramInlineButton&) const = default;
};
