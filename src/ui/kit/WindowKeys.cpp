#include "WindowKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Qt offers Escape to the shortcuts of the window under a popup before the popup, and a drop-down's open
// list, which closes on it, does not claim it: the settings window's Escape closed the window with the list.
class PopupsTakeEscape : public QObject {
public:
    static void ensure()
    {
        static QPointer<PopupsTakeEscape> filter;
        if (!filter)
            filter = new PopupsTakeEscape;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType() ||
            !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return false;
        // Judged by the asked widget's window, not by the open popup: with a screen reader's bridge, which
        // hands keys back later, the list is asked again after it has closed on this very key.
        if (static_cast<QWidget*>(watched)->window()->windowType() == Qt::Popup)
            event->accept();
        return false;
    }

private:
    PopupsTakeEscape() : QObject(qApp) { qApp->installEventFilter(this); }
};

} // namespace

namespace WindowKeys {

void installPopupEscape()
{
    PopupsTakeEscape::ensure();
}

QString openMainText()
{
    return u"Vorn 열기"_s;
}

QKeySequence openMainShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_O);
}

Installed install(QWidget& window, bool escapeCloses, std::function<void()> openMain)
{
    Installed installed;
    QWidget* target = &window;
    installed.close = new QAction(u"창 닫기"_s, target);
    QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    if (escapeCloses)
        closeKeys.append(QKeySequence(Qt::Key_Escape));
    installed.close->setShortcuts(closeKeys);
    installed.close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(installed.close, &QAction::triggered, target, &QWidget::close);
    target->addAction(installed.close);

    installed.openMain = new QAction(openMainText(), target);
    installed.openMain->setShortcut(openMainShortcut());
    installed.openMain->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(installed.openMain, &QAction::triggered, target, [openMain = std::move(openMain)] {
        if (openMain)
            openMain();
    });
    target->addAction(installed.openMain);

    // Where no control of the window has a menu of its own, a right click (or the menu key) offers it.
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    QAction* entry = installed.openMain;
    QObject::connect(target, &QWidget::customContextMenuRequested, target, [target, entry](const QPoint& at) {
        auto* menu = new QMenu(target);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(entry);
        menu->popup(target->mapToGlobal(at));
    });
    return installed;
}

bool pressFocusedButton(QWidget& window, QKeyEvent* event)
{
    const bool plainReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                             (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (!plainReturn || !button || !button->isEnabled() || !window.isAncestorOf(button))
        return false;
    if (!event->isAutoRepeat())
        button->click();
    event->accept();
    return true;
}

} // namespace WindowKeys
