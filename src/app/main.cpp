// vorn: a desktop window for the `claude` coding agent.

#include "AppIdentity.h"
#include "DrovikApp.h"
#include "InstanceGate.h"
#include "ProcessEnd.h"

#include <core/prefs/KeepAwakeController.h>
#include <core/process/ChildWatchdog.h>
#include <core/process/EventLoopChoice.h>
#include <core/process/StallDetector.h>
#include <core/storage/AppPaths.h>
#include <platform/DBusIdleSleepInhibitor.h>
#include <platform/DisplayLoss.h>
#include <platform/SingleInstance.h>
#include <ui/kit/QtTranslations.h>
#include <ui/markdown/MermaidDiagram.h>

#include <QApplication>
#include <cstdlib>
#include <unistd.h>

namespace {

int run(int argc, char* argv[])
{
    // Before anything of the state is read: one running vorn per state folder, a later start shows it.
    SingleInstance instance(AppPaths::appSupportPath(), InstanceGate::runtimeFolder());
    if (const std::optional<int> status = InstanceGate::enter(instance, argc, argv))
        return *status;
    // While this process has one thread: the watchdog that ends the agents should this process be killed.
    ChildWatchdog::start();

    // Diagram web views need shared GL contexts; Chromium refuses its sandbox when run as root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EventLoopChoice::preferQtEventLoop(argc, argv);
    QApplication app(argc, argv);
    // Listening from here on: a start while this one is still starting is answered once the loop runs.
    instance.listen();
    EventLoopChoice::keepFromChildren();
    AppIdentity::apply();
    QApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
    QtTranslations::installKorean(app);
    // For a user who reports a freeze: VORN_STALL_MS reports every stall of the window longer than that.
    StallDetector::installFromEnvironment();

    MermaidDiagram::installInMarkdownViews();
    KeepAwakeController::shared().setInhibitor(std::make_unique<DBusIdleSleepInhibitor>());

    DrovikApp drovik;
    drovik.answerLaterStarts(instance);
    drovik.launch();
    const int status = QApplication::exec();
    // The X server has gone: taking the windows and their GL contexts down would talk to it. The quit has run
    // (the agents ended, remote threads told, the log written), so the process ends here, as Qt ends it on
    // such a loss.
    if (DisplayLoss::happened()) {
        ProcessEnd::afterQuit(status);
        std::exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    const int status = run(argc, argv);
    // The windows and the application object are gone; what is left are static objects, which a lane job
    // still running must not outlive.
    ProcessEnd::afterQuit(status);
    return status;
}
