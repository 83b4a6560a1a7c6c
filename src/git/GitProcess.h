#pragma once
// The only place that starts `git`: located once, run with a fixed configuration prefix and environment,
// standard output and error captured in temporary files, optionally capped and timed out. Failures come back
// as exit codes and text, never thrown. Every run blocks its calling thread until git ends, so callers are
// tasks on the thread pool (QtConcurrent), never the main thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace GitProcess {

// Exit codes the runner produces itself.
inline constexpr int kLaunchFailed = -1;
inline constexpr int kTimedOut = 124;

struct Result {
    int code = 0;
    QString out;
    QString err;
    bool operator==(const Result&) const = default;
};

struct CappedResult {
    int code = 0;
    QByteArray out; // at most the cap, from the start of standard output
    qint64 totalOutBytes = 0;
    QString err;
    bool operator==(const CappedResult&) const = default;
};

// The located executable; the first call looks it up (known paths, then the login shell) and every later
// call returns the same answer. Absent when no git was found.
std::optional<QString> gitURL();

// Runs `git` with `args` in `cwd`. The configuration prefix is put in front only when `git` is gitURL().
// Standard output that is not valid UTF-8 is decoded with replacement characters.
Result run(const QString& git, const QStringList& args, const QString& cwd,
           const std::optional<QString>& stdinText = std::nullopt,
           std::optional<double> timeoutSeconds = std::nullopt);

// As run, without input or time-out, keeping at most `maxOutputBytes` of standard output and its full size.
CappedResult runCapped(const QString& git, const QStringList& args, const QString& cwd,
                       qint64 maxOutputBytes);

// The per-invocation configuration that turns off signing, the file-system monitor and automatic gc.
QStringList hardeningFlags();

// The lookup behind gitURL(), for tests: the first candidate that is an executable file, else what
// `shell -lc "command -v <tool>"` answers when that is an executable file.
std::optional<QString> resolve(const QString& tool, const QStringList& candidates, const QString& shell);

} // namespace GitProcess
