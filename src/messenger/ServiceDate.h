#pragma once
// The service's own clock as its HTTP answer tells it (the "Date" header, whole seconds). What a service
// stamps on a message is compared with this, never with this machine's clock, which may be off by minutes.

#include <QByteArray>
#include <QDateTime>
#include <optional>

namespace ServiceDate {

// The instant an HTTP "Date" value names (IMF-fixdate, as RFC 9110 has servers send); none for anything
// else.
std::optional<QDateTime> parse(const QByteArray& header);

// A service stamp (seconds since 1970, with its fraction in microseconds) taken before the connection began,
// which the service's answer dated `connectedAt` (whole seconds) marks. A message of the very second of that
// answer counts as sent after it.
inline bool before(qint64 stampMicros, const QDateTime& connectedAt)
{
    return stampMicros < connectedAt.toSecsSinceEpoch() * 1000000;
}

} // namespace ServiceDate
