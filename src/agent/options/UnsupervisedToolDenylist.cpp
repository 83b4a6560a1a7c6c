#include "UnsupervisedToolDenylist.h"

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

const QStringList& projectConfigWriteRules()
{
    static const QStringList rules{QStringLiteral("Edit(./.claude/**)"), QStringLiteral("Edit(./.mcp.json)"),
                                   QStringLiteral("Edit(./CLAUDE.md)")};
    return rules;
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
