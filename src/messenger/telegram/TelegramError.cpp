/*
 * Builds the text for an error case; only `apiError` adds its payload, after a fixed prefix.
 */
#include "messenger/telegram/TelegramError.h"

QString TelegramError::description() const
{
    switch (value) {
    case apiError:
        return QStringLiteral("Telegram API error: ") + payload;
    case missingToken:
        return QStringLiteral("Telegram bot token not configured (secrets.env)");
    }
    return {};
}
