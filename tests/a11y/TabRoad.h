#pragma once
// The stops of a window's Tab road as a screen reader hears them: at each stop, what the bridge says
// holds the focus (the focused control, and the item or cell within it that holds it), and any other node
// around it that also says it holds the focus.

#include "AtspiReader.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

struct TabStop {
    QString widgetClass;
    QString heard;      // "role 'name'" of the focused control
    bool named = false; // the control has a name
    // The item or cell within the control that holds the focus ("role 'name'"), when there is one.
    QString item;
    bool itemNamed = true;
    // Nodes above or below the control that say they hold the focus too.
    QStringList alsoFocused;
    QString toString() const;
};

namespace TabRoad {

// Presses Tab from the window's focus until the focus comes back to where it started (at most `most`
// stops), reading each stop over the bus.
QList<TabStop> walk(const AtspiReader& reader, QWidget* window, int most = 60);
// The stop where the focus is now.
TabStop here(const AtspiReader& reader);

} // namespace TabRoad
