/*
 * Fetches from all remotes and condenses git's answer into an `Outcome`. `runNow` works in a fixed
 * order: it lists the configuration keys and stops if `blockingKeys` finds any, then reads the
 * fetch refspecs to choose between pruning and not pruning, and only then starts the fetch. `run`
 * puts the same work on a lane. The text helpers take git's output as a string and run nothing
 * themselves.
 */
#include "GitFetch.h"

#include "GitProcess.h"
#include "core/text/HorizontalSpace.h"
#include "core/text/UTF8Clip.h"

#include <core/projects/FolderLanes.h>

using namespace Qt::StringLiterals;

namespace GitFetch {

namespace {

Outcome failed(const QString& message)
{
    return {Outcome::Kind::failed, message, {}};
}

// Spaces and tabs only: line breaks separate fields and stay.
QString trimBlanks(const QString& text)
{
    return HorizontalSpace::trimmedBlanksAndTabs(text).toString();
}

} // namespace

const QSet<QString>& guardedScopes()
{
    static const QSet<QString> scopes{u"local"_s, u"worktree"_s};
    return scopes;
}

// Patterns must be lowercase, because isCommandKey lowers the key before comparing. A "*" works
// only as the middle of three pieces.
const QStringList& commandKeyPatterns()
{
    static const QStringList patterns{
        u"core.sshcommand"_s,           u"core.gitproxy"_s,        u"core.askpass"_s,
        u"core.alternaterefscommand"_s, u"credential.helper"_s,    u"credential.*.helper"_s,
        u"remote.*.uploadpack"_s,       u"remote.*.receivepack"_s, u"remote.*.vcs"_s,
        u"http.cookiefile"_s,           u"http.*.cookiefile"_s,    u"http.savecookies"_s,
        u"http.*.savecookies"_s,
    };
    return patterns;
}

// The "-c" settings must stand before "fetch", and the prune flags are appended after it. Leaving
// submodules out keeps the fetch to the repository whose configuration runNow examined.
const QStringList& fetchArgs()
{
    static const QStringList args{
        u"-c"_s,    u"core.hooksPath=/dev/null"_s, u"-c"_s, u"protocol.ext.allow=never"_s, u"fetch"_s,
        u"--all"_s, u"--no-recurse-submodules"_s};
    return args;
}

// Tags are kept out of pruning even if the configuration asks for it, so tags that exist only
// locally survive.
const QStringList& pruneArgs()
{
    static const QStringList args{u"--prune"_s, u"--no-prune-tags"_s};
    return args;
}

const QStringList& noPruneArgs()
{
    static const QStringList args{u"--no-prune"_s, u"--no-prune-tags"_s};
    return args;
}

bool isCommandKey(const QString& key)
{
    const QString lowered = key.toLower();
    for (const QString& pattern : commandKeyPatterns()) {
        const QStringList pieces = pattern.split(u'.');
        if (pieces.size() == 3 && pieces[1] == u"*") {
            // Only the two ends are compared, so the middle may itself contain dots, as a URL
            // does.
            const QString head = pieces[0] + u'.';
            const QString tail = u'.' + pieces[2];
            // The length check demands a non-empty middle. "remote.vcs" matches both ends by
            // sharing one dot, but its 10 characters are not more than 6 + 3 + 2;
            // "remote.origin.vcs" has 17 and matches.
            if (lowered.startsWith(head) && lowered.endsWith(tail) &&
                lowered.size() > pieces[0].size() + pieces[2].size() + 2)
                return true;
        } else if (lowered == pattern) {
            return true;
        }
    }
    return false;
}

QStringList blockingKeys(const QString& listing)
{
    QStringList keys;
    const QStringList fields = listing.split(QChar(0));
    // The fields alternate between scope and key. The empty piece after the final NUL has no
    // partner and ends the loop.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QString& scope = fields[i];
        const QString& key = fields[i + 1];
        if (guardedScopes().contains(scope) && isCommandKey(key)) {
            const QString lowered = key.toLower();
            if (!keys.contains(lowered))
                keys << lowered;
        }
    }
    return keys;
}

bool pruneIsSafe(const QString& fetchRefspecs)
{
    for (const QString& field : fetchRefspecs.split(QChar(0), Qt::SkipEmptyParts)) {
        // Each field is the key, a line feed and the value; a key without a value has no refspec
        // to check.
        const qsizetype feed = field.indexOf(u'\n');
        if (feed < 0)
            continue;
        QString refspec = trimBlanks(field.mid(feed + 1));
        // A negative refspec only excludes refs and has no destination.
        if (refspec.startsWith(u'^'))
            continue;
        if (refspec.startsWith(u'+'))
            refspec.remove(0, 1);
        const qsizetype colon = refspec.indexOf(u':');
        if (colon < 0)
            continue;
        const QString destination = refspec.mid(colon + 1);
        if (!destination.isEmpty() && !destination.startsWith(u"refs/remotes/"_s))
            return false;
    }
    return true;
}

QString summary(const QString& stderrText, bool pruneSkipped)
{
    int updated = 0;
    int pruned = 0;
    for (const QString& raw : stderrText.split(u'\n', Qt::SkipEmptyParts)) {
        const QString line = trimBlanks(raw);
        // Ref lines are known by their arrow and deletions by a leading "- ", not by words, so
        // translated messages count alike.
        if (!line.contains(u"->"_s))
            continue;
        if (line.startsWith(u"- "_s))
            ++pruned;
        else
            ++updated;
    }
    QStringList parts;
    if (updated > 0)
        parts << u"원격 참조 %1개를 갱신했습니다"_s.arg(updated);
    if (pruned > 0)
        parts << u"원격에서 지워진 브랜치 %1개를 정리했습니다"_s.arg(pruned);
    if (parts.isEmpty())
        parts << u"새로 받은 것이 없습니다"_s;
    if (pruneSkipped)
        parts << u"저장소의 fetch refspec이 원격 추적 밖을 가리켜 정리는 건너뛰었습니다"_s;
    return parts.join(u" · "_s);
}

Outcome runNow(const QString& root, bool hasRemote)
{
    if (!hasRemote)
        return {};
    const std::optional<QString> git = GitProcess::gitURL();
    if (!git)
        return failed(u"git을 찾을 수 없습니다"_s);
    // Names alone are listed; with values in the fields, the key comparison in isCommandKey would
    // fail.
    const auto scan =
        GitProcess::run(*git, {u"config"_s, u"--list"_s, u"--show-scope"_s, u"--name-only"_s, u"-z"_s}, root);
    // An unreadable configuration could hide a guarded key, so nothing is fetched.
    if (scan.code != 0)
        return failed(u"저장소 설정을 읽지 못해 fetch하지 않았습니다"_s);
    if (const QStringList keys = blockingKeys(scan.out); !keys.isEmpty())
        return {Outcome::Kind::blocked, {}, keys};

    const auto refspecs =
        GitProcess::run(*git, {u"config"_s, u"-z"_s, u"--get-regexp"_s, u"^remote\\..*\\.fetch$"_s}, root);
    // Code 1 means no key matched, so there is no refspec to object to. Any other failure leaves
    // the refspecs unknown, and pruning stays off.
    const bool pruneSafe = (refspecs.code == 0 || refspecs.code == 1) && pruneIsSafe(refspecs.out);
    const QStringList args = fetchArgs() + (pruneSafe ? pruneArgs() : noPruneArgs());
    const auto fetch = GitProcess::run(*git, args, root, std::nullopt, kTimeLimitSeconds);
    // git reports the updated refs on standard error, even on success.
    if (fetch.code == 0)
        return {Outcome::Kind::fetched, summary(fetch.err, !pruneSafe), {}};
    // Checked before the message is built, since a stopped fetch may leave partial progress text
    // there.
    if (fetch.code == GitProcess::kTimedOut)
        return failed(u"%1초 안에 끝나지 않아 멈췄습니다"_s.arg(kTimeLimitSeconds));
    QString message = fetch.err.trimmed();
    if (message.isEmpty())
        message = u"git fetch 실패(종료 코드 %1)"_s.arg(fetch.code);
    return failed(UTF8Clip::prefix(message, 300).head);
}

QFuture<Outcome> run(const QString& root, bool hasRemote)
{
    // On a lane of its own: a remote that does not answer holds up the fetch, not the reads of the folder
    // nor of its repository.
    return FolderLanes::run(FolderLanes::beside(root, u"git fetch"_s),
                            [root, hasRemote] { return runNow(root, hasRemote); });
}

} // namespace GitFetch
