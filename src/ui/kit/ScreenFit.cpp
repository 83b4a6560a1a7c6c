#include "ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

// What a window may take of the free area once the window manager has framed it.
QSize roomIn(const QRect& free)
{
    return {free.width() - ScreenFit::frameAllowance / 3, free.height() - ScreenFit::frameAllowance};
}

QScreen* screenOf(const QWidget& window, QScreen* screen)
{
    if (!screen)
        screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen;
}

// Bounds the sheet it watches when the sheet is about to show: before a dialog places itself over its
// parent, and on the screen it shows on then.
class SheetFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || watched != parent())
            return false;
        auto* sheet = static_cast<QWidget*>(watched);
        const QSize room = ScreenFit::room(*sheet);
        if (room.width() <= 0 || room.height() <= 0)
            return false;
        const QSize maximum = sheet->maximumSize().boundedTo(room);
        sheet->setMinimumSize(sheet->minimumSize().boundedTo(maximum));
        sheet->setMaximumSize(maximum);
        if (sheet->width() > maximum.width() || sheet->height() > maximum.height())
            sheet->resize(sheet->size().boundedTo(maximum));
        return false;
    }
};

} // namespace

namespace ScreenFit {

QSize room(const QWidget& window)
{
    QScreen* screen = screenOf(window, nullptr);
    return screen ? roomIn(screen->availableGeometry()) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void fitSheet(QWidget& sheet)
{
    if (sheet.property("fitsScreen").toBool())
        return;
    sheet.setProperty("fitsScreen", true);
    sheet.installEventFilter(new SheetFit(&sheet));
}

void fitNewWindow(QWidget& window, QScreen* screen)
{
    screen = screenOf(window, screen);
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QSize room(free.width() - panelAllowance, free.height() - panelAllowance);
    if (room.width() <= 0 || room.height() <= 0)
        return;

    const QSize minimum = window.minimumSize().expandedTo(window.minimumSizeHint());
    if (minimum.width() > room.width() || minimum.height() > room.height())
        window.setMinimumSize(minimum.boundedTo(room));
    const QSize fits = roomIn(free);
    const QSize size = window.size().boundedTo(fits).expandedTo(window.minimumSize());
    window.resize(size);
    window.move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, free).topLeft());
}

} // namespace ScreenFit
