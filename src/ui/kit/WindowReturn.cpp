#include "WindowReturn.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

void giveBack(QWidget* opener, const QDialog* dialog)
{
    if (!opener->isVisible() || opener->isMinimized())
        return;
    // A dialog opened after this one asks now.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->window() != opener)
        return;
    // The platform may not yet have said that the closed dialog lost the activation; another shown
    // window of ours that has it is where the user is now.
    if (QWidget* active = QApplication::activeWindow(); active && active != dialog && active->isVisible())
        return;
    opener->raise();
    opener->activateWindow();
}

class Returner : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Hide)
            return false;
        // Found among the windows by address, not asked: the filter sees every object of the application,
        // some of them (the web engine's) not readable as objects while they come and go.
        QDialog* dialog = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (static_cast<QObject*>(window) == watched)
                dialog = qobject_cast<QDialog*>(window);
        if (!dialog || !dialog->isWindow() || dialog->windowModality() == Qt::NonModal ||
            !dialog->parentWidget())
            return false;
        QWidget* opener = dialog->parentWidget()->window();
        if (QWidget* active = QApplication::activeWindow();
            opener == dialog || (active && active != dialog && active != opener))
            return false;
        // A turn later: what the answer asks of the window (a new session, a focused field) is done first,
        // and is in place when the activation brings the focus.
        QTimer::singleShot(0, opener,
                           [opener = QPointer<QWidget>(opener), dialog = QPointer<QDialog>(dialog)] {
                               if (opener)
                                   giveBack(opener, dialog);
                           });
        return false;
    }
};

Returner* returner = nullptr;

} // namespace

namespace WindowReturn {

void install()
{
    if (!returner) {
        returner = new Returner(qApp);
        qApp->installEventFilter(returner);
    }
}

} // namespace WindowReturn
