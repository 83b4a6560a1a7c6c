#pragma once
// Slack's own refusals, shared by the Web API client and the Socket Mode adapter.

#include <QString>

struct SlackError {
    enum Case { openFailed, apiError, missingToken };

    Case kind = apiError;
    QString payload; // empty for missingToken

    static SlackError makeOpenFailed(const QString& error) { return {openFailed, error}; }
    static SlackError makeApiError(const QString& error) { return {apiError, error}; }
    static SlackError makeMissingToken() { return {missingToken, {}}; }

    QString description() const;

    bool operator==(const SlackError&) const = default;
};
