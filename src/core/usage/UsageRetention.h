#pragma once
// The time before which usage events are folded: the start of the current UTC hour.

#include <QDateTime>

namespace UsageRetention {
QDateTime cutoff(const QDateTime& now);
}
