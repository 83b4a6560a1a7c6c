#pragma once
// The only place that starts `git`: located once, run with a fixed configuration prefix and environment,
// standard output and error captured in temporary files (a capped read takes its output from a pipe and
// stops at the cap), optionally timed out. Failures come back as exit codes and text, never thrown. Every
// run blocks its calling thread until git ends, so callers are jobs on a lane beside the folder's (lane()),
// never the main thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace GitProcess {

// Exit codes the runner produces itself.
inline constexpr int kLaunchFailed = -1;
inline constexpr int kTimedOut = 124;
// A capped read whose caller stopped wanting it: git was ended and the output is partial.
inline constexpr int kAbandoned = -2;

struct Result {
    int code = 0;
    QString out;
    QString err;
    bool operator==(const Result&) const = default;
};

struct CappedResult {
    int code = 0;
    QByteArray out; // at most the cap, from the start of standard output
    // The bytes git wrote; when it was stopped at the cap, only a lower bound of what it would have written.
    qint64 totalOutBytes = 0;
    QString err;
    // git passed the cap and the runner ended it; `code` is then 0 unless git had ended by itself.
    bool stoppedAtCap = false;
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

// As run, without input, keeping at most `maxOutputBytes` of standard output: git is ended as soon as it
// writes more, and nothing is spooled to a file. While it runs, `wanted` (when given) is asked now and
// then; once it answers false git is ended and the code is kAbandoned.
CappedResult runCapped(const QString& git, const QStringList& args, const QString& cwd, qint64 maxOutputBytes,
                       std::optional<double> timeoutSeconds = std::nullopt,
                       const std::function<bool()>& wanted = {});

// The lane git's reads of the repository at `folder` wait on, beside the folder's own (FolderLanes): git is a
// child, and the calls into the folder do not queue behind it.
QString lane(const QString& folder);

// The per-invocation configuration that turns off signing, the file-system monitor and automatic gc.
QStringList hardeningFlags();

// The lookup behind gitURL(), for tests: the first candidate that is an executable file, else what
// `shell -lc "command -v <tool>"` answers when that is an executable file.
std::optional<QString> resolve(const QString& tool, const QStringList& candidates, const QString& shell);

} // namespace GitProcess
