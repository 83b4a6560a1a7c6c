/*
 * Finds the `claude` executable once per run and serves the answer to blocking and asynchronous
 * callers alike. The lookup is started on Qt's thread pool and tries the install paths first, then
 * a login shell. publish() stores the result and completes the promises queued by
 * executableURLAsync(), whose later calls get a ready future. executableURL() blocks on the task
 * itself.
 */
#include "ClaudeCLI.h"

#include <core/process/ChildProcess.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// A profile that waits for input or a network must not hold the lookup for long.
constexpr int kShellTimeoutMs = 5000;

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

std::optional<QString> askShell(const QString& shell, int timeoutMs)
{
    QProcess process;
    process.setProgram(shell);
    // A login shell reads the user's profile, so a PATH set there takes part in the search.
    process.setArguments({u"-lc"_s, u"command -v claude"_s});
    process.setProcessEnvironment(ChildProcess::systemEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return std::nullopt;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Reaps the killed shell before the QProcess is destroyed.
        process.waitForFinished();
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString answer = decoder.decode(process.readAllStandardOutput());
    if (decoder.hasError())
        return std::nullopt;
    answer = answer.trimmed();
    // The shell may print an alias, a function name or a profile's own greeting; text that names
    // no executable file counts as not found.
    if (answer.isEmpty() || !isExecutableFile(answer))
        return std::nullopt;
    return QFileInfo(answer).absoluteFilePath();
}

} // namespace

namespace ClaudeCLI {

QString displayName()
{
    return u"Claude"_s;
}

std::optional<QUrl> docsURL()
{
    const QUrl url(u"https://docs.anthropic.com/en/docs/claude-code/setup"_s, QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

QStringList candidatePaths(const QString& home)
{
    return {
        home + u"/.local/bin/claude"_s,    u"/opt/homebrew/bin/claude"_s,
        u"/usr/local/bin/claude"_s,        u"/usr/bin/claude"_s,
        home + u"/.claude/local/claude"_s, home + u"/.npm-global/bin/claude"_s,
    };
}

std::optional<QString> resolve(const QStringList& candidates, const QString& shell, int timeoutMs)
{
    for (const QString& path : candidates) {
        if (isExecutableFile(path))
            return path;
    }
    return askShell(shell, timeoutMs);
}

namespace {

// The one lookup of the run and the callers waiting for it. Each caller gets a future of its own: a QFuture
// runs only the last continuation attached to it, so a shared one would leave earlier callers waiting.
struct SharedLookup {
    std::mutex lock;
    // The outer optional is empty until the lookup ends, the inner one when nothing was found, so
    // a failed search is remembered too.
    std::optional<std::optional<QString>> result;
    QList<std::shared_ptr<QPromise<std::optional<QString>>>> waiting;
};

SharedLookup& shared()
{
    static SharedLookup lookup;
    return lookup;
}

void publish(const std::optional<QString>& path)
{
    SharedLookup& lookup = shared();
    QList<std::shared_ptr<QPromise<std::optional<QString>>>> waiting;
    {
        std::lock_guard guard(lookup.lock);
        // Storing the result and taking the list under one lock means a caller is either in that
        // list or sees the result; no promise is left waiting.
        lookup.result = path;
        waiting.swap(lookup.waiting);
    }
    // Outside the lock: a continuation without a context runs right here and may ask again.
    for (const auto& promise : std::as_const(waiting)) {
        promise->addResult(path);
        promise->finish();
    }
}

QFuture<std::optional<QString>> lookupTask()
{
    static std::once_flag started;
    static QFuture<std::optional<QString>> task;
    std::call_once(started, [] {
        task = QtConcurrent::run([] {
            const std::optional<QString> path =
                resolve(candidatePaths(QDir::homePath()), loginShell(), kShellTimeoutMs);
            publish(path);
            return path;
        });
    });
    return task;
}

} // namespace

QFuture<std::optional<QString>> executableURLAsync()
{
    SharedLookup& lookup = shared();
    std::lock_guard guard(lookup.lock);
    if (lookup.result)
        return QtFuture::makeReadyFuture(*lookup.result);
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    lookup.waiting.append(promise);
    // The lock is still held here, so publish() cannot run its locked part until this caller's
    // promise is in the list.
    lookupTask();
    return promise->future();
}

std::optional<QString> executableURL()
{
    return lookupTask().result();
}

} // namespace ClaudeCLI
