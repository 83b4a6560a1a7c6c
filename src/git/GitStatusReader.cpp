#include "GitStatusReader.h"

#include "GitPorcelainStatus.h"
#include "GitProcess.h"

#include <core/projects/FolderLanes.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A decimal integer with one optional sign; anything else, or out of range, is 0.
qint64 readInteger(QStringView text)
{
    const bool hasSign = text.startsWith(u'+') || text.startsWith(u'-');
    const QStringView digits = hasSign ? text.mid(1) : text;
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    if (!ok)
        return 0;
    return text.startsWith(u'-') ? -value : value;
}

int readInt(QStringView text)
{
    const qint64 value = readInteger(text);
    return value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max() ? 0
                                                                                              : int(value);
}

// What "rev-parse --show-toplevel --git-path rebase-merge --git-path rebase-apply --abbrev-ref HEAD" prints:
// the root, the two paths where a stopped rebase keeps its state, and the branch.
struct Place {
    QString root;
    QStringList rebaseState;
    QString branch;
};

Place parsePlace(QString text)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    const QStringList lines = text.split(u'\n');
    Place place;
    if (lines.size() < 4) {
        place.root = lines.value(0).trimmed();
        return place;
    }
    const qsizetype n = lines.size();
    place.root = lines.mid(0, n - 3).join(u'\n').trimmed();
    place.rebaseState = {lines[n - 3], lines[n - 2]};
    place.branch = lines[n - 1].trimmed();
    return place;
}

std::optional<GitStatusReader::GitCommit> parseRecord(const QString& raw)
{
    const QString record = raw.trimmed();
    if (record.isEmpty())
        return std::nullopt;
    const QStringList parts = record.split(QChar(0));
    if (parts.size() < 4)
        return std::nullopt;
    const QStringList meta = parts[0].split(QChar(0x1F));
    if (meta.size() < 4)
        return std::nullopt;
    GitStatusReader::GitCommit commit;
    commit.hash = meta[0].trimmed();
    if (commit.hash.isEmpty())
        return std::nullopt;
    commit.parents = meta[1].split(u' ', Qt::SkipEmptyParts);
    commit.refs = GitStatusReader::parseRefs(meta[2]);
    commit.timestamp = readInteger(meta[3].trimmed());
    commit.author = parts[1];
    commit.authorEmail = parts[2];
    commit.subject = parts.mid(3).join(QChar(0));
    return commit;
}

std::pair<QList<GitStatusReader::GraphRow>, bool> windowed(const QString& log, int window)
{
    QList<GitStatusReader::GitCommit> commits = GitStatusReader::parseLog(log);
    const bool truncated = commits.size() > window;
    if (truncated)
        commits.resize(window);
    return {GitStatusReader::layout(commits), truncated};
}

} // namespace

namespace GitStatusReader {

QString prettyFormat()
{
    return u"--pretty=format:%H%x1f%P%x1f%D%x1f%ct%x00%an%x00%ae%x00%s%x1e"_s;
}

QList<GitCommit> parseLog(const QString& text)
{
    QList<GitCommit> commits;
    for (const QString& record : text.split(QChar(0x1E))) {
        if (auto commit = parseRecord(record))
            commits << std::move(*commit);
    }
    return commits;
}

QStringList parseRefs(const QString& decoration)
{
    static const QString arrow = u" -> "_s;
    static const QString tag = u"tag: "_s;
    QStringList refs;
    for (const QString& raw : decoration.split(u',', Qt::SkipEmptyParts)) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        if (const qsizetype at = piece.indexOf(arrow); at >= 0) {
            for (const QString& side : {piece.left(at).trimmed(), piece.mid(at + arrow.size()).trimmed()}) {
                if (!side.isEmpty())
                    refs << side;
            }
        } else if (piece.startsWith(tag)) {
            refs << piece.mid(tag.size());
        } else {
            refs << piece;
        }
    }
    return refs;
}

History history(const QString& headLog, const QString& allLog, int window)
{
    auto [rows, truncated] = windowed(headLog, window);
    auto [graphRows, graphTruncated] = windowed(allLog, window);
    return {std::move(rows), truncated, std::move(graphRows), graphTruncated};
}

QStringList parseBranches(const QString& listing, const QString& current)
{
    QStringList branches;
    for (const QString& line : listing.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.trimmed();
        // A detached HEAD lists as "(HEAD detached at …)": no branch name holds a space.
        const bool detachedHead = name.startsWith(u'(') && name.contains(u' ');
        if (!name.isEmpty() && name != current && !detachedHead)
            branches << name;
    }
    return branches;
}

AheadBehind parseAheadBehind(const QString& text)
{
    static const QRegularExpression separators(u"[\\t \\n]"_s);
    const QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return {};
    // "@{upstream}...HEAD" counts the upstream's side first.
    return {readInt(pieces[1].trimmed()), readInt(pieces[0].trimmed())};
}

QList<GraphRow> layout(const QList<GitCommit>& commits)
{
    QList<GraphRow> rows;
    rows.reserve(commits.size());
    // Slot i of `waiting` holds the hash lane i waits for, or nothing when the lane is free.
    QList<std::optional<QString>> waiting;
    const auto lowest = [&waiting](const std::optional<QString>& wanted) -> qsizetype {
        const auto at = std::find(waiting.cbegin(), waiting.cend(), wanted);
        return at == waiting.cend() ? -1 : at - waiting.cbegin();
    };
    const auto freeOrNew = [&]() -> qsizetype {
        qsizetype free = lowest(std::nullopt);
        if (free < 0) {
            waiting.append(std::nullopt);
            free = waiting.size() - 1;
        }
        return free;
    };
    for (const GitCommit& commit : commits) {
        qsizetype lane = lowest(commit.hash);
        if (lane < 0)
            lane = freeOrNew();
        for (auto& slot : waiting) {
            if (slot == commit.hash)
                slot.reset();
        }
        QList<int> parentLanes;
        parentLanes.reserve(commit.parents.size());
        for (qsizetype j = 0; j < commit.parents.size(); ++j) {
            const QString& parent = commit.parents[j];
            qsizetype parentLane = lowest(parent);
            if (parentLane < 0) {
                parentLane = j == 0 ? lane : freeOrNew();
                waiting[parentLane] = parent;
            }
            parentLanes << int(parentLane);
        }
        const int laneCount = int(std::max(lane + 1, waiting.size()));
        rows.append({commit, int(lane), std::move(parentLanes), laneCount});
        while (!waiting.isEmpty() && !waiting.last())
            waiting.removeLast();
    }
    return rows;
}

bool headOutsideGraph(const QList<GraphRow>& rows, const QList<GraphRow>& graphRows)
{
    if (rows.isEmpty() || graphRows.isEmpty())
        return false;
    const QString& head = rows.first().commit.hash;
    return std::none_of(graphRows.cbegin(), graphRows.cend(),
                        [&head](const GraphRow& row) { return row.commit.hash == head; });
}

std::optional<RepoStatus> loadNow(const QString& cwd, int requestedWindow)
{
    const std::optional<QString> git = GitProcess::gitURL();
    if (!git)
        return std::nullopt;
    const int window = std::clamp(requestedWindow, 1, kMaxWindow);
    const QString count = QString::number(window + 1);

    const QString program = *git;
    const auto run = [program, cwd](const QStringList& args) { return GitProcess::run(program, args, cwd); };
    // None of the commands changes what another reads and every one finds the repository from `cwd` as
    // well as from its root (the porcelain listing names paths from the root wherever it runs), so they all
    // start at once, each on a lane of its own beside the folder's: a folder that does not answer holds
    // those threads and nothing else. Starting a git process costs more than most of
    // these commands' own work, so what one command can tell is asked of it rather than of another
    // process: the load then takes about as long as its slowest command.
    int started = 0;
    const auto start = [&run, &cwd, &started](QStringList args) {
        return FolderLanes::run(FolderLanes::beside(cwd, u"git "_s + QString::number(++started)),
                                [run, args = std::move(args)] { return run(args); });
    };
    // Longest first, so that a pool with fewer free threads than commands queues only the short ones.
    // A repository's log.showSignature would have git run its gpg.program on every signed commit.
    auto headLog =
        start({u"log"_s, u"--no-show-signature"_s, u"--parents"_s, u"-n"_s, count, prettyFormat()});
    // column.ui=always in a configuration would otherwise put every name on one line.
    auto listing = start({u"branch"_s, u"--no-column"_s, u"--format=%(refname:short)"_s});
    // The changes, and in its headers the upstream and the distance to it.
    auto changes = start(GitPorcelainStatus::arguments());
    // The root, where a stopped rebase keeps its state, then the branch as git shortens it where a tag of
    // the same name makes "main" ambiguous (the status headers would say "main" there).
    auto place = start({u"rev-parse"_s, u"--show-toplevel"_s, u"--git-path"_s, u"rebase-merge"_s,
                        u"--git-path"_s, u"rebase-apply"_s, u"--abbrev-ref"_s, u"HEAD"_s});
    auto remotes = start({u"remote"_s});
    // The longest of them runs on this thread instead of waiting idle.
    const QString allLog =
        run({u"log"_s, u"--no-show-signature"_s, u"--exclude=refs/stash"_s, u"--exclude=refs/notes/*"_s,
             u"--all"_s, u"--date-order"_s, u"--parents"_s, u"-n"_s, count, prettyFormat()})
            .out;
    // Outside a repository every command fails; each is still waited for, so none outlives the load.
    for (QFuture<GitProcess::Result>* command : {&place, &headLog, &changes, &listing, &remotes})
        command->waitForFinished();

    // Outside a work tree the root is not printed and nothing else is. Before the first commit "HEAD" does
    // not resolve: git then prints it as it came and fails, after the root and the two state paths. A root
    // may hold a line feed of its own, so the lines are counted from the end.
    const Place where = parsePlace(place.result().out);
    RepoStatus status;
    status.root = where.root;
    if (status.root.isEmpty())
        return std::nullopt;
    status.branch = where.branch;
    if (status.branch == u"HEAD")
        status.branch.clear();
    for (const QString& state : where.rebaseState) {
        const QDir folder(QDir(cwd).filePath(state));
        if (!folder.exists())
            continue;
        status.rebasing = true;
        QFile name(folder.filePath(u"head-name"_s));
        if (name.open(QIODevice::ReadOnly))
            status.rebasedBranch =
                QString::fromUtf8(name.read(4096)).trimmed().remove(QRegularExpression(u"^refs/heads/"_s));
        break;
    }
    History lanes = history(headLog.result().out, allLog, window);
    status.rows = std::move(lanes.rows);
    status.truncated = lanes.truncated;
    status.graphRows = std::move(lanes.graphRows);
    status.graphTruncated = lanes.graphTruncated;
    const GitPorcelainStatus::Listing listed = GitPorcelainStatus::parse(changes.result().out);
    status.changes = listed.changes;
    status.detached = listed.detached();
    // Before the first commit the branch is named only in the status headers.
    if (status.branch.isEmpty() && listed.unborn() && !status.detached)
        status.branch = listed.head;
    if (const GitProcess::Result names = listing.result(); names.code == 0)
        status.branches = parseBranches(names.out, status.branch);
    const GitProcess::Result remoteNames = remotes.result();
    status.hasAnyRemote = remoteNames.code == 0 && !remoteNames.out.trimmed().isEmpty();
    status.window = window;

    // A detached HEAD has no upstream, whatever git finds for the branch it was detached from.
    if (status.detached || !listed.upstream)
        return status;
    if (listed.distance) {
        status.ahead = listed.distance->ahead;
        status.behind = listed.distance->behind;
        status.hasRemote = true;
    } else if (listed.unborn()) {
        // Without a commit git counts no distance, whether or not the upstream exists; asked only here.
        const GitProcess::Result name =
            run({u"rev-parse"_s, u"--abbrev-ref"_s, u"--symbolic-full-name"_s, u"@{upstream}"_s});
        status.hasRemote = name.code == 0 && !name.out.trimmed().isEmpty();
    }
    return status;
}

QFuture<std::optional<RepoStatus>> load(const QString& cwd, int window)
{
    // Asked again while it reads (the window reopened, a refresh), the same load answers. git is a child
    // and runs beside the folder's lane: the calls into the folder wait for nothing git does.
    return FolderLanes::run(GitProcess::lane(cwd), u"git status "_s + QString::number(window),
                            FolderLanes::Repeat::share, [cwd, window] { return loadNow(cwd, window); });
}

} // namespace GitStatusReader
