#pragma once
// The event inside a Socket Mode envelope, as far as vorn reads it; every field may be absent.

#include <QString>
#include <optional>

struct SlackEvent {
    std::optional<QString> type;
    std::optional<QString> user;
    std::optional<QString> channel;
    std::optional<QString> channelType;
    std::optional<QString> text;
    std::optional<QString> ts;
    std::optional<QString> threadTs;
    std::optional<QString> botId;
    std::optional<QString> subtype;

    bool operator==(const SlackEvent&) const = default;
};
