#pragma once
// Builds and owns the process's long-lived objects (the audit log, the one controller, the updater), starts
// the controller when launching has finished and stops it when the application quits, serving the event
// loop while the children end; SIGTERM, SIGINT and SIGHUP, and the X server going away, are handed to the
// application's one quit, which ends in that same path. The application keeps running when its last window
// closes where a tray icon can bring it back.

#include <core/process/ProcessGrace.h>

#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>

class AuditLogger;
class DisplayLoss;
class QuitController;
class Runtime;
class SignalBridge;
class Updater;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // At quit: how long children may take to end after SIGTERM, and then to be reaped after SIGKILL. Each is
    // time the children could use: what a busy machine keeps them waiting for a processor is added (slow is
    // not dead), and to the kill's wait also what they spend on one being taken down, up to the most a quit
    // waits for them at all.
    static constexpr std::chrono::milliseconds quitGrace{3000};
    static constexpr std::chrono::milliseconds killWait{1000};
    static constexpr std::chrono::milliseconds quitGraceAtMost{ProcessGrace::atMostMs};
    static constexpr std::chrono::milliseconds killWaitAtMost{ProcessGrace::atMostMs};
    // Once the X server has gone, beyond the quit's own steps: for the posts to remote threads and the
    // objects' ends.
    static constexpr std::chrono::milliseconds displayLossSlack{6000};
    // The most a quit nobody answers takes from its request: the saves on their way, the children's grace
    // and their kill, and the writes of vorn's own files. The one bound of the end; the display's watchdog
    // gives it that and its slack.
    static std::chrono::milliseconds unattendedQuitAtMost();

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    Runtime& runtime() const { return *m_runtime; }
    Updater& updater() const { return *m_updater; }
    // The quit the signals and the display's loss are handed to; set before launching finishes.
    void setQuit(QuitController* quit);

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Waits, serving the event loop, for the writes of vorn's own files to land; bounded. The quit's last
    // step.
    static void drainStateWrites();
    void applicationDidBecomeActive();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

private:
    void installSignalHandlers();

    // Declared before the controller, which logs to it until its own end.
    std::unique_ptr<AuditLogger> m_auditLogger;
    std::unique_ptr<Runtime> m_runtime;
    std::unique_ptr<Updater> m_updater;
    SignalBridge* m_signalSources = nullptr;
    DisplayLoss* m_displayLoss = nullptr;
    QPointer<QuitController> m_quit;
    bool m_terminated = false;
};
