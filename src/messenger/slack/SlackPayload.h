#pragma once
// The payload of a Socket Mode envelope: the event it carries, if any.

#include "messenger/slack/SlackEvent.h"

#include <optional>

struct SlackPayload {
    std::optional<SlackEvent> event;

    bool operator==(const SlackPayload&) const = default;
};
