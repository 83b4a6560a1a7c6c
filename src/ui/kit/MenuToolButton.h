#pragma once
// A tool button that opens its menu without the arrow the style adds to such buttons: the label alone says
// it opens a menu. Drawn by the window's own style; a style sheet that hid the arrow would route every
// paint and polish of the button through style sheet rules.

#include <QToolButton>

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
};
