/*
 * Turns one changed file into a parsed diff by running git and reading its text. A `load` call
 * queues `loadNow` on the folder's git lane; `loadNow` picks the two sides to compare and hands
 * the arguments to `runDiff`, which runs git under a size cap and a time limit. `assemble` then
 * judges the exit code, trims cut output to whole lines and gives the text to `parse`, where a
 * `Parser` walks it line by line. Failures travel the same way as results, as a `FileDiff` whose
 * content kind is `failed`.
 */
#include "GitDiff.h"

#include "GitProcess.h"
#include "core/text/UTF8Clip.h"

#include <core/projects/FolderLanes.h>

#include <QPromise>

using namespace Qt::StringLiterals;

namespace GitDiff {

namespace {

FileDiff failed(const QString& message)
{
    return {{Content::Kind::failed, {}, message}};
}

// "-a,b" or "+a" without its sign: start and count (1 when absent).
std::optional<std::pair<int, int>> readRange(QStringView range)
{
    // Drops the sign and splits at the comma: "-10,3" gives 10 and 3, while "+5" leaves the count
    // at its preset 1.
    const QList<QStringView> pieces = range.mid(1).split(u',');
    if (pieces.size() > 2)
        return std::nullopt;
    int numbers[2] = {0, 1};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i];
        // Rejects a second sign, as in "--3", which toInt alone would accept as a negative number.
        // Overflow is caught below through `ok`.
        if (piece.isEmpty() || !std::all_of(piece.begin(), piece.end(), [](QChar c) { return c.isDigit(); }))
            return std::nullopt;
        bool ok = false;
        numbers[i] = piece.toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return std::pair{numbers[0], numbers[1]};
}

// A changed path names one file; read as a pattern, "a*" or "[id].tsx" would pull in other files' diffs.
QString literalPath(const QString& path)
{
    return u":(literal)"_s + path;
}

// `accepted` holds the exit codes that count as success for this form of git diff. The runner's
// own codes for a time-out and an abandoned run are handled first, because they say nothing about
// git's answer.
FileDiff runDiff(const QString& git, const QStringList& args, const QString& root, const QSet<int>& accepted,
                 const std::function<bool()>& wanted)
{
    const auto run = GitProcess::runCapped(git, args, root, kMaxOutputBytes, kTimeLimitSeconds, wanted);
    if (run.code == GitProcess::kTimedOut)
        return failed(u"git diff가 %1초 안에 끝나지 않아 멈췄습니다 — 파일이 너무 큰 것 같습니다"_s.arg(
            kTimeLimitSeconds));
    if (run.code == GitProcess::kAbandoned)
        return failed(u"git diff를 멈췄습니다"_s);
    FileDiff diff = assemble(run.code, run.out, run.totalOutBytes, run.err, accepted);
    // A failed diff shows no partial content, so the cap flag is kept only for the other kinds.
    diff.stoppedAtCap = run.stoppedAtCap && diff.content.kind != Content::Kind::failed;
    return diff;
}

// The parse state of one diff text.
class Parser {
public:
    Parser(int lineLimit, int lineByteLimit) : m_lineLimit(lineLimit), m_lineByteLimit(lineByteLimit) {}

    void read(const QString& line)
    {
        // Inside a hunk the header's counts decide, not the look of the line: a removed "-- x"
        // arrives as "--- x" and would pass for a file header in readOutside.
        if (m_oldLeft > 0 || m_newLeft > 0) {
            if (readInHunk(line))
                return;
            // The line fits no hunk prefix, so the rest of the hunk is given up and the same line
            // is read again as one outside it.
            m_oldLeft = 0;
            m_newLeft = 0;
        }
        readOutside(line);
    }

    Parsed result() const
    {
        // Binary wins over any lines already stored, since there is no text to show beside them.
        if (m_binary)
            return {{Content::Kind::binary, {}, {}}};
        if (!m_lines.isEmpty() || m_omitted > 0)
            return {{Content::Kind::lines, m_lines, {}}, m_omitted, m_added, m_removed};
        return {};
    }

private:
    bool readInHunk(const QString& line)
    {
        // An empty line inside a hunk is taken as a blank context line, so both counters still
        // move.
        const QChar first = line.isEmpty() ? QChar(u' ') : line[0];
        if (first == u' ') {
            store(Line::Kind::context, line.mid(1), m_old++, m_new++);
            --m_oldLeft;
            --m_newLeft;
        } else if (first == u'+') {
            store(Line::Kind::added, line.mid(1), std::nullopt, m_new++);
            // Counted whether or not store kept the line, so the totals stay right past the line
            // limit.
            ++m_added;
            --m_newLeft;
        } else if (first == u'-') {
            store(Line::Kind::removed, line.mid(1), m_old++, std::nullopt);
            ++m_removed;
            --m_oldLeft;
        } else if (first == u'\\') {
            // The marker belongs to the line before it and uses up neither side's count.
            store(Line::Kind::noNewline, line);
        } else {
            return false;
        }
        return true;
    }

    void readOutside(const QString& line)
    {
        if (line.startsWith(u"@@ "_s)) {
            if (const auto ranges = hunkHeader(line)) {
                // For "@@ -0,0 +1,3 @@" the old side has nothing left and the new side three, so
                // the next three "+" lines are numbered 1 to 3.
                m_old = ranges->oldStart;
                m_new = ranges->newStart;
                m_oldLeft = ranges->oldCount;
                m_newLeft = ranges->newCount;
                store(Line::Kind::hunk, line);
                return;
            }
        }
        // Once both counts reach zero the hunk is over, so a marker after its last line arrives
        // here instead of in readInHunk.
        if (line.startsWith(u'\\')) {
            store(Line::Kind::noNewline, line);
        } else if (line.startsWith(u"Binary files "_s) && line.endsWith(u" differ"_s)) {
            m_binary = true;
        } else if (line.isEmpty() || line.startsWith(u"diff --git "_s) || line.startsWith(u"index "_s) ||
                   line.startsWith(u"--- "_s) || line.startsWith(u"+++ "_s)) {
            // git's file headers: the view names the file itself.
        } else {
            // What remains is kept as information, such as "new file mode 100644" or "rename from
            // a.txt". An "@@ " line whose ranges can't be read also ends up here.
            store(Line::Kind::meta, line);
        }
    }

    void store(Line::Kind kind, QString text, std::optional<int> oldNumber = std::nullopt,
               std::optional<int> newNumber = std::nullopt)
    {
        // Past the limit lines are only counted. Parsing goes on, because the line numbers and
        // totals still depend on every line.
        if (m_lines.size() >= m_lineLimit) {
            ++m_omitted;
            return;
        }
        // Removed before measuring, so the carriage return of a CRLF file is neither shown nor
        // counted as clipped.
        if (text.endsWith(u'\r'))
            text.chop(1);
        // With a limit of 1000 bytes, 333 units (at most 999 bytes) skip the measuring and 334
        // units are measured.
        qint64 clipped = 0;
        // Each UTF-16 unit is at most three UTF-8 bytes, so short lines need no measuring.
        if (text.size() * 3 > m_lineByteLimit) {
            UTF8Clip::Clip clip = UTF8Clip::prefix(text, m_lineByteLimit);
            text = std::move(clip.head);
            clipped = clip.omittedBytes;
        }
        m_lines.append({int(m_lines.size()), kind, std::move(text), oldNumber, newNumber, clipped});
    }

    int m_lineLimit;
    int m_lineByteLimit;
    QList<Line> m_lines;
    int m_omitted = 0;
    int m_added = 0;
    int m_removed = 0;
    // Numbers the next old-side and new-side line will get; a context line advances both.
    int m_old = 0;
    int m_new = 0;
    // Lines the current hunk header still promises for each side. The parser is inside a hunk
    // while either is above zero.
    int m_oldLeft = 0;
    int m_newLeft = 0;
    bool m_binary = false;
};

} // namespace

// The parser relies on these too: a colour code ahead of "+" or "-" would make readInHunk reject
// the line.
const QStringList& safeFlags()
{
    static const QStringList flags{u"--no-color"_s, u"--no-ext-diff"_s, u"--no-textconv"_s};
    return flags;
}

// "@@ -10,3 +12,4 @@ int f()" splits into "@@", "-10,3", "+12,4" and "@@ int f()", and gives 10,
// 3, 12, 4. Nullopt means the line is no readable header.
std::optional<HunkRanges> hunkHeader(QStringView line)
{
    // At most four pieces: the fourth keeps the rest of the line (the section heading).
    QList<QStringView> pieces;
    qsizetype at = 0;
    while (at < line.size() && pieces.size() < 4) {
        while (at < line.size() && line[at] == u' ')
            ++at;
        if (at >= line.size())
            break;
        if (pieces.size() == 3) {
            pieces << line.mid(at);
            break;
        }
        const qsizetype end = line.indexOf(u' ', at);
        pieces << line.mid(at, end < 0 ? line.size() - at : end - at);
        at = end < 0 ? line.size() : end;
    }
    if (pieces.size() < 3 || pieces[0] != u"@@" || !pieces[1].startsWith(u'-') || !pieces[2].startsWith(u'+'))
        return std::nullopt;
    const auto oldRange = readRange(pieces[1]);
    const auto newRange = readRange(pieces[2]);
    if (!oldRange || !newRange)
        return std::nullopt;
    return HunkRanges{oldRange->first, oldRange->second, newRange->first, newRange->second};
}

// Output cut at the cap can end in the middle of a line, even of a UTF-8 character, so the broken
// tail is dropped before decoding.
QByteArray trimmedToLineBoundary(const QByteArray& data, bool isClipped)
{
    return isClipped ? UTF8Clip::headToLineBoundary(data) : data;
}

Parsed parse(const QString& text, int lineLimit, int lineByteLimit)
{
    QStringList lines = text.split(u'\n');
    // Text ending in a newline splits into one extra empty piece. In a hunk cut short it would be
    // read as a blank context line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Parser parser(lineLimit, lineByteLimit);
    for (const QString& line : std::as_const(lines))
        parser.read(line);
    return parser.result();
}

FileDiff assemble(int code, const QByteArray& output, qint64 totalBytes, const QString& stderrText,
                  const QSet<int>& acceptedCodes)
{
    if (!acceptedCodes.contains(code)) {
        QString message = stderrText.trimmed();
        if (message.isEmpty())
            message = u"git diff 실패(종료 코드 %1)"_s.arg(code);
        return failed(UTF8Clip::prefix(message, 300).head);
    }
    // Fewer bytes kept than counted means the output was cut. With 262144 of 300000 bytes it is
    // trimmed; with equal sizes it is parsed whole.
    const QByteArray trimmed = trimmedToLineBoundary(output, output.size() < totalBytes);
    Parsed parsed = parse(QString::fromUtf8(trimmed), kLineLimit, kLineByteLimit);
    return {std::move(parsed.content), trimmed.size(), std::max(totalBytes, qint64(trimmed.size())),
            parsed.omittedLines,       parsed.added,   parsed.removed};
}

std::optional<QString> emptyTree(const QString& git, const QString& root)
{
    // Without "-w" git only computes the name and writes no object. Asking git gives the name in
    // the hash format the repository uses.
    const auto run = GitProcess::run(git, {u"hash-object"_s, u"-t"_s, u"tree"_s, u"/dev/null"_s}, root);
    const QString name = run.out.trimmed();
    if (run.code != 0 || name.isEmpty())
        return std::nullopt;
    return name;
}

FileDiff loadNow(const GitWorkingTree::Change& change, const QString& root,
                 const std::function<bool()>& wanted)
{
    const std::optional<QString> git = GitProcess::gitURL();
    if (!git)
        return failed(u"git을 찾을 수 없습니다"_s);
    // A path ending in a slash stands for a whole directory, which has no single diff.
    if (change.path.endsWith(u'/'))
        return {{Content::Kind::directory, {}, {}}};
    if (change.kind() == GitWorkingTree::Change::Kind::untracked) {
        // The file is compared with /dev/null, so all its lines come out as added. With
        // "--no-index" git exits with 1 when the sides differ, so 0 and 1 both succeed. The path
        // is a plain file name here, not a pattern, and needs no literalPath.
        return runDiff(*git,
                       QStringList{u"diff"_s, u"--no-index"_s} + safeFlags() +
                           QStringList{u"--"_s, u"/dev/null"_s, change.path},
                       root, {0, 1}, wanted);
    }
    std::optional<QString> base = u"HEAD"_s;
    // Before the first commit HEAD names nothing, so the empty tree stands in and everything shows
    // as added.
    if (GitProcess::run(*git, {u"rev-parse"_s, u"--verify"_s, u"--quiet"_s, u"HEAD"_s}, root).code != 0)
        base = emptyTree(*git, root);
    if (!base)
        return failed(u"빈 트리를 계산하지 못했습니다"_s);
    QStringList args =
        QStringList{u"diff"_s} + safeFlags() + QStringList{u"-M"_s, *base, u"--"_s, literalPath(change.path)};
    // Both names of a rename must be in the path list. With the new one alone, "-M" finds no
    // source and the file shows as entirely new.
    if (change.originalPath)
        args << literalPath(*change.originalPath);
    return runDiff(*git, args, root, {0}, wanted);
}

FileDiff loadNow(const GitWorkingTree::Change& change, const QString& root,
                 const GitCommitChanges::Target& commit, const std::function<bool()>& wanted)
{
    const std::optional<QString> git = GitProcess::gitURL();
    if (!git)
        return failed(u"git을 찾을 수 없습니다"_s);
    std::optional<QString> base = commit.parent;
    // A commit without a parent is compared with the empty tree.
    if (!base)
        base = emptyTree(*git, root);
    if (!base)
        return failed(u"빈 트리를 계산하지 못했습니다"_s);
    QStringList args = QStringList{u"diff"_s} + safeFlags() +
                       QStringList{u"-M"_s, *base, commit.hash, u"--"_s, literalPath(change.path)};
    if (change.originalPath)
        args << literalPath(*change.originalPath);
    return runDiff(*git, args, root, {0}, wanted);
}

QFuture<FileDiff> load(const GitWorkingTree::Change& change, const QString& root)
{
    // The job captures copies, since it may run after the caller's arguments are gone.
    return FolderLanes::runCancellable(
        GitProcess::lane(root),
        [change, root](const std::function<bool()>& wanted) { return loadNow(change, root, wanted); });
}

QFuture<FileDiff> load(const GitWorkingTree::Change& change, const QString& root,
                       const GitCommitChanges::Target& commit)
{
    return FolderLanes::runCancellable(GitProcess::lane(root),
                                       [change, root, commit](const std::function<bool()>& wanted) {
                                           return loadNow(change, root, commit, wanted);
                                       });
}

} // namespace GitDiff
