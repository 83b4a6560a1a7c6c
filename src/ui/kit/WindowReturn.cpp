#include "WindowReturn.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

// Watches each modal dialog that takes the activation, and only its own hiding: an application-wide
// filter would see every widget of a closing window hide.
class Returner : public QObject {
public:
    explicit Returner(QObject* parent) : QObject(parent)
    {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeWindow());
            if (!window || !dialog || dialog->windowHandle() != window ||
                dialog->windowModality() == Qt::NonModal || !dialog->parentWidget())
                return;
            if (dialog->isVisible())
                dialog->installEventFilter(this);
            else
                // Answered before the platform's activation of it came in.
                returnFrom(dialog);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Hide)
            return false;
        watched->removeEventFilter(this);
        if (auto* dialog = qobject_cast<QDialog*>(watched))
            closeCompletions(dialog);
        // Closed while another application has the keyboard (by code, not by the user): that application
        // keeps the activation.
        if (auto* dialog = qobject_cast<QDialog*>(watched);
            dialog && QGuiApplication::focusWindow() &&
            QGuiApplication::applicationState() == Qt::ApplicationActive)
            returnFrom(dialog);
        return false;
    }

private:
    // The completions of a field of the dialog, still open as it goes (a path typed and answered with
    // Return), hold the keyboard: the activation the window system then gives back to the window passes
    // Qt by, and the window would take no keys until activated again.
    static void closeCompletions(const QDialog* dialog)
    {
        for (const QCompleter* completer : dialog->findChildren<QCompleter*>())
            if (QAbstractItemView* popup = completer->popup(); popup && popup->isVisible())
                popup->hide();
    }

    static void returnFrom(QDialog* dialog)
    {
        QWidget* opener = dialog->parentWidget()->window();
        if (QWidget* active = QApplication::activeWindow();
            opener == dialog || (active && active != dialog && active != opener))
            return;
        // A turn later: what the answer asks of the window (a new session, a focused field) is done first,
        // and is in place when the activation brings the focus.
        QTimer::singleShot(0, opener,
                           [opener = QPointer<QWidget>(opener), dialog = QPointer<QDialog>(dialog)] {
                               if (opener)
                                   giveBack(opener, dialog);
                           });
    }
};

Returner* returner = nullptr;

} // namespace

namespace WindowReturn {

void install()
{
    if (!returner)
        returner = new Returner(qApp);
}

} // namespace WindowReturn
