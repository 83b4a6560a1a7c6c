/*
 * Runs git diff-tree between a commit and its parent and turns the output into change records.
 * load() queues loadNow() on the root's lane; loadNow() picks the base tree, runs git under the
 * byte cap, cuts clipped output back to a whole field and hands the text to parse(). Failures come
 * back as a message in the Listing.
 */
#include "GitCommitChanges.h"

#include "GitDiff.h"
#include "GitProcess.h"
#include "core/text/UTF8Clip.h"

#include <core/projects/FolderLanes.h>

#include <QPromise>

using namespace Qt::StringLiterals;

namespace GitCommitChanges {

namespace {

Listing failed(const QString& message)
{
    return {{}, false, message};
}

// Looks at the first character only, so a path like "README" would pass too; parse() therefore
// steps over whole records.
bool isStatusField(const QString& field)
{
    return !field.isEmpty() && field[0].isUpper() && field[0].isLetter();
}

} // namespace

QList<GitWorkingTree::Change> parse(const QString& text)
{
    QList<GitWorkingTree::Change> changes;
    const QStringList fields = text.split(QChar(0));
    const auto present = [&fields](qsizetype i) { return i < fields.size() && !fields[i].isEmpty(); };
    qsizetype i = 0;
    while (i < fields.size()) {
        const QString& field = fields[i];
        if (!isStatusField(field)) {
            ++i;
            continue;
        }
        const QChar letter = field[0];
        if (letter == u'R' || letter == u'C') {
            // An incomplete record ends the parse, so clipped output yields only changes whose
            // paths are all there.
            if (!present(i + 1) || !present(i + 2))
                break;
            // Renames and copies list the old path first: "R100", "a.txt", "b.txt" becomes path
            // b.txt with old path a.txt.
            changes.append({fields[i + 2], fields[i + 1], letter, u' '});
            i += 3;
        } else {
            if (!present(i + 1))
                break;
            changes.append({fields[i + 1], std::nullopt, letter, u' '});
            i += 2;
        }
    }
    return changes;
}

QByteArray trimmedToFieldBoundary(const QByteArray& data, bool isClipped)
{
    if (!isClipped)
        return data;
    // With NUL shown as |, "M|a|A|b.t" becomes "M|a|A|", and parse() then drops the lone "A".
    const qsizetype lastNul = data.lastIndexOf('\0');
    return lastNul < 0 ? QByteArray() : data.left(lastNul + 1);
}

Listing loadNow(const Target& target, const QString& root, const std::function<bool()>& wanted)
{
    const std::optional<QString> git = GitProcess::gitURL();
    if (!git)
        return failed(u"git을 찾을 수 없습니다"_s);
    std::optional<QString> base = target.parent;
    // Against the empty tree, a root commit's files all show as added.
    if (!base)
        base = GitDiff::emptyTree(*git, root);
    if (!base)
        return failed(u"빈 트리를 계산하지 못했습니다"_s);
    const auto run = GitProcess::runCapped(
        *git,
        {u"diff-tree"_s, u"-r"_s, u"-z"_s, u"--no-color"_s, u"--name-status"_s, u"-M"_s, *base, target.hash},
        root, kMaxOutputBytes, std::nullopt, wanted);
    if (run.code != 0) {
        QString message = run.err.trimmed();
        if (message.isEmpty())
            message = u"git diff-tree 실패(종료 코드 %1)"_s.arg(run.code);
        return failed(UTF8Clip::prefix(message, 300).head);
    }
    // Trimming the bytes before decoding keeps a UTF-8 character split by the cap out of the text.
    const bool clipped = run.out.size() < run.totalOutBytes;
    const QString text = QString::fromUtf8(trimmedToFieldBoundary(run.out, clipped));
    return {parse(text), clipped, std::nullopt};
}

QFuture<Listing> load(const Target& target, const QString& root)
{
    // Target and root are captured by value because the task can outlive this call.
    return FolderLanes::runCancellable(
        GitProcess::lane(root),
        [target, root](const std::function<bool()>& wanted) { return loadNow(target, root, wanted); });
}

} // namespace GitCommitChanges
