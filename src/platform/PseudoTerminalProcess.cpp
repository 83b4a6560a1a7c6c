#include "PseudoTerminalProcess.h"

#include <core/process/ChildProcess.h>
#include <core/process/ChildRegistry.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

constexpr int kOrphanGraceMs = 3000;

// Reaps the child once it has ended, and says so. The registry is told first, while the ended child still
// holds its id: what it left running in its group is then held by the registry beyond doubt.
bool reapIfEnded(pid_t pid, int* status)
{
    siginfo_t info{};
    const int seen = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (seen == 0 && info.si_pid == 0)
        return false;
    ChildRegistry::remove(pid);
    if (seen == 0)
        ::waitpid(pid, status, 0);
    else if (status)
        *status = -1;
    return true;
}

// To the child's group through the registry; where the registry does not list it (it could not hold the
// child when it started), straight to the group the child leads. Only while the child is not reaped: until
// then its id, and so its group's, is its own.
void signalUnreaped(pid_t pid, int signalNumber)
{
    if (!ChildRegistry::signal(pid, signalNumber))
        ::kill(-pid, signalNumber);
}

// A child whose owner went first: it was asked to end; it is reaped when it does, and its group killed
// if it is still there after the grace period.
void reapOrphan(pid_t pid)
{
    if (reapIfEnded(pid, nullptr))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        QDeadlineTimer grace(kOrphanGraceMs);
        while (!reapIfEnded(pid, nullptr)) {
            if (grace.hasExpired()) {
                signalUnreaped(pid, SIGKILL);
                grace = QDeadlineTimer(QDeadlineTimer::Forever);
            }
            ::usleep(20'000);
        }
        return;
    }
    auto* poll = new QTimer(app);
    poll->setInterval(50);
    const QDeadlineTimer grace(kOrphanGraceMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pid, grace] {
        if (reapIfEnded(pid, nullptr))
            poll->deleteLater();
        else if (grace.hasExpired())
            signalUnreaped(pid, SIGKILL);
    });
    poll->start();
}

} // namespace

PseudoTerminalProcess::PseudoTerminalProcess(QObject* parent) : QObject(parent) {}

PseudoTerminalProcess::~PseudoTerminalProcess()
{
    if (m_pid > 0) {
        terminate();
        reapOrphan(m_pid);
    }
    closeMaster();
}

std::expected<void, PseudoTerminalProcess::Failure> PseudoTerminalProcess::start(const Setup& setup)
{
    if (m_pid > 0)
        return std::unexpected(Failure{Failure::launch, EBUSY, errorText(EBUSY)});
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = setup.rows;
    size.ws_col = setup.columns;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        const int error = errno;
        return std::unexpected(Failure{Failure::terminal, error, errorText(error)});
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);

    // Everything the child needs is built before the fork: it may only call async-signal-safe functions.
    const QByteArray program = setup.program.toLocal8Bit();
    // A folder on a mount that does not answer would hold the child in chdir, and this thread with it while
    // it waits for the exec: the child enters the folder once it runs, through `sh`, which then becomes the
    // program (same process, session and terminal). What would keep the program from running is still told
    // as a failed start.
    const bool entersLater = !setup.workingDirectory.isEmpty();
    if (entersLater && ::access(program.constData(), X_OK) != 0) {
        const int error = errno;
        ::close(master);
        ::close(slave);
        return std::unexpected(Failure{Failure::launch, error, errorText(error)});
    }
    const QByteArray executed = entersLater ? QByteArrayLiteral("/bin/sh") : program;
    std::vector<QByteArray> argStore{executed};
    if (entersLater)
        // Named "sh", a shell reads no start-up files; a folder it cannot enter ends it silently with exit
        // code 2.
        argStore.insert(argStore.end(),
                        {QByteArrayLiteral("-c"), ChildProcess::entersFolderScript().toLocal8Bit(),
                         QByteArrayLiteral("sh"), setup.workingDirectory.toLocal8Bit(), program});
    for (const QString& argument : setup.arguments)
        argStore.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> envStore;
    for (auto it = setup.environment.cbegin(); it != setup.environment.cend(); ++it)
        envStore.push_back((it.key() + u'=' + it.value()).toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(master);
        ::close(slave);
        return std::unexpected(Failure{Failure::launch, error, errorText(error)});
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(master);
        ::close(slave);
        ::close(report[0]);
        ::close(report[1]);
        return std::unexpected(Failure{Failure::launch, error, errorText(error)});
    }
    if (pid == 0) {
        ::close(report[0]);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        if (slave > 2)
            ::close(slave);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(executed.constData(), argv.data(), envp.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(slave);
    ::close(report[1]);
    int childError = 0;
    ssize_t got;
    do
        got = ::read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof childError) {
        ::waitpid(pid, nullptr, 0);
        ::close(master);
        return std::unexpected(Failure{Failure::launch, childError, errorText(childError)});
    }

    m_pid = pid;
    // A session leader, so also the leader of its own process group.
    ChildRegistry::add(pid, true);
    m_master = master;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PseudoTerminalProcess::readMaster);
    m_exitPoll = new QTimer(this);
    m_exitPoll->setInterval(100);
    connect(m_exitPoll, &QTimer::timeout, this, &PseudoTerminalProcess::pollExit);
    m_exitPoll->start();
    return {};
}

void PseudoTerminalProcess::terminate()
{
    if (m_pid <= 0)
        return;
    // The whole group: what the CLI started on its terminal ends with it.
    ChildRegistry::noteTerminating(m_pid);
    signalUnreaped(m_pid, SIGTERM);
}

void PseudoTerminalProcess::readMaster()
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got > 0) {
            emit output(QByteArray(buffer, got));
            if (m_master < 0)
                return;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // End of file, or EIO once the child side has no process left.
        closeMaster();
        return;
    }
}

void PseudoTerminalProcess::closeMaster()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void PseudoTerminalProcess::pollExit()
{
    if (m_pid <= 0)
        return;
    int status = 0;
    if (!reapIfEnded(m_pid, &status))
        return;
    m_pid = -1;
    m_exitPoll->stop();
    // What is still buffered on the terminal arrives before the end.
    if (m_master >= 0)
        readMaster();
    closeMaster();
    const int code = status < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    emit finished(code);
}
