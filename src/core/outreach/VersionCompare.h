#pragma once
// Numeric comparison of dotted version texts ("1.10" is after "1.9").

#include <QString>

namespace VersionCompare {
// True when `a` is at least `b`; pieces that are no integer count as 0, missing pieces as 0.
bool atLeast(const QString& a, const QString& b);
} // namespace VersionCompare
