/*
 * Lists the files below a folder and orders them against a query. collect() sets up a Walk whose
 * recursive folder() gathers relative paths until shouldStop() reports the file limit, the time
 * limit or a cancellation. rank() sorts paths into three match tiers and cuts the list to the
 * limit. search() chains the two, so a walk that stopped early ranks only what it had gathered.
 */
#include "ComposerAtFileSearch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace ComposerAtFileSearch {

const QSet<QString>& skipDirs()
{
    static const QSet<QString> names{
        u".git"_s,        u".build"_s,      u".svn"_s,          u".hg"_s,   u"node_modules"_s, u"dist"_s,
        u"build"_s,       u"DerivedData"_s, u".next"_s,         u".nuxt"_s, u".venv"_s,        u"venv"_s,
        u"__pycache__"_s, u".mypy_cache"_s, u".pytest_cache"_s, u"Pods"_s,  u"vendor"_s,
    };
    return names;
}

namespace {

struct Walk {
    const Limits& limits;
    const std::function<bool()>& cancelled;
    QElapsedTimer clock;
    QStringList found;
    bool stopped = false;

    // Once true it stays true, so while the recursion unwinds each outer folder() loop ends at its
    // next entry without asking the callback again.
    bool shouldStop()
    {
        if (!stopped)
            stopped = found.size() >= limits.maxFiles || clock.elapsed() > limits.maxMillis ||
                      (cancelled && cancelled());
        return stopped;
    }

    void folder(const QString& absolute, const QString& relative, int depth)
    {
        // Links are listed but never entered or collected, so a loop or a link out of the project is inert.
        const QFileInfoList entries = QDir(absolute).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (shouldStop())
                return;
            const QString name = entry.fileName();
            if (name.startsWith(u'.') || entry.isSymLink())
                continue;
            // An empty `relative` marks the root, whose entries must not get a leading slash.
            const QString path = relative.isEmpty() ? name : relative + u'/' + name;
            if (entry.isDir()) {
                // The root counts as depth 1, so a maxDepth of 1 lists the root's own files and
                // enters no subfolder.
                if (!skipDirs().contains(name) && depth < limits.maxDepth)
                    folder(entry.absoluteFilePath(), path, depth + 1);
            } else if (entry.isFile()) {
                found.append(path);
            }
        }
    }
};

} // namespace

QStringList collect(const QString& cwd, const Limits& limits, const std::function<bool()>& cancelled)
{
    const QFileInfo root(cwd);
    if (cwd.isEmpty() || !root.isDir())
        return {};
    Walk walk{.limits = limits, .cancelled = cancelled, .clock = {}, .found = {}};
    walk.clock.start();
    walk.folder(root.absoluteFilePath(), {}, 1);
    return walk.found;
}

QStringList rank(const QString& query, const QStringList& paths, qsizetype limit)
{
    const QString q = query.toLower();
    if (q.isEmpty()) {
        QStringList sorted = paths;
        std::sort(sorted.begin(), sorted.end());
        // A negative length would make mid() return everything, so a negative limit is raised to 0
        // and yields an empty list.
        return sorted.mid(0, std::max<qsizetype>(limit, 0));
    }
    // Each path lands in the first tier it matches: for "main", "src/main.cpp" goes to the first,
    // "src/domain.cpp" to the second and "main/app.cpp" to the third.
    QStringList tiers[3];
    for (const QString& path : paths) {
        const QString lower = path.toLower();
        // Without a slash lastIndexOf() gives -1, so the name starts at 0 and is the whole path.
        const QString name = lower.mid(lower.lastIndexOf(u'/') + 1);
        if (name.startsWith(q))
            tiers[0].append(path);
        else if (name.contains(q))
            tiers[1].append(path);
        else if (lower.contains(q))
            tiers[2].append(path);
    }
    QStringList ranked;
    for (QStringList& tier : tiers) {
        std::stable_sort(tier.begin(), tier.end(), [](const QString& a, const QString& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        ranked += tier;
    }
    return ranked.mid(0, std::max<qsizetype>(limit, 0));
}

QStringList search(const QString& query, const QString& cwd, qsizetype limit, const Limits& limits,
                   const std::function<bool()>& cancelled)
{
    return rank(query, collect(cwd, limits, cancelled), limit);
}

} // namespace ComposerAtFileSearch
