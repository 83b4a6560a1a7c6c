#include "AppDelegate.h"

#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/process/ChildRegistry.h>
#include <core/process/ProcessGrace.h>
#include <core/storage/AppPaths.h>
#include <core/storage/StateFileWriter.h>
#include <core/text/AlertMarkup.h>
#include <platform/DisplayLoss.h>
#include <platform/SignalBridge.h>
#include <runtime/Runtime.h>
#include <ui/kit/Dialogs.h>
#include <ui/shell/QuitController.h>
#include <ui/shell/Updater.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString stateFile(const QString& name)
{
    return QDir(AppPaths::appSupportDir()).filePath(name);
}

// Serves the event loop (children's ends, socket closes, timers) until `done` holds or the children have had
// `limit` of time that counts: what `notCounted` says they spent meanwhile is added, up to `atMost` on the
// wall clock.
bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds atMost, qint64 (*notCounted)())
{
    ProcessGrace::Clock grace(notCounted, limit.count(), atMost.count());
    while (!done()) {
        if (grace.leftMs() <= 0)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent)
{
    // The only file calls on the state folder's own place made on this thread, before any window: from
    // here on its paths are plain names.
    AppPaths::prepare();
    m_auditLogger = std::make_unique<AuditLogger>(stateFile(u"audit.log"_s));
    m_runtime = std::make_unique<Runtime>(*m_auditLogger, stateFile(u"projects.json"_s),
                                          stateFile(u"schedules.json"_s), stateFile(u"rate-limits.json"_s),
                                          stateFile(u"accounts.json"_s));
    m_runtime->presentAlert = [](const QString& title, const QString& text, const QStringList& buttons) {
        MessageQuestion question;
        question.title = title;
        question.textFormat = Qt::RichText;
        question.text = AlertMarkup::toHtml(text);
        for (const QString& label : buttons)
            question.buttons.append({label, QMessageBox::AcceptRole});
        return Dialogs::current().ask(nullptr, question);
    };
    m_updater = std::make_unique<Updater>(Preferences::shared());
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setQuit(QuitController* quit)
{
    m_quit = quit;
}

void AppDelegate::applicationDidFinishLaunching()
{
    installSignalHandlers();
    ChildRegistry::endAllAtExit();
    m_runtime->preparePreferences();
    m_runtime->start();
}

void AppDelegate::installSignalHandlers()
{
    // A handler that writes to a pipe, not an ignored disposition: children must not inherit SIG_IGN.
    m_signalSources = new SignalBridge(this);
    connect(m_signalSources, &SignalBridge::terminationRequested, this, [this] {
        // Nobody may be there to answer: edits that cannot be saved are kept without asking.
        if (m_quit)
            m_quit->request(QuitController::Road::signal);
        else
            QCoreApplication::quit();
    });
    m_signalSources->install();

    // The X server went away (it died, or the session that ran it ended): the same quit, with no one to ask,
    // while Qt is kept from ending the process before the quit has run. The status says the end was not
    // asked for.
    m_displayLoss = new DisplayLoss(this);
    connect(m_displayLoss, &DisplayLoss::displayLost, this, [this] {
        std::fprintf(
            stderr, "vorn: %s\n",
            u"X 디스플레이와의 연결이 끊어졌습니다. 진행 중인 작업을 정리하고 종료합니다."_s.toLocal8Bit()
                .constData());
        // Nothing is drawn any more: a window drawn with GL would talk to the server that is gone.
        for (QWidget* window : QApplication::topLevelWidgets())
            window->setUpdatesEnabled(false);
        if (m_quit)
            m_quit->request(QuitController::Road::displayGone);
        else
            QCoreApplication::exit(1);
    });
    m_displayLoss->watch(unattendedQuitAtMost() + displayLossSlack);
}

std::chrono::milliseconds AppDelegate::unattendedQuitAtMost()
{
    return std::chrono::milliseconds(QuitController::unattendedWaitMs()) + quitGraceAtMost + killWaitAtMost +
           std::chrono::milliseconds(StateFileWriter::drainAtMostMs);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // The way the stop button ends a session, for everything at once: each child is asked to end (a CLI
    // then ends the shells it started), the loop keeps serving while they do, and what is still there
    // after the grace is killed. Leaving sooner would kill the CLIs before they end their shells.
    ChildRegistry::holdWhatTheyStarted();
    m_runtime->stop();
    ChildRegistry::terminateAll();
    const auto settled = [this] { return m_runtime->stopSettled() && ChildRegistry::count() == 0; };
    // The time they waited for a processor was not theirs to end in.
    if (!serveUntil(settled, quitGrace, quitGraceAtMost, ChildRegistry::cpuWaitMs)) {
        ChildRegistry::killAll();
        // A killed child runs nothing of its own: while it runs or waits to, the kernel is taking it down on
        // a busy machine. Only time it spends stuck (on a disk that does not answer) counts.
        serveUntil(settled, killWait, killWaitAtMost, ChildRegistry::cpuTimeMs);
    }
    drainStateWrites();
}

void AppDelegate::drainStateWrites()
{
    // vorn's own files are written off the main thread: what was asked lands before the process ends, the
    // loop served meanwhile. A disk that stopped answering is given up on after a while (the files keep
    // their last whole version).
    const bool written = StateFileWriter::drain(-1, StateFileWriter::drainAtMostMs, [] {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    });
    if (written)
        return;
    // The windows are gone: what did not land is said where the quit's other words go.
    const QStringList pending = StateFileWriter::pendingPaths();
    if (pending.isEmpty())
        return;
    std::fprintf(stderr, "vorn: %s\n",
                 (u"디스크가 응답하지 않아 다음 파일의 저장을 마치지 못하고 종료합니다. 각 파일은 마지막으로 "
                  u"저장된 내용 그대로입니다: "_s +
                  pending.join(u", "_s))
                     .toLocal8Bit()
                     .constData());
}

void AppDelegate::applicationDidBecomeActive()
{
    m_runtime->accountService().refreshRateLimitIfStale();
    m_runtime->usageService().sendVersionPingIfNeeded();
}
