// Scheduled runs handed to the user: `claude --remote-control` on a pseudo-terminal, counted as handed off
// once its web address shows, and finished from its transcript when the process ends.

#include "runtime/PublishedField.h"
#include "runtime/schedules/ScheduleSupervisor.h"

#include "runtime/Runtime.h"
#include "runtime/RuntimeTexts.h"

#include <agent/cli/ClaudeCLI.h>
#include <agent/options/AgentEffort.h>
#include <agent/options/ClaudeModel.h>
#include <agent/options/UnsupervisedToolDenylist.h>
#include <agent/session/ChatMessage.h>
#include <agent/session/ProjectChat.h>
#include <agent/text/GraphemeText.h>
#include <agent/transcripts/ClaudeSessionHistory.h>
#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/process/ChildProcess.h>
#include <core/process/Clock.h>
#include <core/process/FutureOnOwner.h>
#include <core/process/WorkPool.h>
#include <core/projects/ProjectFolder.h>
#include <core/storage/AppPaths.h>

#include <QPointer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

// Runs a schedule entry as a CLI process that the user steers remotely, and turns its end into an
// outcome for the entry. A start finds the executable, resolves the project's real folder, then
// builds environment and arguments and launches. m_remoteRuns holds the current run for an entry
// id; the callbacks compare themselves with it to tell a current run from a replaced or dropped
// one. A web address finishes the schedule as handed off, and the end of that process finishes it
// again from the transcript. A process that ends without an address is recorded as failed.
QString permissionArgument(AgentPermissionMode permission)
{
    // A mode without its own case, full included, reaches the CLI as acceptEdits; readonly goes
    // out as the CLI's default mode.
    switch (permission.value()) {
    case AgentPermissionMode::plan:
        return u"plan"_s;
    case AgentPermissionMode::readonly:
        return u"default"_s;
    case AgentPermissionMode::dontAsk:
        return u"dontAsk"_s;
    default:
        return u"acceptEdits"_s;
    }
}

} // namespace

// Layers the active account's overrides on the system environment. Both the launch and
// remoteTranscriptPath call it, so the transcript is looked for under the same kind of environment
// the child was given.
QMap<QString, QString> ScheduleSupervisor::remoteChildEnvironment() const
{
    QMap<QString, QString> base;
    const QProcessEnvironment system = ChildProcess::systemEnvironment();
    for (const QString& key : system.keys())
        base.insert(key, system.value(key));
    // Both store hooks may be unset. Without the first there is no account, and resolveEnv is
    // still asked, with nullopt; without the second there are no overrides.
    const std::optional<AIAccount> account = m_runtime.agentStore()->resolveActiveAccount
                                                 ? m_runtime.agentStore()->resolveActiveAccount()
                                                 : std::nullopt;
    const QMap<QString, QString> overrides = m_runtime.agentStore()->resolveEnv
                                                 ? m_runtime.agentStore()->resolveEnv(account)
                                                 : QMap<QString, QString>();
    QMap<QString, QString> environment = ProjectChatLaunch::buildEnvironment(base, overrides);
    // Removed after the merge, so neither the inherited environment nor the account's overrides
    // can bring it into the child.
    environment.remove(u"CLAUDE_CODE_CHILD_SESSION"_s);
    return environment;
}

// A name of nothing but spaces falls back to the alias, so the session has a label beyond the
// symbol: " Nightly " gives "🔁 Nightly".
QString ScheduleSupervisor::remoteSessionName(const ScheduleEntry& entry)
{
    const QString name = entry.name.trimmed();
    return u"🔁 "_s + (name.isEmpty() ? entry.alias : name);
}

// The order matters: the options come first, each variadic tool list is ended by the next option
// or by "--", and the prompt is last.
QStringList ScheduleSupervisor::remoteControlArguments(const ScheduleEntry& entry,
                                                       AgentPermissionMode permission, const QUuid& sessionId,
                                                       const UnsupervisedToolDenylist::RunPlaces& places)
{
    // A stored model or effort that is no longer recognised does not stop the run: it falls back
    // to opus and medium.
    const ClaudeModel model = ClaudeModel::fromRawValue(entry.profile.modelRaw).value_or(ClaudeModel::opus);
    const AgentEffort effort =
        AgentEffort::fromRawValue(entry.profile.effortRaw).value_or(AgentEffort::medium);
    // The session id is picked here rather than by the CLI, so the transcript can be found later
    // without reading the id from the process output. It is written without braces and in lower
    // case.
    QStringList arguments{u"--remote-control"_s, remoteSessionName(entry),
                          u"--session-id"_s,     sessionId.toString(QUuid::WithoutBraces).toLower(),
                          u"--model"_s,          model.cliArgument(),
                          u"--effort"_s,         effort.cliArgument()};
    // Steered from afar: only the user's settings load and no MCP server of the project (or anywhere
    // else) starts.
    arguments << ProjectChatLaunch::settingSourceArgs(true, QString()) << u"--permission-mode"_s
              << permissionArgument(permission);
    // An entry such as "--model" in the allowed list would be read as an option and end the
    // variadic list, so whatever starts with "-" is left out.
    QStringList tools;
    for (const QString& tool : entry.allowedTools)
        if (!tool.startsWith(u'-'))
            tools.append(tool);
    // The flag is left out when nothing remains, so it never stands without a value.
    if (!tools.isEmpty())
        arguments << u"--allowedTools"_s << tools;
    // No MCP tool runs, and the run cannot rewrite what later sessions load.
    arguments << u"--disallowedTools"_s << UnsupervisedToolDenylist::mcpToolsRule()
              << UnsupervisedToolDenylist::loadedFileWriteRules(places);
    // "--" ends the options: the variadic tool list would take the prompt as one more tool, and a prompt
    // that starts with "-" would be read as a flag.
    arguments << u"--"_s << entry.prompt;
    return arguments;
}

// The entry is taken out of the map before the process is told to stop, so its onTerminate no
// longer sees itself as current. A run dropped before its address showed then records nothing; one
// that had shown its address still gets its transcript outcome. With terminate false the process
// keeps running, but remoteRunIsLive and remoteBusyAliases no longer count it.
void ScheduleSupervisor::dropRemoteRun(const QUuid& entryId, bool terminate)
{
    const QPointer<RemoteControlRun> run = m_remoteRuns.take(entryId);
    if (run && terminate && run->isRunning())
        run->terminate();
}

// Works in two asynchronous steps, first the executable and then the real project path. Entry,
// project and permission are captured by value, so the run uses them as they were when it was
// asked for, even if the schedule is edited meanwhile.
void ScheduleSupervisor::startRemoteControlRun(const ScheduleEntry& entry, const ProjectCatalogEntry& project,
                                               AgentPermissionMode permission)
{
    // The lookup's waiters belong to the account service: the supervisor may be gone when it answers.
    auto start = [weak = QPointer<ScheduleSupervisor>(this), entry, project,
                  permission](const std::optional<QString>& executable) {
        if (!weak)
            return;
        // The deny rules name the folder the CLI works in, links resolved; a hung mount stalls only this run.
        FutureOnOwner::onFinished(
            weak.data(), ProjectFolder::realPathLater(project.path),
            [weak, executable, entry, project, permission](const QString& realProjectDir) {
                // Checked again because the supervisor can go away during the path lookup too. An
                // executable that was not found is passed on as nullopt, and run->start is what
                // receives it.
                if (weak)
                    weak->startRemoteControlRunWith(executable, entry, project, permission, realProjectDir);
            });
    };
    // When this hook is set it replaces the account service's lookup. It runs on a pool thread, so
    // it must not touch state that belongs to the main thread.
    if (locateRemoteExecutable) {
        FutureOnOwner::onFinished(this, QtConcurrent::run(locateRemoteExecutable), std::move(start));
        return;
    }
    m_runtime.accountService().withClaudeExecutable(std::move(start));
}

// Replaces a previous run of the same entry, wires the callbacks, starts the process, and puts the
// run into m_remoteRuns only when the start succeeded. The callbacks have to be set before start.
void ScheduleSupervisor::startRemoteControlRunWith(const std::optional<QString>& executable,
                                                   const ScheduleEntry& entry,
                                                   const ProjectCatalogEntry& project,
                                                   AgentPermissionMode permission,
                                                   const QString& realProjectDir)
{
    // The address callback is cleared first, so an address that shows late cannot mark the entry
    // as handed off to a session being stopped. onTerminate stays in place, because it is what
    // deletes the old run object.
    if (const QPointer<RemoteControlRun> previous = m_remoteRuns.take(entry.id)) {
        previous->onSessionURL = {};
        if (previous->isRunning())
            previous->terminate();
        m_runtime.auditLogger().log(
            AuditEvent::info(quotedSchedule(entry) + u" 직전 Remote 회차를 내리고 새로 시작합니다"_s));
    }
    // One environment serves the run object, the configuration paths in the deny rules and the
    // launch itself, so the rules name the configuration folder the child really uses.
    const QMap<QString, QString> environment = remoteChildEnvironment();
    auto* run = new RemoteControlRun(project.path, realProjectDir, environment, QUuid::createUuid(), this);
    const QPointer<ScheduleSupervisor> weak(this);
    // The callbacks are stored in the run itself, so they hold weak pointers to it and to the
    // supervisor and check them before use.
    const QPointer<RemoteControlRun> weakRun(run);
    // Handed off is an interim outcome: the process is still running and stays in m_remoteRuns.
    // onTerminate reports the final one.
    run->onSessionURL = [weak, entry](const QString& url) {
        if (!weak)
            return;
        weak->finishSchedule(
            entry,
            ScheduleRunOutcome{ScheduleRunOutcome::rawValue(ScheduleRunOutcome::Kind::handedOff),
                               std::nullopt, url, Clock::now()},
            false, true);
        weak->m_runtime.auditLogger().log(
            AuditEvent::info(quotedSchedule(entry) + u" Remote Control 세션으로 넘김 — "_s + url));
    };
    // The run is released with deleteLater rather than delete because this callback belongs to the
    // very object being removed. That happens before the other checks, so a replaced run is freed
    // as well.
    run->onTerminate = [weak, weakRun, entry, project](const RemoteControlRun::Termination& result) {
        if (weakRun)
            weakRun->deleteLater();
        if (!weak)
            return;
        // A replaced run ends after its successor took the entry's place: its end records nothing, so the
        // successor keeps its place, its running mark and its outcome.
        const bool current = weak->m_remoteRuns.value(entry.id) == weakRun;
        // Example: run A is replaced by B under the same id. When A ends, the map holds B, so A is
        // not current, the id is still contained, and the callback stops here. Had A been dropped
        // with no successor, the id would be missing and the code would go on.
        if (!current && weak->m_remoteRuns.contains(entry.id))
            return;
        weak->m_remoteRuns.remove(entry.id);
        // An address means the user could work in the session, so the transcript decides the
        // outcome and not the exit code. This also holds for a dropped run without a successor.
        if (result.sessionURL) {
            weak->recordRemoteOutcome(entry, result);
            return;
        }
        // A run dropped before its address showed was stopped on purpose, so no failure is
        // recorded for it.
        if (!current)
            return;
        // The CLI's own words say why: not logged in, offline, not allowed. A folder gone or closed since it
        // was looked at is named.
        const QString reason =
            result.folderNotEntered
                ? u"Remote Control 연결 실패 — 프로젝트 폴더에 들어가지 못했습니다: "_s + project.path
                : u"Remote Control 연결 실패(종료 코드 "_s + QString::number(result.exitCode) + u")"_s +
                      (result.lastOutput.isEmpty() ? QString() : u": "_s + result.lastOutput);
        weak->finishSchedule(
            entry,
            ScheduleRunOutcome{ScheduleRunOutcome::rawValue(ScheduleRunOutcome::Kind::failed), std::nullopt,
                               reason, Clock::now()},
            true, false);
    };
    // The deny rules get the project folder both as the catalog spells it and with links resolved,
    // so a write through either spelling is covered.
    const std::optional<QString> error =
        run->start(executable,
                   remoteControlArguments(
                       entry, permission, run->sessionId(),
                       {.projectDir = project.path,
                        .configDir = AppPaths::claudeConfigDir(environment.value(u"CLAUDE_CONFIG_DIR"_s)),
                        .configFile = AppPaths::claudeConfigFile(environment.value(u"CLAUDE_CONFIG_DIR"_s)),
                        .realProjectDir = realProjectDir}),
                   environment);
    // The run never entered the map, so there is nothing to remove there; the error text becomes
    // the reason of the failed outcome.
    if (error) {
        run->deleteLater();
        finishSchedule(entry,
                       ScheduleRunOutcome{ScheduleRunOutcome::rawValue(ScheduleRunOutcome::Kind::failed),
                                          std::nullopt, *error, Clock::now()},
                       true, false);
        return;
    }
    // Registered only after a successful start, so a failed one never makes the project look busy.
    m_remoteRuns.insert(entry.id, run);
    // Storing the id lets remoteTranscriptPath find this session after the run object is gone. The
    // store has changed, so the published list is refreshed right after.
    m_scheduleStore.recordRemoteSession(entry.id, run->sessionId());
    publishField(this, m_schedules, m_scheduleStore.entries(), &ScheduleSupervisor::schedulesChanged);
    // Full access gets its own audit line with a warning sign, so an unattended run with that
    // permission stands out; the other modes are logged by their raw value.
    if (permission == AgentPermissionMode::full)
        m_runtime.auditLogger().log(AuditEvent::info(
            quotedSchedule(entry) + u" ⚠️ Full access · Remote Control로 무인 실행 시작("_s +
            entry.alias + u")"_s));
    else
        m_runtime.auditLogger().log(AuditEvent::info(quotedSchedule(entry) +
                                                     u" Remote Control로 실행 시작("_s + entry.alias +
                                                     u" · "_s + permission.rawValue() + u")"_s));
}

void ScheduleSupervisor::recordRemoteOutcome(const ScheduleEntry& entry,
                                             const RemoteControlRun::Termination& result)
{
    // A transcript can be large: it is read off the main thread, and the outcome recorded when it is in.
    const QString path = result.transcriptPath;
    // The worker captures only the path, so it touches nothing of the supervisor while it reads.
    FutureOnOwner::onFinished(
        this, WorkPool::run([path] { return ClaudeSessionHistory::loadMessages(path, 40, false); }),
        [this, entry, result](const QList<ChatMessage>& messages) {
            recordRemoteOutcomeFrom(entry, result, messages);
        });
}

// Judges the run by its last assistant message: no text means failed, an error message means
// failed with its summary, and anything else means succeeded.
void ScheduleSupervisor::recordRemoteOutcomeFrom(const ScheduleEntry& entry,
                                                 const RemoteControlRun::Termination& result,
                                                 const QList<ChatMessage>& messages)
{
    const ChatMessage* last = nullptr;
    // Searched from the end, so messages of other roles after the answer do not hide it. The
    // search stops at the first assistant message found: if that one is blank the run counts as
    // failed, even when an earlier one had text.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (it->role == ChatMessage::Role::assistant) {
            last = &*it;
            break;
        }
    const QString text = last ? last->text.trimmed() : QString();
    ScheduleRunOutcome outcome;
    outcome.at = Clock::now();
    if (text.isEmpty()) {
        outcome.kindRaw = ScheduleRunOutcome::rawValue(ScheduleRunOutcome::Kind::failed);
        outcome.reason =
            u"Remote 세션이 끝났지만 남은 응답이 없습니다(기록: "_s + result.transcriptPath + u")"_s;
    } else {
        // Text that is not empty implies that last is set, so it can be dereferenced in this
        // branch.
        const QString summary = remoteSummary(text, 120);
        if (last->isError) {
            outcome.kindRaw = ScheduleRunOutcome::rawValue(ScheduleRunOutcome::Kind::failed);
            outcome.reason = summary;
        } else {
            outcome.kindRaw = ScheduleRunOutcome::rawValue(ScheduleRunOutcome::Kind::succeeded);
            outcome.deniedTools = 0;
            if (!summary.isEmpty())
                outcome.reason = summary;
        }
    }
    // For an entry already reported as handed off, this is the second finish, and it carries the
    // final result.
    finishSchedule(entry, outcome, false, false);
}

// Flattens a reply into one line and cuts it by user-perceived characters. The ellipsis comes on
// top of the limit: with limit 5, "abcdefg" becomes "abcde…".
QString ScheduleSupervisor::remoteSummary(const QString& text, qsizetype limit)
{
    QStringList lines;
    // "\r\n" is split twice and leaves an empty piece between, which is dropped like a blank line.
    // "Done\r\n\r\nBye" becomes "Done Bye".
    for (const QString& line : text.split(QRegularExpression(u"[\\n\\r\\x{2028}\\x{2029}\\x{0085}\\v\\f]"_s)))
        if (!line.isEmpty())
            lines.append(line);
    QString joined = lines.join(u' ');
    // Only plain spaces at the ends are removed; tabs and runs of spaces inside the text stay as
    // they are.
    while (joined.startsWith(u' '))
        joined.remove(0, 1);
    while (joined.endsWith(u' '))
        joined.chop(1);
    if (GraphemeText::count(joined) > limit)
        return GraphemeText::left(joined, limit) + u"…"_s;
    return joined;
}

// Gives nullopt when the entry has no remote session yet, its stored id is not a valid UUID, or
// its alias is no longer in the catalog.
std::optional<QString> ScheduleSupervisor::remoteTranscriptPath(const ScheduleEntry& entry)
{
    if (!entry.lastRemoteSessionId)
        return std::nullopt;
    const QUuid sessionId = QUuid::fromString(*entry.lastRemoteSessionId);
    if (sessionId.isNull())
        return std::nullopt;
    const std::optional<ProjectCatalogEntry> project =
        m_runtime.projectService().catalog().entry(entry.alias);
    if (!project)
        return std::nullopt;
    // The CLI files it under the folder it worked in, links resolved. Resolving calls into the folder: it is
    // done on the folder's lane until its answer is known, resolved or not, and the rows look again when
    // what is known changes; a folder on a stopped mount holds up nothing meanwhile, and one that cannot be
    // resolved is not asked again until its lane sees it change.
    const std::optional<ProjectFolder::KnownRealPath> known = ProjectFolder::knownResolution(project->path);
    // The set keeps repeated calls from queueing the same lookup while one is pending. The
    // callback ignores the path it is given and only clears the mark; a later call reads the
    // answer through knownResolution.
    if (!known && !m_resolvingRealPaths.contains(project->path)) {
        m_resolvingRealPaths.insert(project->path);
        FutureOnOwner::onFinished(
            this, ProjectFolder::realPathLater(project->path),
            [this, path = project->path](const QString&) { m_resolvingRealPaths.remove(path); });
    }
    // Until the real path is known the catalog path stands in, so for a folder reached through a
    // link the result can change between calls.
    return RemoteControlRun::transcriptPath(remoteChildEnvironment(), project->path,
                                            known ? known->real : project->path, sessionId);
}

// Collects the project aliases that have a live remote run; two entries on one project give a
// single alias. An unset excluding equals no key, so nothing is left out then.
QSet<QString> ScheduleSupervisor::remoteBusyAliases(const std::optional<QUuid>& excluding) const
{
    QSet<QString> aliases;
    for (auto it = m_remoteRuns.cbegin(); it != m_remoteRuns.cend(); ++it) {
        if (excluding == it.key() || !it.value() || !it.value()->isRunning())
            continue;
        // A run whose entry has been deleted from the store has no alias to report and is skipped.
        if (const std::optional<ScheduleEntry> entry = m_scheduleStore.entry(it.key()))
            aliases.insert(entry->alias);
    }
    return aliases;
}

// An unknown id yields a null pointer and therefore false, as does a run object that was already
// deleted.
bool ScheduleSupervisor::remoteRunIsLive(const QUuid& entryId) const
{
    const QPointer<RemoteControlRun> run = m_remoteRuns.value(entryId);
    return run && run->isRunning();
}
