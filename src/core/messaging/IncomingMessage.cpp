/*
 * Hashes a message over the same fields its equality compares, so equal messages get equal hashes.
 */
#include "core/messaging/IncomingMessage.h"

#include <QHashFunctions>

size_t qHash(const IncomingMessage& message, size_t seed) noexcept
{
    // The time goes in as UTC milliseconds because QDateTime equality compares the instant, not
    // the time zone.
    return qHashMulti(seed, message.thread.channelId, message.thread.threadTs,
                      message.thread.platform.rawValue(), message.userId, message.text,
                      message.receivedAt.toMSecsSinceEpoch(), message.raw, message.isDM);
}
