#include "GitProcess.h"

#include "core/process/ChildProcess.h"

#include <core/projects/FolderLanes.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A login profile that waits for input or a network must not hold the lookup for long.
constexpr int kShellTimeoutMs = 5000;
// A capped read ended by the runner gets this long between SIGTERM and SIGKILL.
constexpr int kEndGraceMs = 1000;
// How often a capped read asks whether its result is still wanted.
constexpr int kWantedPollMs = 50;
// git's messages are short; a command that floods standard error keeps only its head.
constexpr qsizetype kMaxErrorBytes = 65536;

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString loginShell()
{
    const QString shell = qEnvironmentVariable("SHELL");
    return shell.isEmpty() ? u"/bin/sh"_s : shell;
}

struct ChildRun {
    std::optional<QString> launchError;
    ChildProcess::Exit exit;
};

// Runs one child to its end on the calling thread, spinning a local event loop so the wrapper's signals and
// time-out work on pool threads too. `prepare` connects to the child before it starts.
ChildRun runChild(const ChildProcess::Setup& setup, const std::optional<QByteArray>& input,
                  const std::function<void(ChildProcess&)>& prepare = {})
{
    ChildRun result;
    {
        ChildProcess child;
        QEventLoop loop;
        bool done = false;
        if (prepare)
            prepare(child);
        QObject::connect(&child, &ChildProcess::finished, [&](quint64, const ChildProcess::Exit& exit) {
            result.exit = exit;
            done = true;
            loop.quit();
        });
        if (const auto started = child.start(setup); !started) {
            result.launchError = started.error();
        } else {
            if (input) {
                child.write(*input);
                child.closeStdin();
            }
            if (!done)
                loop.exec();
        }
    }
    // The wrapper hands its finished QProcess to deleteLater; a pool thread has no loop to run it. The main
    // thread's own loop does, and flushing there could free objects still in use up the stack.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

std::optional<QString> askShell(const QString& tool, const QString& shell)
{
    ChildProcess::Setup setup;
    setup.program = shell;
    setup.arguments = {u"-lc"_s, u"command -v "_s + tool};
    setup.environment = ChildProcess::systemEnvironment();
    setup.workingDirectory = QDir::homePath();
    setup.standardErrorFile = QProcess::nullDevice();
    setup.timeoutMs = kShellTimeoutMs;
    setup.graceMs = 1000;
    setup.ownProcessGroup = true;
    QStringList lines;
    const ChildRun run = runChild(setup, std::nullopt, [&lines](ChildProcess& child) {
        QObject::connect(&child, &ChildProcess::outputLine,
                         [&lines](quint64, const QString& line) { lines << line; });
    });
    if (run.launchError)
        return std::nullopt;
    const QString answer = lines.join(u'\n').trimmed();
    if (answer.isEmpty() || !isExecutableFile(answer))
        return std::nullopt;
    return answer;
}

// Creates one capture file, private to the user; empty when it cannot be made (that stream is dropped).
QString createCaptureFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {};
    return path;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The child of one git command: the configuration prefix for the located git, prompts and optional locks
// off, and a process group of its own so that ending it also ends what it started.
ChildProcess::Setup gitSetup(const QString& git, const QStringList& args, const QString& cwd,
                             std::optional<double> timeoutSeconds)
{
    ChildProcess::Setup setup;
    setup.program = git;
    const std::optional<QString> located = GitProcess::gitURL();
    setup.arguments = located && git == *located ? GitProcess::hardeningFlags() + args : args;
    setup.workingDirectory = cwd;
    QProcessEnvironment environment = ChildProcess::systemEnvironment();
    environment.insert(u"GIT_TERMINAL_PROMPT"_s, u"0"_s);
    environment.insert(u"GIT_OPTIONAL_LOCKS"_s, u"0"_s);
    setup.environment = environment;
    // A timed-out fetch must not leave its transport (upload-pack, a remote helper, ssh) running.
    setup.ownProcessGroup = true;
    if (timeoutSeconds)
        setup.timeoutMs = static_cast<int>(std::clamp(std::ceil(*timeoutSeconds * 1000.0), 0.0, 2.0e9));
    return setup;
}

template <typename Out> struct Execution {
    int code = 0;
    Out out;
    QString err;
};

// The single implementation behind run and runCapped; `readOut` turns the output file (empty path: none was
// made) into the caller's value and is called exactly once.
template <typename Reader>
auto execute(const QString& git, const QStringList& args, const QString& cwd,
             const std::optional<QString>& stdinText, std::optional<double> timeoutSeconds, Reader readOut)
    -> Execution<decltype(readOut(QString()))>
{
    const QString stem =
        QDir::tempPath() + u"/drovik-git-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString outFile = createCaptureFile(stem + u".out"_s);
    const QString errFile = createCaptureFile(stem + u".err"_s);

    ChildProcess::Setup setup = gitSetup(git, args, cwd, timeoutSeconds);
    setup.standardOutputFile = outFile.isEmpty() ? QProcess::nullDevice() : outFile;
    setup.standardErrorFile = errFile.isEmpty() ? QProcess::nullDevice() : errFile;
    setup.stdinIsChannel = stdinText.has_value();

    const ChildRun run = runChild(setup, stdinText ? std::optional(stdinText->toUtf8()) : std::nullopt);
    Execution<decltype(readOut(QString()))> result;
    result.out = readOut(outFile);
    if (run.launchError) {
        result.code = GitProcess::kLaunchFailed;
        result.err = u"spawn 실패: "_s + *run.launchError;
    } else {
        result.code = run.exit.timedOut ? GitProcess::kTimedOut : run.exit.code;
        result.err = errFile.isEmpty() ? QString() : readText(errFile);
    }
    // Only what this run made is removed.
    if (!outFile.isEmpty())
        QFile::remove(outFile);
    if (!errFile.isEmpty())
        QFile::remove(errFile);
    return result;
}

} // namespace

namespace GitProcess {

QString lane(const QString& folder)
{
    return FolderLanes::beside(folder, u"git"_s);
}

QStringList hardeningFlags()
{
    return {u"-c"_s, u"commit.gpgsign=false"_s, u"-c"_s, u"core.fsmonitor=false"_s, u"-c"_s, u"gc.auto=0"_s};
}

std::optional<QString> resolve(const QString& tool, const QStringList& candidates, const QString& shell)
{
    for (const QString& path : candidates) {
        if (isExecutableFile(path))
            return path;
    }
    return askShell(tool, shell);
}

std::optional<QString> gitURL()
{
    static const std::optional<QString> located = resolve(
        u"git"_s, {u"/usr/bin/git"_s, u"/opt/homebrew/bin/git"_s, u"/usr/local/bin/git"_s}, loginShell());
    return located;
}

Result run(const QString& git, const QStringList& args, const QString& cwd,
           const std::optional<QString>& stdinText, std::optional<double> timeoutSeconds)
{
    auto run = execute(git, args, cwd, stdinText, timeoutSeconds,
                       [](const QString& path) { return path.isEmpty() ? QString() : readText(path); });
    return {run.code, run.out, run.err};
}

CappedResult runCapped(const QString& git, const QStringList& args, const QString& cwd, qint64 maxOutputBytes,
                       std::optional<double> timeoutSeconds, const std::function<bool()>& wanted)
{
    const qint64 cap = std::max<qint64>(maxOutputBytes, 0);
    ChildProcess::Setup setup = gitSetup(git, args, cwd, timeoutSeconds);
    // Read from a pipe, not spooled to a file: git waits on the full pipe, so it has written little more
    // than the cap when it is ended.
    setup.outputAsBytes = true;
    setup.graceMs = kEndGraceMs;
    CappedResult result;
    QByteArray err;
    bool abandoned = false;
    const ChildRun run = runChild(setup, std::nullopt, [&](ChildProcess& child) {
        QObject::connect(&child, &ChildProcess::outputBytes, [&](quint64, const QByteArray& bytes) {
            if (result.out.size() < cap)
                result.out += bytes.left(cap - result.out.size());
            result.totalOutBytes += bytes.size();
            if (result.totalOutBytes > cap && !result.stoppedAtCap && !abandoned) {
                result.stoppedAtCap = true;
                child.terminate();
            }
        });
        QObject::connect(&child, &ChildProcess::errorLine, [&err](quint64, const QString& line) {
            if (err.size() < kMaxErrorBytes)
                err += line.toUtf8() + '\n';
        });
        if (!wanted)
            return;
        auto* poll = new QTimer(&child);
        QObject::connect(poll, &QTimer::timeout, [&child, &abandoned, &result, poll, wanted] {
            if (wanted())
                return;
            poll->stop();
            if (!result.stoppedAtCap) {
                abandoned = true;
                child.terminate();
            }
        });
        poll->start(kWantedPollMs);
    });
    result.err = QString::fromUtf8(err);
    if (run.launchError) {
        result.code = GitProcess::kLaunchFailed;
        result.err = u"spawn 실패: "_s + *run.launchError;
    } else if (abandoned) {
        result.code = GitProcess::kAbandoned;
    } else if (run.exit.timedOut) {
        result.code = GitProcess::kTimedOut;
    } else if (result.stoppedAtCap && run.exit.crashed) {
        // Ended by the runner once it had all it was asked for: the read succeeded.
        result.code = 0;
    } else {
        result.code = run.exit.code;
    }
    return result;
}

} // namespace GitProcess
