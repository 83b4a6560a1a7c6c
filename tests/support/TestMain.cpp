// Test entry point: the application object on the offscreen platform, with the stall detector watching
// its event loop, then every GoogleTest case.

#include <core/process/EventLoopChoice.h>
#include <core/process/StallDetector.h>

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Marks each event delivery, so that only a handler that holds up the loop counts as a stall, not a test
// body that runs between waits.
class TestApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        const StallDetector::EventScope scope(receiver, event);
        return QApplication::notify(receiver, event);
    }
};

constexpr std::chrono::milliseconds kDefaultStallThreshold{1000};

} // namespace

int main(int argc, char** argv)
{
    // Run by hand, without ctest's environment, the recorded input is still found in the source tree.
    if (qEnvironmentVariableIsEmpty("VORN_TEST_DATA"))
        qputenv("VORN_TEST_DATA", VORN_TEST_DATA_DIR);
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
    if (!StallDetector::installFromEnvironment())
        StallDetector::install(kDefaultStallThreshold);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    StallDetector::uninstall();
    return result;
}
