#pragma once
// How a Bot API call can fail: with a Telegram error, or with the transport's own error (no connection,
// time-out, cancellation) as the network layer reported it, the bot token taken out of its text.

#include "messenger/telegram/TelegramError.h"

#include <QNetworkReply>
#include <QString>
#include <optional>

struct TelegramFailure {
    // Set for Telegram errors; absent for transport failures.
    std::optional<TelegramError> telegram;
    QNetworkReply::NetworkError network = QNetworkReply::NoError;
    QString networkText;
    // Telegram's flood control: the seconds to wait before the same request may be made again.
    std::optional<qint64> retryAfterSeconds;
    // Telegram's "error_code" of a refusal (401 for a token it does not know).
    std::optional<int> errorCode;

    static TelegramFailure fromTelegram(TelegramError error) { return {std::move(error), {}, {}, {}, {}}; }
    static TelegramFailure fromNetwork(QNetworkReply::NetworkError code, QString text)
    {
        return {std::nullopt, code, std::move(text), std::nullopt, std::nullopt};
    }

    // The Telegram error's description, or the transport's text.
    QString description() const;
    // Telegram refused the bot token itself (unknown or malformed): polling again cannot help.
    bool refusesToken() const { return telegram && errorCode && (*errorCode == 401 || *errorCode == 404); }

    bool operator==(const TelegramFailure&) const = default;
};
