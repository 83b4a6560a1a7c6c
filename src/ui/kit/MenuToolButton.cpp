#include "MenuToolButton.h"

#include <QStyleOptionToolButton>

void MenuToolButton::initStyleOption(QStyleOptionToolButton* option) const
{
    QToolButton::initStyleOption(option);
    option->features &= ~QStyleOptionToolButton::HasMenu;
}
