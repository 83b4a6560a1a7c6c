#pragma once
// How many columns of a monospaced grid (a terminal, a padded table) a text takes.

#include <QStringView>

namespace CellWidth {

// 2 for a wide East Asian scalar, 1 for any other.
int of(char32_t scalar);
int of(QStringView text);

} // namespace CellWidth
