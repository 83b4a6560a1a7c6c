#pragma once
// One message a messenger adapter hands to the controller; lives only in memory.

#include "core/messaging/SlackThreadKey.h"

#include <QDateTime>
#include <QString>

struct IncomingMessage {
    SlackThreadKey thread;
    QString userId;
    QString text;
    QDateTime receivedAt;
    QString raw;
    bool isDM = false;

    bool operator==(const IncomingMessage&) const = default;
};

size_t qHash(const IncomingMessage& message, size_t seed = 0) noexcept;
