#include "ChildProcess.h"

#include "ChildRegistry.h"
#include "ProcessGrace.h"
#include "core/text/LineSplit.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::atomic<quint64> g_nextGeneration{1};

// After the grace, whatever is left of a group gets SIGKILL: a member that ignores SIGTERM outlives its
// leader otherwise. The registry signals it only while it is still that group.
void killGroupLater(qint64 pid, int graceMs)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    ProcessGrace::after(app, pid, graceMs, [pid] { ChildRegistry::signal(pid, SIGKILL); });
}

// Ends a child whose owner has gone: SIGTERM now, SIGKILL after the grace period, then frees the
// QProcess. It hangs off the application object so it is still cleaned up at shutdown.
void reap(QProcess* process, qint64 pid, bool group, int graceMs)
{
    process->disconnect();
    QCoreApplication* app = QCoreApplication::instance();
    if (process->state() == QProcess::NotRunning) {
        ChildRegistry::remove(pid);
        // Under the application object it is freed at exit even if no loop runs again; an owner on a worker
        // thread cannot hand it across threads and frees it with its own deferred deletes.
        process->setParent(app && app->thread() == process->thread() ? app : nullptr);
        process->deleteLater();
        return;
    }
    process->setParent(app);
    QObject::connect(process, &QProcess::finished, process, [process, pid] {
        ChildRegistry::remove(pid);
        process->deleteLater();
    });
    ChildRegistry::releasePipes(pid);
    process->closeWriteChannel();
    ChildRegistry::noteTerminating(pid);
    // Not reaped yet, so the leader is the process's own to signal where the registry holds no group.
    if (!group || !ChildRegistry::signal(pid, SIGTERM))
        process->terminate();
    if (group)
        killGroupLater(pid, graceMs);
    ProcessGrace::after(process, pid, graceMs, [process] { process->kill(); });
    if (!QCoreApplication::instance()) {
        // No event loop will run the timer: finish the job here.
        if (!process->waitForFinished(graceMs)) {
            if (group)
                ChildRegistry::signal(pid, SIGKILL);
            process->kill();
            process->waitForFinished(-1);
        }
        ChildRegistry::remove(pid);
        delete process;
    }
}

} // namespace

ChildProcess::ChildProcess(QObject* parent) : QObject(parent) {}

QString ChildProcess::entersFolderScript()
{
    return QStringLiteral("cd -- \"$1\" 2>/dev/null || exit 2; shift; exec \"$@\"");
}

ChildProcess::~ChildProcess()
{
    if (m_process)
        reap(m_process, m_pid, m_ownGroup && m_pid > 0, m_graceMs);
}

namespace {

std::mutex g_environmentLock;

} // namespace

void ChildProcess::setEnvironmentVariable(const char* name, const std::optional<QByteArray>& value)
{
    const std::lock_guard locked(g_environmentLock);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

QProcessEnvironment ChildProcess::systemEnvironment()
{
    std::unique_lock locked(g_environmentLock);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    locked.unlock();
    // The desktop's activation token is good for one activation of vorn's own window; a program started
    // from here would take the focus with it.
    environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    return environment;
}

std::expected<void, QString> ChildProcess::start(const Setup& setup)
{
    if (m_process)
        return std::unexpected(QStringLiteral("child already started"));
    m_generation = g_nextGeneration.fetch_add(1);
    m_graceMs = setup.graceMs;
    const bool entersLater = setup.entersFolderAfterStart && !setup.workingDirectory.isEmpty();
    // What would keep the program from running is told as a failed start, as when Qt runs it itself.
    if (entersLater && ::access(QFile::encodeName(setup.program).constData(), X_OK) != 0) {
        const int error = errno;
        m_done = true;
        return std::unexpected(QStringLiteral("execve: ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    m_process = new QProcess(this);
    m_process->setProcessEnvironment(setup.environment);
    m_entersLater = entersLater;
    if (entersLater) {
        // Named "sh", a shell reads no start-up files; `exec` keeps the process the program's, pid and group.
        m_process->setProgram(QStringLiteral("/bin/sh"));
        m_process->setArguments(QStringList{QStringLiteral("-c"), entersFolderScript(), QStringLiteral("sh"),
                                            setup.workingDirectory, setup.program} +
                                setup.arguments);
    } else {
        m_process->setProgram(setup.program);
        m_process->setArguments(setup.arguments);
        m_process->setWorkingDirectory(setup.workingDirectory);
    }
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_ownGroup = setup.ownProcessGroup;
    if (m_ownGroup)
        // A session of its own, so no member can reach the terminal vorn was started from (a credential
        // prompt would read it); the child leads its process group too.
        m_process->setChildProcessModifier([] { ::setsid(); });
    if (!setup.stdinIsChannel)
        m_process->setStandardInputFile(QProcess::nullDevice());
    m_outToFile = !setup.standardOutputFile.isEmpty();
    m_errToFile = !setup.standardErrorFile.isEmpty();
    m_outAsBytes = setup.outputAsBytes;
    if (m_outToFile)
        m_process->setStandardOutputFile(setup.standardOutputFile);
    if (m_errToFile)
        m_process->setStandardErrorFile(setup.standardErrorFile);

    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] { drain(false, false); });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] { drain(true, false); });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        onFinished(code, status == QProcess::CrashExit);
    });

    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(-1)) {
        const QString reason = m_process->errorString();
        m_process->disconnect(this);
        delete m_process;
        m_process = nullptr;
        m_done = true;
        return std::unexpected(reason);
    }
    m_pid = m_process->processId();
    ChildRegistry::add(m_pid, m_ownGroup);
    m_stdinOpen = setup.stdinIsChannel;
    if (setup.timeoutMs) {
        m_timeout = new QTimer(this);
        m_timeout->setSingleShot(true);
        connect(m_timeout, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            terminate();
        });
        m_timeout->start(*setup.timeoutMs);
    }
    return {};
}

bool ChildProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 ChildProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool ChildProcess::write(const QByteArray& bytes)
{
    if (!m_stdinOpen || !isRunning())
        return false;
    return m_process->write(bytes) == bytes.size();
}

void ChildProcess::closeStdin()
{
    if (!m_stdinOpen)
        return;
    m_stdinOpen = false;
    ChildRegistry::releasePipes(m_pid);
    if (m_process)
        m_process->closeWriteChannel();
}

void ChildProcess::terminate()
{
    if (!isRunning())
        return;
    closeStdin();
    const qint64 pid = m_process->processId();
    const bool group = m_ownGroup && pid > 0;
    ChildRegistry::noteTerminating(pid);
    // Not reaped yet, so the leader is the process's own to signal where the registry holds no group.
    if (!group || !ChildRegistry::signal(pid, SIGTERM))
        m_process->terminate();
    if (group)
        killGroupLater(pid, m_graceMs);
    QPointer<QProcess> process = m_process;
    ProcessGrace::after(this, pid, m_graceMs, [process] {
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void ChildProcess::drain(bool errorChannel, bool atEnd)
{
    if (errorChannel ? m_errToFile : m_outToFile)
        return;
    if (!errorChannel && m_outAsBytes) {
        const QByteArray bytes = m_process->readAllStandardOutput();
        if (!bytes.isEmpty()) {
            m_printed = true;
            emit outputBytes(m_generation, bytes);
        }
        return;
    }
    QByteArray& buffer = errorChannel ? m_errBuffer : m_outBuffer;
    const qsizetype searchFrom = buffer.size();
    const QByteArray read =
        errorChannel ? m_process->readAllStandardError() : m_process->readAllStandardOutput();
    m_printed = m_printed || !read.isEmpty();
    buffer += read;
    QStringList lines = LineSplit::takeLines(buffer, searchFrom);
    if (atEnd)
        if (const auto rest = LineSplit::takeRest(buffer))
            lines << *rest;
    // A handler may destroy this object; stop delivering once it has.
    QPointer<ChildProcess> self = this;
    const quint64 generation = m_generation;
    for (const QString& line : lines) {
        if (errorChannel)
            emit errorLine(generation, line);
        else
            emit outputLine(generation, line);
        if (!self)
            return;
    }
}

void ChildProcess::onFinished(int code, bool crashed)
{
    ChildRegistry::remove(m_pid);
    if (m_done)
        return;
    QPointer<ChildProcess> self = this;
    drain(false, true);
    if (!self)
        return;
    drain(true, true);
    if (!self)
        return;
    m_done = true;
    m_stdinOpen = false;
    if (m_timeout)
        m_timeout->stop();
    // What the child printed to a file is not known here: only a child read on both channels tells.
    const bool notEntered =
        m_entersLater && !crashed && code == 2 && !m_printed && !m_outToFile && !m_errToFile;
    emit finished(m_generation, Exit{crashed ? -1 : code, crashed, m_timedOut, notEntered});
}
