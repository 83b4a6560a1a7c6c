#include "platform/ExternalOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QThread>
#include <atomic>

namespace ExternalOpen {

namespace {

QtMessageHandler g_previous = nullptr;

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
std::atomic<bool> g_opening = false;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only the opener's own complaint, said on this thread while it runs; everything else goes on as ever.
    if (g_opening && onMainThread() && type == QtWarningMsg &&
        (message.startsWith(QLatin1String("Unable to detect a web browser")) ||
         message.startsWith(QLatin1String("Unable to detect a launcher"))))
        return;
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

bool open(const QUrl& url)
{
    if (!onMainThread() || g_opening)
        return QDesktopServices::openUrl(url);
    g_opening = true;
    g_previous = qInstallMessageHandler(quietHandler);
    const bool opened = QDesktopServices::openUrl(url);
    qInstallMessageHandler(g_previous);
    g_opening = false;
    return opened;
}

} // namespace ExternalOpen
