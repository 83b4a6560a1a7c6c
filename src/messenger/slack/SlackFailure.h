#pragma once
// Why a Slack request failed: Slack refused it, or the transport or the decoding of the answer failed,
// in which case the platform's own text is kept unchanged.

#include "messenger/slack/SlackError.h"

#include <QString>
#include <optional>

struct SlackFailure {
    enum class Kind { slack, transport, decoding };

    Kind kind = Kind::slack;
    SlackError slack; // meaningful for Kind::slack
    QString text;     // the platform's text for Kind::transport and Kind::decoding
    // Set when Slack refused with HTTP 429: the seconds its Retry-After asked to wait (a second when absent).
    std::optional<qint64> retryAfterSeconds;

    static SlackFailure fromSlack(const SlackError& error) { return {Kind::slack, error, {}, {}}; }
    static SlackFailure transport(const QString& text) { return {Kind::transport, {}, text, {}}; }
    static SlackFailure decoding(const QString& text) { return {Kind::decoding, {}, text, {}}; }

    // The SlackError's description, else the platform's text.
    QString description() const;
    // Slack refused the token itself (wrong, revoked, of the wrong kind): asking again cannot help.
    bool refusesToken() const;

    bool operator==(const SlackFailure&) const = default;
};
