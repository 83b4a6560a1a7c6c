#pragma once
// A tool button that opens its menu without the arrow the style adds to such buttons: the label alone says
// it opens a menu. Drawn by the window's own style; a style sheet that hid the arrow would route every
// paint and polish of the button through style sheet rules.

#include <QToolButton>

class MenuToolButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override;
};
