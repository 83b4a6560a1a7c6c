#include "ClaudeCLI.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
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
    process.setArguments({u"-lc"_s, u"command -v claude"_s});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return std::nullopt;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString answer = decoder.decode(process.readAllStandardOutput());
    if (decoder.hasError())
        return std::nullopt;
    answer = answer.trimmed();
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

QFuture<std::optional<QString>> executableURLAsync()
{
    static std::once_flag started;
    static QFuture<std::optional<QString>> lookup;
    std::call_once(started, [] {
        lookup = QtConcurrent::run(
            [] { return resolve(candidatePaths(QDir::homePath()), loginShell(), kShellTimeoutMs); });
    });
    return lookup;
}

std::optional<QString> executableURL()
{
    return executableURLAsync().result();
}

} // namespace ClaudeCLI
