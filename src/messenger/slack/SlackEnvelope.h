#pragma once
// One message Slack pushes over the Socket Mode web socket. Every field is optional, but a present key of
// the wrong JSON type fails the whole envelope.

#include "messenger/slack/SlackPayload.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct SlackEnvelope {
    std::optional<QString> envelopeId;
    std::optional<QString> type;
    std::optional<SlackPayload> payload;
    // Why Slack is about to close the connection, on its "disconnect" notice ("refresh_requested",
    // "warning").
    std::optional<QString> reason;

    static std::optional<SlackEnvelope> decode(const QByteArray& json);

    bool operator==(const SlackEnvelope&) const = default;
};
