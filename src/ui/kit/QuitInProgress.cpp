#include "QuitInProgress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

bool g_quitting = false;

class QuitWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Quit && watched == qApp) {
            g_quitting = true;
            QTimer::singleShot(0, this, [] { g_quitting = false; });
        }
        return false;
    }
};

} // namespace

namespace QuitInProgress {

void watch()
{
    static QPointer<QuitWatch> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (installed || !app)
        return;
    installed = new QuitWatch(app);
    app->installEventFilter(installed);
}

bool now()
{
    return g_quitting;
}

} // namespace QuitInProgress
