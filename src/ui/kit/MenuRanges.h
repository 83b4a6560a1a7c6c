#pragma once
// A long list in a menu: every item added to a menu is looked for among those it holds already, so one menu
// of a very long list costs the square of its length, and it would not fit on the screen either. Past
// `perMenu` items the list is split into submenus of ranges (of ranges, when even those would be too many),
// each named by its first and last item and filled as it opens.

#include <QString>
#include <functional>

class QMenu;

namespace MenuRanges {

inline constexpr qsizetype perMenu = 200;

// The name of item `i` as a range's title shows it (plain: "&" is kept as a character).
using Name = std::function<QString(qsizetype i)>;
// Adds item `i` to `menu`.
using Add = std::function<void(QMenu* menu, qsizetype i)>;

// Adds the items `count` items long to `menu`: all of them when they fit, else their ranges.
void fill(QMenu* menu, qsizetype count, const Name& name, const Add& add);
// The ranges' submenus `menu` holds; rebuilding the menu deletes them.
QList<QMenu*> ranges(const QMenu* menu);

} // namespace MenuRanges
