#pragma once
// The one git command the application runs that changes the repository by itself: a fetch from all remotes.
// It runs only when the repository's own configuration names no program or credential file git would use,
// with hooks and the ext transport off, pruning only when every fetch refspec stays under refs/remotes/, and
// a 60-second limit.

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

namespace GitFetch {

struct Outcome {
    enum class Kind { fetched, blocked, failed, noRemote };
    Kind kind = Kind::noRemote;
    QString text;     // `fetched`: the summary; `failed`: the message
    QStringList keys; // `blocked`: the guarded keys, lowercased, in git's order, each once
    bool operator==(const Outcome&) const = default;
};

inline constexpr int kTimeLimitSeconds = 60;

// Configuration scopes whose keys are examined; the user's global and the system files never block.
const QSet<QString>& guardedScopes();
const QStringList& commandKeyPatterns();
const QStringList& fetchArgs();
const QStringList& pruneArgs();
// Asked for when pruning is not safe, so pruning switched on in the configuration stays off too.
const QStringList& noPruneArgs();

// Started on the thread pool; `hasRemote`: the loaded status saw at least one remote.
QFuture<Outcome> run(const QString& root, bool hasRemote);
// The same on the calling thread (a pool thread: it waits for git).
Outcome runNow(const QString& root, bool hasRemote);

QStringList blockingKeys(const QString& listing);
bool isCommandKey(const QString& key);
bool pruneIsSafe(const QString& fetchRefspecs);
QString summary(const QString& stderrText, bool pruneSkipped);

} // namespace GitFetch
