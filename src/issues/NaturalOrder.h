#pragma once
// The order a file browser lists names in: letter case ignored, runs of digits compared by their value
// (X-9 before X-10). Locale-independent so one folder always sorts the same way.

#include <QStringView>

namespace NaturalOrder {

// Negative, zero or positive as a sorts before, with or after b.
int compare(QStringView a, QStringView b);
inline bool less(QStringView a, QStringView b)
{
    return compare(a, b) < 0;
}

} // namespace NaturalOrder
