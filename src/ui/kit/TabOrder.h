#pragma once
// The Tab order of a part of a window made (or remade) after what follows it on screen: a widget made later
// is otherwise reached last, wherever it stands.

class QWidget;

namespace TabOrder {

// Puts the Tab stops inside `part`, in the order they were made, right after `after`.
void placeAfter(QWidget* after, QWidget* part);

} // namespace TabOrder
