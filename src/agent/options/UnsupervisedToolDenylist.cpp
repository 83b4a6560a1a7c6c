#include "UnsupervisedToolDenylist.h"

#include <QDir>
#include <QSet>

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

constexpr LoadedName kAccountNames[] = {
    {"settings.json", false, false}, {"CLAUDE.md", false, false}, {"agents", true, false},
    {"commands", true, false},       {"skills", true, false},     {"hooks", true, false},
};

QString escapedForRule(const QString& path)
{
    static const QString special = QStringLiteral("*?[]\\()");
    QString escaped;
    escaped.reserve(path.size() + 8);
    for (QChar c : path) {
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
        if (!entry.folder) {
            if (parts.last() == name && (entry.anyDepth || parts.size() == 1))
                return true;
            continue;
        }
        const qsizetype last = entry.anyDepth ? parts.size() - 1 : std::min<qsizetype>(1, parts.size() - 1);
        for (qsizetype i = 0; i < last; ++i)
            if (parts.at(i) == name)
                return true;
    }
    return false;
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

QStringList loadedFileWriteRules(const QString& configDir)
{
    QStringList rules;
    appendRules(rules, QStringLiteral("./"), kProjectNames);
    if (!configDir.isEmpty())
        appendRules(rules,
                    QStringLiteral("/") + escapedForRule(QDir::cleanPath(configDir)) + QLatin1Char('/'),
                    kAccountNames);
    return rules;
}

bool protectsWrite(const QString& path, const QString& projectDir, const QString& configDir)
{
    const QString absolute = QDir(projectDir).absoluteFilePath(path);
    return covers(relativeInside(projectDir, absolute), kProjectNames) ||
           covers(relativeInside(configDir, absolute), kAccountNames);
}

QString absolutePathRule(const QString& tool, const QString& path)
{
    return tool + QStringLiteral("(/") + escapedForRule(path) + QLatin1Char(')');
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
