#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace ScreenFit {

void fitNewWindow(QWidget& window, QScreen* screen)
{
    if (!screen)
        screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QSize room(free.width() - panelAllowance, free.height() - panelAllowance);
    if (room.width() <= 0 || room.height() <= 0)
        return;

    const QSize minimum = window.minimumSize().expandedTo(window.minimumSizeHint());
    if (minimum.width() > room.width() || minimum.height() > room.height())
        window.setMinimumSize(minimum.boundedTo(room));
    const QSize fits(free.width() - frameAllowance / 3, free.height() - frameAllowance);
    const QSize size = window.size().boundedTo(fits).expandedTo(window.minimumSize());
    window.resize(size);
    window.move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, free).topLeft());
}

} // namespace ScreenFit
