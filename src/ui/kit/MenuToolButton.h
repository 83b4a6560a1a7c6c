#pragma once
// A tool button that opens its menu without the arrow the style adds to such buttons: the label alone says
// it opens a menu. Drawn by the window's own style; a style sheet that hid the arrow would route every
// paint and polish of the button through style sheet rules. Once its menu closes with the pointer elsewhere
// (on the item chosen), it is drawn as a button the pointer has left: borderless when it rises on hover.

#include <QPoint>
#include <QToolButton>
#include <optional>

class QMenu;

class MenuToolButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

    // The style sizes a menu by its items and lets a section's header text run past the edge: the menu is
    // made wide enough for its visible headers. Called again when a header's text changes.
    static void fitSectionHeaders(QMenu* menu);

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The menu had the pointer while it was open, so the button was never told it left.
    void leaveIfPointerGone();

    // Where the pointer last was over the open menu or a row of it (the item chosen), on the screen.
    std::optional<QPoint> m_menuPointer;
};
