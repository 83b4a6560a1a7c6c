// vorn: a desktop window for the `claude` coding agent.

#include "AppIdentity.h"
#include "DrovikApp.h"

#include <core/prefs/KeepAwakeController.h>
#include <core/process/EventLoopChoice.h>
#include <core/process/StallDetector.h>
#include <platform/DBusIdleSleepInhibitor.h>
#include <ui/kit/QtTranslations.h>
#include <ui/markdown/MermaidDiagram.h>

#include <QApplication>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // Diagram web views need shared GL contexts; Chromium refuses its sandbox when run as root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EventLoopChoice::preferQtEventLoop(argc, argv);
    QApplication app(argc, argv);
    EventLoopChoice::keepFromChildren();
    AppIdentity::apply();
    QApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
    QtTranslations::installKorean(app);
    // For a user who reports a freeze: VORN_STALL_MS reports every stall of the window longer than that.
    StallDetector::installFromEnvironment();

    MermaidDiagram::installInMarkdownViews();
    KeepAwakeController::shared().setInhibitor(std::make_unique<DBusIdleSleepInhibitor>());

    DrovikApp drovik;
    drovik.launch();
    return QApplication::exec();
}
