#pragma once
// The errors of the Telegram side, shown and logged through description().

#include <QString>

struct TelegramError {
    enum Case { apiError, missingToken };

    Case value = apiError;
    // The text of `apiError`; empty for `missingToken`.
    QString payload;

    static TelegramError makeApiError(const QString& text) { return {apiError, text}; }
    static TelegramError makeMissingToken() { return {missingToken, {}}; }

    QString description() const;

    bool operator==(const TelegramError&) const = default;
};
