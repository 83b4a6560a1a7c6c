/*
 * Reads the keyboard focus as the accessibility tree reports it and condenses it into `TabStop`
 * records. `here` describes the focused widget, then gathers other nodes that claim the focus,
 * below it through `focusedBelow` and above it up to the window. `walk` records a stop, presses
 * Tab and repeats. Both go by the application's current focus widget, so the window under test
 * must hold the focus first.
 */
#include "TabRoad.h"

#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// The focused node and everything below it that says it holds the focus, outermost first.
QList<AtspiNode> focusedBelow(const AtspiReader& reader, const AtspiNode& node, int depth = 0)
{
    QList<AtspiNode> found;
    if (depth > 6)
        return found;
    // The search goes down only through children that claim the focus, so a focused node under an
    // unfocused parent is not found.
    for (const AtspiNode& child : reader.children(node))
        if (reader.has(child, AtspiReader::State::focused)) {
            found.append(child);
            found += focusedBelow(reader, child, depth + 1);
        }
    return found;
}

} // namespace

QString TabStop::toString() const
{
    QString text = widgetClass + u": "_s + heard;
    if (!item.isEmpty())
        text += u" › "_s + item;
    if (!alsoFocused.isEmpty())
        text += u" (also focused: "_s + alsoFocused.join(u", "_s) + u")"_s;
    return text;
}

namespace TabRoad {

TabStop here(const AtspiReader& reader)
{
    TabStop stop;
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return stop;
    stop.widgetClass = QString::fromLatin1(focus->metaObject()->className());
    const AtspiNode node = reader.nodeOf(focus);
    stop.heard = reader.describe(node);
    stop.named = !reader.name(node).trimmed().isEmpty();
    const QList<AtspiNode> below = focusedBelow(reader, node);
    // A list or table holds the focus in its current item; anything else that says so is a stray.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focus);
    // A control may name itself as its focus child, which is no item. An item without a QObject of
    // its own gives null here and still counts.
    const bool holdsItems = face && face->focusChild() && face->focusChild()->object() != focus;
    for (int i = 0; i < below.size(); ++i) {
        // With `below` = {cell, editor}, the cell becomes `item` and the editor goes to
        // `alsoFocused`.
        if (i == 0 && holdsItems) {
            stop.item = reader.describe(below[i]);
            stop.itemNamed = !reader.name(below[i]).trimmed().isEmpty();
        } else {
            stop.alsoFocused.append(reader.describe(below[i]));
        }
    }
    QWidget* window = focus->window();
    const AtspiNode top = reader.nodeOf(window);
    AtspiNode up = reader.parent(node);
    // The climb ends before the window itself, so the window's own state is not reported.
    for (int level = 0; level < 40 && !up.isNull() && up != top; ++level, up = reader.parent(up))
        if (reader.has(up, AtspiReader::State::focused))
            stop.alsoFocused.append(reader.describe(up));
    return stop;
}

QList<TabStop> walk(const AtspiReader& reader, QWidget* window, int most)
{
    QList<TabStop> stops;
    QWidget* first = QApplication::focusWidget();
    if (!first || first->window() != window)
        return stops;
    for (int i = 0; i < most; ++i) {
        stops.append(here(reader));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        TestWait::spin(5);
        // The start is not read twice: a road of three controls gives three stops.
        if (QApplication::focusWidget() == first || !QApplication::focusWidget())
            break;
    }
    return stops;
}

} // namespace TabRoad
