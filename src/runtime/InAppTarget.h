#pragma once
// Where a messenger message is delivered: the thread a session is reached under, and that session.

#include <core/messaging/SlackThreadKey.h>

#include <QUuid>

struct InAppTarget {
    SlackThreadKey thread;
    QUuid sessionId;

    bool operator==(const InAppTarget&) const = default;
};
