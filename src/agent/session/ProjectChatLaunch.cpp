/*
 * Turns a session's options and one send into what a claude child is started with: environment,
 * argument list and prompt, plus the texts shown when it cannot start. The argument list is built
 * around an effective permission mode and two flags, one for a run without supervision and a wider
 * one for a session nobody watches, which decide the settings, limits and tool rules that join.
 * The functions keep no state between calls. composePrompt and titleSource share one text format,
 * so a change to the attachment block must be made in both.
 */
#include "ProjectChatLaunch.h"

#include "agent/options/UnsupervisedToolDenylist.h"
#include "agent/text/GraphemeText.h"

#include <core/process/ChildProcess.h>
#include <core/projects/ProjectFolder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The breaks at which titleFrom splits a text. They include NEL (0x0085) and the Unicode line and
// paragraph separators, and trimSpaces stops at them although isSpace accepts them.
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x0085) || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

// Trims white space that is not a line break (spaces, tabs, the other space characters).
QString trimSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).isSpace() && !isLineBreak(text.at(start)))
        ++start;
    while (end > start && text.at(end - 1).isSpace() && !isLineBreak(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QMap<QString, QString> ProjectChatLaunch::buildEnvironment(const QMap<QString, QString>& base,
                                                           const QMap<QString, QString>& overrides)
{
    QMap<QString, QString> env = base;
    // An override can set a variable to an empty text, but it cannot remove one that the base has.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

QMap<QString, QString> ProjectChatLaunch::childEnvironment(const QMap<QString, QString>& overrides)
{
    QMap<QString, QString> base;
    const QProcessEnvironment system = ChildProcess::systemEnvironment();
    for (const QString& key : system.keys())
        base.insert(key, system.value(key));
    return buildEnvironment(base, overrides);
}

QStringList ProjectChatLaunch::settingSourceArgs(bool unwatched, const QString& projectPath)
{
    // For an unwatched child the project's file is not even opened.
    return settingSourceArgs(unwatched, unwatched ? QStringList() : mcpConfigArgs(projectPath));
}

QStringList ProjectChatLaunch::settingSourceArgs(bool unwatched, const QStringList& mcpArgs)
{
    // Nobody watches the child: it loads the user's settings only and no MCP server, so no hook, status
    // line or server that a cloned repository's files define can run its programs there.
    if (unwatched)
        return {u"--setting-sources"_s, u"user"_s, u"--strict-mcp-config"_s};
    return QStringList{u"--setting-sources"_s, u"user,project,local"_s} + mcpArgs;
}

QStringList ProjectChatLaunch::mcpConfigArgs(const QString& projectPath)
{
    const QString path = QDir(projectPath).filePath(u".mcp.json"_s);
    QFile file(path);
    // A file that is absent or cannot be read, broken JSON and an "mcpServers" that is no object
    // all end in an empty list, so the child starts without the option. An empty object of servers
    // still passes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject() || !doc.object().value(u"mcpServers"_s).isObject())
        return {};
    return {u"--mcp-config"_s, path};
}

std::optional<QString> ProjectChatLaunch::budgetArgument(double usd)
{
    // A millionth is the smallest step the six decimals below can show. Zero and negative amounts
    // end here too, so they mean that no limit is passed, not a limit of nothing.
    if (!std::isfinite(usd) || usd < 0.000001)
        return std::nullopt;
    QString text = QString::asprintf("%.6f", usd);
    // 2.5 is printed as "2.500000" and becomes "2.5"; 100 is printed as "100.000000", loses its
    // decimals, then the point, and becomes "100". The zeros before the point survive because the
    // loop stops at the point.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    if (text.isEmpty() || text == u"0"_s)
        return std::nullopt;
    return text;
}

QStringList ProjectChatLaunch::attachmentReadRules(const QStringList& paths)
{
    QStringList rules;
    for (const QString& path : paths)
        rules << UnsupervisedToolDenylist::absolutePathRule(u"Read"_s, path);
    return rules;
}

QString ProjectChatLaunch::composePrompt(const QString& body, const QStringList& attachments)
{
    if (attachments.isEmpty())
        return body;
    QStringList lines;
    for (const QString& path : attachments)
        lines << u"- "_s + path;
    const QString block = u"첨부 파일:\n"_s + lines.join(u'\n');
    // Without a body the block stands at the very start, with no blank line before it, which is
    // the second form titleSource looks for.
    return body.isEmpty() ? block : body + u"\n\n"_s + block;
}

QString ProjectChatLaunch::titleSource(const QString& prompt)
{
    const QString head = u"첨부 파일:\n"_s;
    // The last heading counts, so a body that quotes such a block itself is not cut at the quote.
    // For "Fix it" with one attachment the match is at 6, adding 2 skips the blank line to the
    // heading at 8, and the 8 characters to its left trim to "Fix it".
    qsizetype block = prompt.lastIndexOf(u"\n\n"_s + head);
    if (block >= 0)
        block += 2;
    else if (prompt.startsWith(head))
        block = 0;
    else
        return prompt;
    const QStringList lines = prompt.mid(block + head.size()).split(u'\n');
    // Every line after the heading must be "- " and at least one more character. Otherwise the
    // heading is taken as part of the user's own text and the prompt is returned whole.
    const bool listed = std::all_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.size() > 2 && line.startsWith(u"- "_s);
    });
    if (!listed)
        return prompt;
    const QString body = prompt.left(block).trimmed();
    // mid(2) drops the "- ", so a prompt holding only "- /tmp/a.png" is named "a.png".
    return body.isEmpty() ? QFileInfo(lines.first().mid(2)).fileName() : body;
}

QString ProjectChatLaunch::titleFrom(const QString& text)
{
    QString first = text;
    qsizetype start = 0;
    // Runs one step past the last character, so the end of the text closes a line just as a break
    // does. In "\n\nhello\nworld" the start moves to 1 and then 2, and the break at 7 yields the
    // five characters "hello".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i)))
            continue;
        if (i > start) {
            first = text.mid(start, i - start);
            break;
        }
        start = i + 1;
    }
    const QString trimmed = trimSpaces(first);
    if (trimmed.isEmpty())
        return u"새 세션"_s;
    // Exactly 40 characters stay whole; from 41 on the first 40 are kept. Trimming again removes a
    // space left at the cut, so the ellipsis follows a word directly.
    if (GraphemeText::count(trimmed) >= 41)
        return trimSpaces(GraphemeText::left(trimmed, 40)) + u"…"_s;
    return trimmed;
}

QString ProjectChatLaunch::notInstalledMessage()
{
    return u"claude"_s + u" 실행 파일을 찾지 못했습니다. 설치가 필요합니다:\n"_s +
           u"  npm install -g @anthropic-ai/claude-code\n"_s +
           u"설치 후 Vorn을 재시작하면 인식됩니다. (계정 관리 창에서 설치 안내를 볼 수 있습니다.)"_s;
}

QString ProjectChatLaunch::startFailedMessage(const QString& path, const QString& reason)
{
    return u"claude 실행 실패: "_s + reason + u"\n실행하려던 파일: "_s + path +
           u"\n이 파일이 없거나 실행할 수 없습니다. claude를 다시 설치하세요:\n"_s +
           u"  npm install -g @anthropic-ai/claude-code\n"_s + u"설치 후 Vorn을 재시작하면 인식됩니다."_s;
}

// The cause is not known here, so the remedies for a missing and for an unreadable folder are both
// given.
QString ProjectChatLaunch::folderNotEnteredMessage(const QString& cwd)
{
    using Problem = ProjectFolder::Problem;
    return u"claude 실행 실패: 프로젝트 폴더에 들어가지 못했습니다 — "_s + cwd + u'\n' +
           Problem{Problem::Kind::missing, cwd}.remedy() + u' ' +
           Problem{Problem::Kind::unreadable, cwd}.remedy();
}

QString ProjectChatLaunch::folderProblemMessage(const QString& cwd, const ProjectFolder::Problem& problem)
{
    const QString head = u"claude 실행 실패: "_s;
    switch (problem.kind) {
    case ProjectFolder::Problem::Kind::missing:
        return head + u"프로젝트 폴더를 찾을 수 없습니다 — "_s + cwd + u'\n' + problem.remedy();
    case ProjectFolder::Problem::Kind::unreadable:
        return head + u"프로젝트 폴더를 읽을 권한이 없습니다 — "_s + cwd + u'\n' + problem.remedy();
    case ProjectFolder::Problem::Kind::notAFolder:
        return head + u"프로젝트 경로가 폴더가 아닙니다 — "_s + cwd;
    // Leaves the switch for the return below, so the function also has a text to return after the
    // last case.
    case ProjectFolder::Problem::Kind::notAnswering:
        break;
    }
    return head + u"프로젝트 폴더가 응답하지 않습니다 — "_s + cwd + u'\n' + problem.remedy();
}

QStringList ProjectChatLaunch::cleanedFallbackModels(const QStringList& models)
{
    QStringList kept;
    for (const QString& entry : models) {
        // arguments joins the names with commas into one value, so a name containing a comma would
        // turn into two, and one with a leading dash could be read as an option. Entries that pass
        // are kept as written, without trimming.
        if (entry.startsWith(u'-') || entry.contains(u',') || entry.contains(u'\n') ||
            entry.contains(u'\r') || trimSpaces(entry).isEmpty())
            continue;
        kept << entry;
    }
    return kept;
}

AgentPermissionMode ProjectChatLaunch::effectiveMode(AgentPermissionMode chosen, bool remote)
{
    // The explicit conversion gives both branches of the conditional the same type.
    return remote && chosen.isDangerous() ? AgentPermissionMode(AgentPermissionMode::acceptEdits) : chosen;
}

QStringList ProjectChatLaunch::arguments(const Options& options, const Send& send)
{
    const AgentPermissionMode mode = effectiveMode(options.permissionMode, send.remote);
    // This flag is about the single send, the next one about the whole session. When the user
    // types into a scheduled session, the send is interactive: the child still loads the user's
    // settings only and no MCP server, but gets no fallback models, budget or denied tools.
    const bool unattendedRun = options.isUnattendedSchedule && !send.remote && !send.interactive;
    const bool unwatched = send.remote || options.isUnattendedSchedule || options.startedFromMessenger;
    QStringList args{u"-p"_s,
                     u"--input-format"_s,
                     u"stream-json"_s,
                     u"--output-format"_s,
                     u"stream-json"_s,
                     u"--include-partial-messages"_s,
                     u"--verbose"_s,
                     u"--model"_s,
                     options.model.rawValue(),
                     u"--effort"_s,
                     options.effort.cliArgument()};
    // An empty list and an unset one differ here: empty means the project was read and has no
    // servers, while unset makes this call read the file now, on the calling thread.
    args << (options.mcpArgs ? settingSourceArgs(unwatched, *options.mcpArgs)
                             : settingSourceArgs(unwatched, options.cwd));
    if (const auto instruction = send.language.systemPromptInstruction())
        args << u"--append-system-prompt"_s << *instruction;
    if (options.resumeSessionId)
        args << u"--resume"_s << *options.resumeSessionId;
    args << u"--permission-mode"_s << mode.cliArgument();
    if (send.interactive && mode != AgentPermissionMode::full)
        args << u"--permission-prompt-tool"_s << u"stdio"_s;
    if (unattendedRun) {
        const QStringList fallbacks = cleanedFallbackModels(options.unattendedFallbackModels);
        // An option without a value must not be passed, so nothing is added when cleaning leaves
        // no name.
        if (!fallbacks.isEmpty())
            args << u"--fallback-model"_s << fallbacks.join(u',');
        if (options.unattendedMaxBudgetUSD)
            if (const auto budget = budgetArgument(*options.unattendedMaxBudgetUSD))
                args << u"--max-budget-usd"_s << *budget;
    }
    // A remote send hands an empty list to denied(), and the allowed list below leaves out the
    // same extra tools. The two places must stay in step, or a remote send would be treated
    // differently by each.
    if (send.remote || unattendedRun) {
        // The MCP and loaded-file rules always join: no allowed rule re-opens them for a run nobody
        // watches, so it cannot change what later sessions load either.
        args << u"--disallowedTools"_s
             << UnsupervisedToolDenylist::denied(send.remote ? QStringList() : options.extraAllowedTools)
             << UnsupervisedToolDenylist::mcpToolsRule()
             << UnsupervisedToolDenylist::loadedFileWriteRules({.projectDir = options.cwd,
                                                                .configDir = options.configDir,
                                                                .configFile = options.configFile,
                                                                .realProjectDir = options.realCwd});
    }
    QStringList allowed;
    if (mode == AgentPermissionMode::readonly)
        allowed << u"Read"_s << u"Grep"_s << u"Glob"_s;
    // Rules with a leading dash are skipped, since the command line could take them for options.
    if (!send.remote)
        for (const QString& rule : options.extraAllowedTools)
            if (!rule.startsWith(u'-'))
                allowed << rule;
    // Added for remote sends as well: each rule covers the path of one attachment, so the child
    // can read what the message brought.
    allowed << attachmentReadRules(send.attachments);
    if (!allowed.isEmpty())
        args << u"--allowedTools"_s << allowed;
    return args;
}
