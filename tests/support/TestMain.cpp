// Test entry point: the application object on the offscreen platform, with the stall detector watching
// its event loop, then every GoogleTest case.

#include "TestApplication.h"

#include <core/process/ChildWatchdog.h>
#include <core/process/EventLoopChoice.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

int main(int argc, char** argv)
{
    // As the application does, while this process has one thread: for the tests of what the watchdog holds.
    if (qEnvironmentVariableIsSet("VORN_TEST_WATCHDOG"))
        ChildWatchdog::start();
    // Run by hand, without ctest's environment, the recorded input is still found in the source tree.
    if (qEnvironmentVariableIsEmpty("VORN_TEST_DATA"))
        qputenv("VORN_TEST_DATA", VORN_TEST_DATA_DIR);
    // vorn's own file chooser of this build, which the application looks for beside its executable, and the
    // library a test preloads into it to make it meet a folder that stopped answering.
    if (qEnvironmentVariableIsEmpty("VORN_FILE_CHOOSER"))
        qputenv("VORN_FILE_CHOOSER", VORN_CHOOSER_PROGRAM);
    if (qEnvironmentVariableIsEmpty("VORN_TEST_HANG_PRELOAD"))
        qputenv("VORN_TEST_HANG_PRELOAD", VORN_HANG_PRELOAD);
    // A desktop's 1080p screen unless the run gives the offscreen platform one of its own
    // ("offscreen:configfile=…"); the platform's own screen is 800 × 800, narrower than some windows.
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen:")) {
        const QByteArray screen = qgetenv("VORN_TEST_DATA") + "/screens/1920x1080.json";
        qputenv("QT_QPA_PLATFORM", QFileInfo::exists(QString::fromLocal8Bit(screen))
                                       ? "offscreen:configfile=" + screen
                                       : QByteArray("offscreen"));
    }
    QStandardPaths::setTestModeEnabled(false);
    // Web views (diagrams) need shared GL contexts, and Chromium will not start its sandbox as root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The tests run on the loop the application runs on.
    EventLoopChoice::preferQtEventLoop(argc, argv);
    TestApplication app(argc, argv);
    EventLoopChoice::keepFromChildren();
    return runAllTestsWatched(argc, argv);
}
