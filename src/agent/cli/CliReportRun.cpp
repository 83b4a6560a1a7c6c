#include "CliReportRun.h"

#include <core/process/ChildProcess.h>
#include <core/process/Clock.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QTimer>

namespace {

// Runs still going when the application ends go before it does: the future of each is then cancelled
// while the application, the context its waiters continue on, is still there (Qt 6.4 asserts once it is
// gone), and none is left behind unfinished.
void endRunsWithTheApplication()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        qDeleteAll(app->findChildren<CliReportRun*>(Qt::FindDirectChildrenOnly));
}

void endRunsBeforeTheApplication(QCoreApplication* app)
{
    static QPointer<QCoreApplication> registeredFor;
    if (registeredFor == app)
        return;
    registeredFor = app;
    qAddPostRoutine(endRunsWithTheApplication);
}

} // namespace

CliReportRun::CliReportRun(QObject* parent) : QObject(parent) {}

CliReportRun::~CliReportRun() = default;

QFuture<CliReportRun::Result> CliReportRun::start(const Request& request)
{
    // Owned by the application so that a run still going at exit ends its child.
    endRunsBeforeTheApplication(QCoreApplication::instance());
    auto* run = new CliReportRun(QCoreApplication::instance());
    run->m_promise = std::make_unique<QPromise<Result>>();
    QFuture<Result> future = run->m_promise->future();
    run->m_promise->start();
    run->begin(request);
    return future;
}

void CliReportRun::begin(const Request& request)
{
    if (!request.executable || request.executable->isEmpty()) {
        complete(std::unexpected(Failure::notInstalled));
        return;
    }
    ChildProcess::Setup setup;
    setup.program = *request.executable;
    setup.arguments = request.arguments;
    for (auto it = request.environment.begin(); it != request.environment.end(); ++it)
        setup.environment.insert(it.key(), it.value());
    setup.workingDirectory = request.workingDirectory;
    // A project folder that answers slowly holds up the report, not the window that asked for it.
    setup.entersFolderAfterStart = true;
    setup.stdinIsChannel = false; // the null device, never the application's own input
    // Ending the run signals the CLI's whole group: what it started (the project's MCP servers) ends with
    // it rather than running on orphaned.
    setup.ownProcessGroup = true;

    m_child = new ChildProcess(this);
    connect(m_child, &ChildProcess::outputLine, this, [this](quint64, const QString& line) {
        m_output += line;
        m_output += u'\n';
        m_printed = true;
    });
    connect(m_child, &ChildProcess::finished, this, [this](quint64, const ChildProcess::Exit& exit) {
        const bool clean = !exit.crashed && exit.code == 0;
        if (!clean && !m_printed)
            complete(std::unexpected(m_watchdogFired ? Failure::timedOut : Failure::failed));
        else
            complete(m_output);
    });
    if (!m_child->start(setup)) {
        complete(std::unexpected(Failure::launch));
        return;
    }
    m_startedAt = Clock::bootMillis();
    m_watchdog = new QTimer(this);
    connect(m_watchdog, &QTimer::timeout, this, &CliReportRun::checkWatchdog);
    m_watchdog->start(kWatchdogPollMs);
}

void CliReportRun::checkWatchdog()
{
    if (m_watchdogFired || Clock::bootMillis() - m_startedAt < kWatchdogMs)
        return;
    m_watchdogFired = true;
    m_watchdog->stop();
    m_child->terminate();
}

void CliReportRun::complete(const Result& result)
{
    if (!m_promise)
        return;
    if (m_watchdog)
        m_watchdog->stop();
    m_promise->addResult(result);
    m_promise->finish();
    m_promise.reset();
    deleteLater();
}
