#include "GitPorcelainStatus.h"

#include <QByteArray>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using GitWorkingTree::Change;

// What follows the first `count` space-ended fields of an entry: the path, which may itself hold spaces.
std::optional<QString> pathAfter(const QString& entry, int count)
{
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype space = entry.indexOf(u' ', at);
        if (space < 0)
            return std::nullopt;
        at = space + 1;
    }
    const QString path = entry.mid(at);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// The two status letters after the entry's type, with git's "." for "unchanged" written as v1 writes it.
std::optional<std::pair<QChar, QChar>> letters(const QString& entry)
{
    if (entry.size() < 5 || entry[1] != u' ' || entry[4] != u' ')
        return std::nullopt;
    const auto letter = [](QChar c) { return c == u'.' ? QChar(u' ') : c; };
    return std::pair{letter(entry[2]), letter(entry[3])};
}

// "+3" or "-0"; anything else is unknown ("+?" when git was told not to count).
std::optional<int> count(QStringView text, QChar sign)
{
    if (text.size() < 2 || text[0] != sign)
        return std::nullopt;
    const QStringView digits = text.mid(1);
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<GitPorcelainStatus::Distance> distance(const QString& value)
{
    const QStringList sides = value.split(u' ');
    if (sides.size() != 2)
        return std::nullopt;
    const std::optional<int> ahead = count(sides[0], u'+');
    const std::optional<int> behind = count(sides[1], u'-');
    if (!ahead || !behind)
        return std::nullopt;
    return GitPorcelainStatus::Distance{*ahead, *behind};
}

void readHeader(const QString& line, GitPorcelainStatus::Listing& listing)
{
    const qsizetype space = line.indexOf(u' ', 2);
    if (space < 0)
        return;
    const QStringView key = QStringView(line).mid(2, space - 2);
    const QString value = line.mid(space + 1);
    if (key == u"branch.oid")
        listing.oid = value;
    else if (key == u"branch.head")
        listing.head = value;
    else if (key == u"branch.upstream")
        listing.upstream = value;
    else if (key == u"branch.ab")
        listing.distance = distance(value);
}

// git keeps the changed paths in one list sorted by their bytes and prints it whole in v1, but in v2 the
// unmerged ones after the rest; merging the two back gives v1's order.
QList<Change> inPathOrder(const QList<Change>& changed, const QList<Change>& unmerged)
{
    QList<Change> merged;
    merged.reserve(changed.size() + unmerged.size());
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < changed.size() || j < unmerged.size()) {
        const bool takeChanged = j == unmerged.size() ||
                                 (i < changed.size() && changed[i].path.toUtf8() < unmerged[j].path.toUtf8());
        merged << (takeChanged ? changed[i++] : unmerged[j++]);
    }
    return merged;
}

} // namespace

namespace GitPorcelainStatus {

QStringList arguments()
{
    return {u"status"_s, u"--porcelain=v2"_s, u"--branch"_s, u"--ahead-behind"_s, u"-z"_s};
}

Listing parse(const QString& output)
{
    Listing listing;
    QList<Change> changed;
    QList<Change> unmerged;
    QList<Change> untracked;
    const QStringList fields = output.split(QChar(0));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& entry = fields[i];
        if (entry.size() < 2 || entry[1] != u' ')
            continue;
        const QChar type = entry[0];
        if (type == u'#') {
            readHeader(entry, listing);
        } else if (type == u'?' || type == u'!') {
            if (const auto path = pathAfter(entry, 1))
                untracked << Change{*path, std::nullopt, type, type};
        } else if (type == u'1' || type == u'2' || type == u'u') {
            const auto xy = letters(entry);
            // Ordinary entries have eight fields before the path, renames and copies nine (with their score),
            // unmerged ones ten.
            const auto path = pathAfter(entry, type == u'1' ? 8 : type == u'2' ? 9 : 10);
            // A rename's or copy's source is the next field; it is consumed even when the entry is
            // unreadable.
            std::optional<QString> source;
            if (type == u'2' && i + 1 < fields.size()) {
                ++i;
                if (!fields[i].isEmpty())
                    source = fields[i];
            }
            if (!xy || !path)
                continue;
            const Change change{*path, source, xy->first, xy->second};
            (type == u'u' ? unmerged : changed) << change;
        }
    }
    listing.changes = inPathOrder(changed, unmerged) + untracked;
    return listing;
}

} // namespace GitPorcelainStatus
