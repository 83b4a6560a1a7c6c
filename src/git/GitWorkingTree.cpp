/*
 * Turns NUL-separated git status text into a list of changes and derives what can be shown about
 * each one. parseStatus() stores only the paths and the two status letters, index side first.
 * Nothing derived is cached: kind() works out one category from the letters on each call, and the
 * label, badge and stage summary branch on that answer. The name and directory come from the path
 * alone.
 */
#include "GitWorkingTree.h"

using namespace Qt::StringLiterals;

namespace GitWorkingTree {

const QSet<QString>& conflictCodes()
{
    static const QSet<QString> codes{u"DD"_s, u"AU"_s, u"UD"_s, u"UA"_s, u"DU"_s, u"AA"_s, u"UU"_s};
    return codes;
}

// For "R  new.txt", NUL, "old.txt", NUL, the first field gives index 'R', a blank worktree letter
// and path "new.txt"; "old.txt" becomes originalPath, and the empty last field is skipped. Entries
// keep the order of the input.
QList<Change> parseStatus(const QString& output)
{
    QList<Change> changes;
    const QStringList fields = output.split(QChar(0));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& field = fields[i];
        if (field.size() < 3 || field[2] != u' ')
            continue;
        const QString path = field.mid(3);
        if (path.isEmpty())
            continue;
        Change change{path, std::nullopt, field[0], field[1]};
        const auto hasSource = [&](QChar c) { return c == u'R' || c == u'C'; };
        if (hasSource(change.index) || hasSource(change.worktree)) {
            // The source path is the next field; an empty one is consumed all the same.
            if (i + 1 < fields.size()) {
                // Without this step the source path would be read as an entry itself: a file named
                // "ab c" has a space in the third position and would pass the check above.
                ++i;
                if (!fields[i].isEmpty())
                    change.originalPath = fields[i];
            }
        }
        changes << change;
    }
    return changes;
}

// The order of the tests decides mixed pairs. Conflicts go first because "AA" would otherwise
// count as added and "UD" as deleted; "RM" is renamed, "AM" added and "MD" deleted.
Change::Kind Change::kind() const
{
    const auto either = [this](QChar c) { return index == c || worktree == c; };
    if (conflictCodes().contains(QString(index) + worktree))
        return Kind::conflict;
    if (index == u'?')
        return Kind::untracked;
    if (either(u'R'))
        return Kind::renamed;
    if (either(u'C'))
        return Kind::copied;
    if (index == u'A')
        return Kind::added;
    if (either(u'D'))
        return Kind::deleted;
    if (either(u'T'))
        return Kind::typeChanged;
    if (either(u'M'))
        return Kind::modified;
    return Kind::other;
}

QString Change::kindLabel() const
{
    switch (kind()) {
    case Kind::modified:
        return u"수정됨"_s;
    case Kind::added:
        return u"새로 추가됨"_s;
    case Kind::deleted:
        return u"삭제됨"_s;
    case Kind::renamed:
        return u"이름 바뀜"_s;
    case Kind::copied:
        return u"복사됨"_s;
    case Kind::typeChanged:
        return u"종류 바뀜(파일↔링크)"_s;
    case Kind::untracked:
        return path.endsWith(u'/') ? u"추적 안 하는 새 폴더"_s : u"추적 안 하는 새 파일"_s;
    case Kind::conflict:
        return u"충돌"_s;
    case Kind::other:
        break;
    }
    return u"상태 "_s + index + worktree;
}

QString Change::badge() const
{
    switch (kind()) {
    case Kind::modified:
        return u"M"_s;
    case Kind::added:
        return u"A"_s;
    case Kind::deleted:
        return u"D"_s;
    case Kind::renamed:
        return u"R"_s;
    case Kind::copied:
        return u"C"_s;
    case Kind::typeChanged:
        return u"T"_s;
    case Kind::untracked:
        return u"?"_s;
    case Kind::conflict:
        return u"U"_s;
    case Kind::other:
        break;
    }
    // The index letter wins unless it is blank, so "!!" gives "!".
    return QString(index == u' ' ? worktree : index);
}

QString Change::stageSummary() const
{
    const Kind k = kind();
    if (k == Kind::untracked)
        return u"untracked"_s;
    if (k == Kind::conflict)
        return u"병합 충돌"_s;
    const auto marks = [](QChar c) { return c != u' ' && c != u'?' && c != u'!'; };
    const bool staged = marks(index);
    const bool unstaged = marks(worktree);
    if (staged && unstaged)
        return u"staged + unstaged"_s;
    if (staged)
        return u"staged"_s;
    if (unstaged)
        return u"unstaged"_s;
    // Reached when neither letter marks a change, as with "!!", which is returned as it stands.
    return QString(index) + worktree;
}

// A folder keeps its trailing slash: "src/new/" gives "new/", while directory() gives "src".
QString Change::fileName() const
{
    const bool isFolder = path.endsWith(u'/');
    const QString rest = isFolder ? path.chopped(1) : path;
    const QStringList pieces = rest.split(u'/', Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? rest.trimmed() : pieces.last();
    return isFolder ? name + u'/' : name;
}

QString Change::directory() const
{
    const QString rest = path.endsWith(u'/') ? path.chopped(1) : path;
    const qsizetype slash = rest.lastIndexOf(u'/');
    return slash < 0 ? QString() : rest.left(slash);
}

} // namespace GitWorkingTree
