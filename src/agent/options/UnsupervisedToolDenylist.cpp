#include "UnsupervisedToolDenylist.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace UnsupervisedToolDenylist {

namespace {

QSet<QString> namesOf(const QStringList& rules)
{
    QSet<QString> names;
    for (const QString& rule : rules)
        if (const std::optional<QString> name = toolName(rule))
            names.insert(*name);
    return names;
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// One name that later sessions load: a file, or a folder with everything in it; at the top only, or in
// any folder below the base too.
struct LoadedName {
    const char* name;
    bool folder;
    bool anyDepth;
};

constexpr LoadedName kProjectNames[] = {
    {".claude", true, true},    {"CLAUDE.md", false, true}, {"CLAUDE.local.md", false, true},
    {".mcp.json", false, true}, {".git", true, false},
};

// A session in the window reads these from every folder above its project too.
constexpr LoadedName kAboveProjectNames[] = {
    {"CLAUDE.md", false, false},
    {"CLAUDE.local.md", false, false},
    {".claude/CLAUDE.md", false, false},
    {".claude/rules", true, false},
};

constexpr LoadedName kAccountNames[] = {
    {"settings.json", false, false}, {"CLAUDE.md", false, false}, {"rules", true, false},
    {"agents", true, false},         {"commands", true, false},   {"skills", true, false},
    {"hooks", true, false},
};

enum class Parenthesis { escaped, anyCharacter };

// `path` as a rule names it, the CLI's pattern characters taken literally. A rule in which an escaped
// pattern character follows a parenthesis covers nothing in the CLI: a deny rule lets "?" stand for each
// parenthesis instead, which covers the path (and a name differing only there).
QString escapedForRule(const QString& path, Parenthesis parenthesis)
{
    static const QString special = QStringLiteral("*?[]\\()");
    QString escaped;
    escaped.reserve(path.size() + 8);
    for (QChar c : path) {
        if (parenthesis == Parenthesis::anyCharacter && (c == QLatin1Char('(') || c == QLatin1Char(')'))) {
            escaped += QLatin1Char('?');
            continue;
        }
        if (special.contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

template <std::size_t N>
void appendRules(QStringList& rules, const QString& prefix, const LoadedName (&names)[N])
{
    for (const LoadedName& entry : names)
        rules << QStringLiteral("Edit(") + prefix + QLatin1String(entry.anyDepth ? "**/" : "") +
                     QLatin1String(entry.name) + QLatin1String(entry.folder ? "/**" : "") + QLatin1Char(')');
}

// Whether `relative` (clean, inside the base) names one of `names` or lies in one of its folders.
template <std::size_t N> bool covers(const QString& relative, const LoadedName (&names)[N])
{
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.first() == QLatin1String(".."))
        return false;
    for (const LoadedName& entry : names) {
        const QLatin1String name(entry.name);
        if (!entry.anyDepth) {
            if (entry.folder ? relative.startsWith(name + QLatin1Char('/')) : relative == name)
                return true;
            continue;
        }
        if (!entry.folder) {
            if (parts.last() == name)
                return true;
            continue;
        }
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            if (parts.at(i) == name)
                return true;
    }
    return false;
}

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// The folders above `projectDir`, nearest first, "/" last.
QStringList foldersAbove(const QString& projectDir)
{
    QStringList folders;
    if (projectDir.isEmpty())
        return folders;
    QString folder = absoluteClean(projectDir);
    while (folder != QLatin1String("/")) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        folder = slash == 0 ? QStringLiteral("/") : folder.left(slash);
        folders << folder;
    }
    return folders;
}

// The deny rule prefix of an absolute folder: "//" and the folder's path.
QString absolutePrefix(const QString& folder)
{
    return QStringLiteral("/") +
           (folder == QLatin1String("/") ? QString() : escapedForRule(folder, Parenthesis::anyCharacter)) +
           QLatin1Char('/');
}

// The project's folder as stored, then its resolved path when that is another.
QStringList projectDirs(const RunPlaces& places)
{
    QStringList dirs{places.projectDir};
    if (!places.realProjectDir.isEmpty() && !places.projectDir.isEmpty() &&
        absoluteClean(places.realProjectDir) != absoluteClean(places.projectDir))
        dirs << places.realProjectDir;
    return dirs;
}

// The folders above each of the project's paths, each once.
QStringList foldersAboveProject(const RunPlaces& places)
{
    QStringList folders;
    for (const QString& dir : projectDirs(places))
        folders << foldersAbove(dir);
    folders.removeDuplicates();
    return folders;
}

QString relativeInside(const QString& base, const QString& path)
{
    if (base.isEmpty())
        return {};
    return QDir::cleanPath(QDir(base).relativeFilePath(QDir(base).absoluteFilePath(path)));
}

} // namespace

const QStringList& tools()
{
    static const QStringList list{QStringLiteral("Bash"), QStringLiteral("WebFetch"),
                                  QStringLiteral("WebSearch")};
    return list;
}

QString mcpToolsRule()
{
    return QStringLiteral("mcp__*");
}

QStringList loadedFileWriteRules(const RunPlaces& places)
{
    QStringList rules;
    appendRules(rules, QStringLiteral("./"), kProjectNames);
    // Through a link the working folder has two names: each is named outright.
    if (const QStringList dirs = projectDirs(places); dirs.size() > 1)
        for (const QString& dir : dirs)
            appendRules(rules, absolutePrefix(absoluteClean(dir)), kProjectNames);
    for (const QString& folder : foldersAboveProject(places))
        appendRules(rules, absolutePrefix(folder), kAboveProjectNames);
    if (!places.configDir.isEmpty())
        appendRules(rules, absolutePrefix(QDir::cleanPath(places.configDir)), kAccountNames);
    if (!places.configFile.isEmpty())
        rules << QStringLiteral("Edit(/") +
                     escapedForRule(QDir::cleanPath(places.configFile), Parenthesis::anyCharacter) +
                     QLatin1Char(')');
    // The home folder above a project holds the default account's folder: its instructions come twice.
    rules.removeDuplicates();
    return rules;
}

bool protectsWrite(const QString& path, const RunPlaces& places)
{
    const QString absolute = QDir::cleanPath(QDir(places.projectDir).absoluteFilePath(path));
    const QStringList dirs = projectDirs(places);
    if (std::any_of(
            dirs.begin(), dirs.end(),
            [&](const QString& dir) { return covers(relativeInside(dir, absolute), kProjectNames); }) ||
        covers(relativeInside(places.configDir, absolute), kAccountNames))
        return true;
    if (!places.configFile.isEmpty() && absolute == absoluteClean(places.configFile))
        return true;
    const QStringList above = foldersAboveProject(places);
    return std::any_of(above.begin(), above.end(), [&](const QString& folder) {
        return covers(relativeInside(folder, absolute), kAboveProjectNames);
    });
}

bool namesProtectedFile(const QString& command, const RunPlaces& places)
{
    static const QRegularExpression separators(QStringLiteral("[\\s;&|<>()=,'\"`]+"));
    const QStringList words = command.split(separators, Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [&](const QString& word) {
        const QString path = word.startsWith(QLatin1String("~/")) ? QDir::homePath() + word.mid(1) : word;
        return protectsWrite(path, places);
    });
}

QString absolutePathRule(const QString& tool, const QString& path)
{
    return tool + QStringLiteral("(/") + escapedForRule(path, Parenthesis::escaped) + QLatin1Char(')');
}

std::optional<QString> toolName(const QString& rule)
{
    const qsizetype paren = rule.indexOf(QLatin1Char('('));
    const QString head = paren < 0 ? rule : rule.left(paren);
    qsizetype begin = 0;
    qsizetype end = head.size();
    while (begin < end && isSpaceOrTab(head.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(head.at(end - 1)))
        --end;
    if (begin == end)
        return std::nullopt;
    return head.mid(begin, end - begin);
}

QStringList denied(const QStringList& sessionAllowed)
{
    const QSet<QString> allowed = namesOf(sessionAllowed);
    QStringList result;
    for (const QString& tool : tools())
        if (!allowed.contains(tool))
            result << tool;
    return result;
}

QStringList openedByGlobalAllow(const QStringList& globalRules)
{
    const QSet<QString> opened = namesOf(globalRules);
    QStringList result;
    for (const QString& tool : tools())
        if (opened.contains(tool))
            result << tool;
    return result;
}

} // namespace UnsupervisedToolDenylist
