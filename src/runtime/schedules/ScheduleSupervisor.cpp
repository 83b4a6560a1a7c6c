// The run supervisor: its loop, the schedules window's operations, the runner the tick hands admitted
// entries to, one unattended run from its checks to its recorded outcome, the watchdog, and the finish
// signal.

#include "runtime/schedules/ScheduleSupervisor.h"
#include "runtime/PublishedField.h"

#include "runtime/Runtime.h"
#include "runtime/RuntimeTexts.h"
#include "runtime/schedules/ScheduleTick.h"
#include "runtime/schedules/ScheduleTimeZone.h"

#include <agent/options/AgentEffort.h>
#include <agent/options/ClaudeModel.h>
#include <agent/options/UnsupervisedToolDenylist.h>
#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/process/Clock.h>
#include <core/process/FutureOnOwner.h>
#include <core/projects/ProjectFolder.h>
#include <core/text/KoreanParticle.h>
#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageRecorder.h>

#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The time is that of the call, so an outcome carries the moment it was decided and not the start
// of its run.
ScheduleRunOutcome outcome(ScheduleRunOutcome::Kind kind, const std::optional<QString>& reason = std::nullopt,
                           std::optional<int> deniedTools = std::nullopt,
                           const std::optional<QString>& note = std::nullopt)
{
    return ScheduleRunOutcome{ScheduleRunOutcome::rawValue(kind), deniedTools, reason, Clock::now(), note};
}

ScheduleRunOutcome skipped(const QString& reason)
{
    return outcome(ScheduleRunOutcome::Kind::skipped, reason);
}

} // namespace

// Sets up the hooks but reads nothing: the schedules are loaded by start. The store and the tick
// report back through callbacks that publish the store's list again, so m_schedules follows
// changes made below this class.
ScheduleSupervisor::ScheduleSupervisor(Runtime& runtime, const QString& schedulesURL, QObject* parent)
    : QObject(parent), m_runtime(runtime), m_scheduleStore(schedulesURL)
{
    m_scheduleTick =
        std::make_unique<ScheduleTick>(m_scheduleStore, m_runtime.auditLogger(), m_runtime.appStartedAt());
    m_scheduleTick->onEntriesChanged = [this] {
        publishField(this, m_schedules, m_scheduleStore.entries(), &ScheduleSupervisor::schedulesChanged);
    };
    m_scheduleStore.onRecordWriteFailed = [this](const JsonStateFile::WriteError& error) {
        m_runtime.auditLogger().log(
            AuditEvent::systemError(u"schedule: 실행 기록 저장 실패 — "_s + error.message));
    };
    m_scheduleStore.onUnstoredChanged = [this] { emit unstoredRunRecordsChanged(); };
    // A change whose write failed was taken back.
    m_scheduleStore.onReverted = [this] {
        publishField(this, m_schedules, m_scheduleStore.entries(), &ScheduleSupervisor::schedulesChanged);
    };
    // A project folder's real path found, forgotten or changed: the transcript a Remote Control run is
    // looked for at may have moved with it.
    connect(&ProjectFolder::KnownRealPaths::notices(), &ProjectFolder::KnownRealPaths::changed, this,
            [this](const QString& path) {
                for (const ScheduleEntry& entry : std::as_const(m_schedules)) {
                    if (!entry.lastRemoteSessionId)
                        continue;
                    const std::optional<ProjectCatalogEntry> project =
                        m_runtime.projectService().catalog().entry(entry.alias);
                    if (project && project->path == path) {
                        // The signal names no entry, so one match is enough and the search ends.
                        emit scheduleSessionsOpenableChanged();
                        return;
                    }
                }
            });
}

ScheduleSupervisor::~ScheduleSupervisor() = default;

// --- The loop -------------------------------------------------------------------------------------------

void ScheduleSupervisor::start()
{
    // The order counts. The list is loaded before the first tick can look at it, and the runner is
    // wired before the timer starts, because scheduleTick does nothing without one.
    loadSchedules();
    wireScheduleRunner();
    startScheduleTick(scheduleTickInterval);
}

void ScheduleSupervisor::stop()
{
    // The timer goes first, so no tick admits a new run while the others are being ended.
    delete m_scheduleTickTimer;
    m_scheduleTickTimer = nullptr;

    // The runs still going end at the user's word: not a failure of theirs, and what their sessions say as
    // their agents are ended records nothing after. A run already ended keeps the outcome it waits for.
    for (const QUuid& entryId : QSet<QUuid>(m_runningSchedules)) {
        if (m_scheduleRunsEnding.contains(entryId))
            continue;
        if (ProjectChat* session = m_runtime.agentStore()->session(m_scheduleSessionByEntry.value(entryId)))
            session->onRunFinished = nullptr;
        // The loop walks a copy of the set, because finishSchedule takes the entry out of
        // m_runningSchedules. An entry the store no longer lists, such as one whose removal is
        // still being written, gets no outcome here.
        if (const std::optional<ScheduleEntry> entry = m_scheduleStore.entry(entryId))
            finishSchedule(*entry, outcome(ScheduleRunOutcome::Kind::stopped, u"Vorn 종료"_s), false, false);
    }

    qDeleteAll(m_scheduleWatchdogs);
    m_scheduleWatchdogs.clear();
    // Finishes not yet offered to a tick are dropped. The stopped outcomes recorded above add
    // none, since emitScheduleSignal passes over that kind.
    m_pendingScheduleSignals.clear();
    // keys() gives a list of its own, so the loop holds even if m_remoteRuns changes under it.
    for (const QUuid& entryId : m_remoteRuns.keys())
        dropRemoteRun(entryId, true);
    // Runs no longer listed (one replaced by a newer run and still ending) end too.
    for (RemoteControlRun* run : findChildren<RemoteControlRun*>(Qt::FindDirectChildrenOnly))
        if (run->isRunning())
            run->terminate();
    // Clears the marks passed over above: runs still waiting for their outcome, and entries no
    // longer in the store.
    publishField(this, m_runningSchedules, QSet<QUuid>(), &ScheduleSupervisor::runningSchedulesChanged);
    // What the runs recorded is asked to be written now; the quit waits for the writes to land.
    m_scheduleStore.flush(0);
}

// Asks the child objects and not m_remoteRuns, so a process that has been let go of but is still
// ending also holds back the answer. Session runs are not looked at.
bool ScheduleSupervisor::stopSettled() const
{
    for (const RemoteControlRun* run : findChildren<RemoteControlRun*>(Qt::FindDirectChildrenOnly))
        if (run->isRunning())
            return false;
    return true;
}

void ScheduleSupervisor::startScheduleTick(std::chrono::milliseconds interval)
{
    // A second call replaces the timer, so a new interval takes over and two timers do not tick
    // side by side. The first tick comes one interval after the call, not at once.
    delete m_scheduleTickTimer;
    m_scheduleTickTimer = new QTimer(this);
    m_scheduleTickTimer->setInterval(interval);
    connect(m_scheduleTickTimer, &QTimer::timeout, this, [this] { scheduleTick(Clock::now()); });
    m_scheduleTickTimer->start();
}

bool ScheduleSupervisor::scheduleTickRunning() const
{
    return m_scheduleTickTimer && m_scheduleTickTimer->isActive();
}

void ScheduleSupervisor::loadSchedules()
{
    if (auto loaded = m_scheduleStore.load(); !loaded) {
        const QString error = m_scheduleStore.lastLoadError().value_or(loaded.error().message);
        publishField(this, m_scheduleLoadError, std::optional<QString>(error),
                     &ScheduleSupervisor::scheduleLoadErrorChanged);
        m_runtime.auditLogger().log(
            AuditEvent::systemError(u"schedule: schedules.json 로드 실패 — "_s + error));
        // Read after the failure: a count of 3 tells the user that three schedules were loaded
        // without the unreadable ones, and 0 that the start was made with none.
        const qsizetype kept = m_scheduleStore.entries().size();
        m_runtime.noteUnreadableStateFile(
            u"schedules.json"_s, error,
            kept > 0 ? u"읽지 못한 항목만 빼고 반복 작업 %1개를 불러왔습니다."_s.arg(kept)
                     : u"반복 작업 없이 시작했습니다."_s);
    } else {
        publishField(this, m_scheduleLoadError, std::optional<QString>(),
                     &ScheduleSupervisor::scheduleLoadErrorChanged);
    }
    // Published after a failure too, because a load that failed in part still leaves entries that
    // are to run.
    publishField(this, m_schedules, m_scheduleStore.entries(), &ScheduleSupervisor::schedulesChanged);
}

void ScheduleSupervisor::scheduleTick(const QDateTime& now)
{
    // Returns before the signals are taken, so finishes that came in without a runner wait for a
    // tick that has one.
    if (!scheduleRunner)
        return;
    // Taken and cleared in one step: a finish is offered to one tick, and one queued while the
    // admitted entries are being started waits for the next.
    const QList<ScheduleGate::Signal> finishSignals = std::exchange(m_pendingScheduleSignals, {});
    const QList<ScheduleEntry> admitted = m_scheduleTick->scheduleTick(
        now, finishSignals, m_runningSchedules, busyScheduleAliases() | remoteBusyAliases(std::nullopt));
    for (const ScheduleEntry& entry : admitted)
        scheduleRunner(entry);
}

// Goes by sessions, so a marked entry that has none in the map yet, for example one on its first
// run still waiting for its folder, adds no alias. runSchedule therefore looks at the other runs
// again just before it starts.
QSet<QString> ScheduleSupervisor::busyScheduleAliases() const
{
    QSet<QString> aliases;
    for (const QUuid& id : m_runningSchedules) {
        const auto sessionId = m_scheduleSessionByEntry.find(id);
        if (sessionId == m_scheduleSessionByEntry.end())
            continue;
        if (const ProjectChat* session = m_runtime.agentStore()->session(*sessionId))
            aliases.insert(session->alias());
    }
    return aliases;
}

// --- The schedules window's operations ------------------------------------------------------------------

void ScheduleSupervisor::upsertSchedule(const ScheduleEntry& entry, std::function<void(bool saved)> saved)
{
    m_scheduleStore.upsert(
        entry, [this, entry, saved = std::move(saved)](const StateFileWriter::Outcome& failure) {
            if (saved)
                saved(!failure);
            if (failure)
                m_runtime.reportSaveFailure(
                    quotedSchedule(entry) + u" 저장 실패 — "_s,
                    u"반복 작업 "_s +
                        KoreanParticle::join(u"‘"_s + entry.name + u"’"_s, KoreanParticle::Particle::reul) +
                        u" schedules.json에 저장하지 못했습니다. 목록과 "
                        u"실행은 바뀌지 않았습니다."_s,
                    failure->message);
        });
    // The store shows the change before the write has landed, so it is published at once. If the
    // write fails, onReverted publishes the earlier list again.
    publishField(this, m_schedules, m_scheduleStore.entries(), &ScheduleSupervisor::schedulesChanged);
    UsageRecorder::record(FeatureSignal::scheduleSaved, m_runtime.preferences());
}

void ScheduleSupervisor::setScheduleEnabled(const QUuid& id, bool enabled)
{
    m_scheduleStore.setEnabled(id, enabled, [this, enabled](const StateFileWriter::Outcome& failure) {
        if (failure)
            m_runtime.reportSaveFailure(
                u"schedule: 켬/끔 저장 실패 — "_s,
                enabled ? u"반복 작업 켜기를 schedules.json에 저장하지 못해 꺼진 채로 두었습니다."_s
                        : u"반복 작업 끄기를 schedules.json에 저장하지 못해 켜진 채로 두었습니다."_s,
                failure->message);
    });
    publishField(this, m_schedules, m_scheduleStore.entries(), &ScheduleSupervisor::schedulesChanged);
}

void ScheduleSupervisor::removeSchedule(const QUuid& id)
{
    UsageRecorder::record(FeatureSignal::scheduleRemoved, m_runtime.preferences());
    // The entry leaves the list at once; its run ends once the removal is on disk. A removal that did not
    // reach the disk brings the entry back with its run going, as the next start would have it.
    m_scheduleStore.remove(id, [this, id](const StateFileWriter::Outcome& failure) {
        if (failure) {
            m_runtime.reportSaveFailure(
                u"schedule: 삭제 실패 — "_s,
                u"반복 작업 삭제를 schedules.json에 저장하지 못해 지우지 않았습니다."_s, failure->message);
            return;
        }
        // Reached only when the removal is on disk. Ending the run any earlier would leave a
        // failed removal with its entry back in the list and its run gone.
        removedSchedule(id);
    });
    publishField(this, m_schedules, m_scheduleStore.entries(), &ScheduleSupervisor::schedulesChanged);
}

void ScheduleSupervisor::removedSchedule(const QUuid& id)
{
    // The session is looked up through the map, so it is closed before the entry is taken out of
    // the map below.
    if (const auto sessionId = m_scheduleSessionByEntry.find(id); sessionId != m_scheduleSessionByEntry.end())
        if (ProjectChat* session = m_runtime.agentStore()->session(*sessionId))
            m_runtime.projectService().closeSession(session);
    dropRemoteRun(id, true);
    QHash<QUuid, QUuid> byEntry = m_scheduleSessionByEntry;
    byEntry.remove(id);
    publishField(this, m_scheduleSessionByEntry, byEntry, &ScheduleSupervisor::scheduleSessionByEntryChanged);
    // Clearing the mark also ends a wait for the project folder: the timer in runWhenFolderAnswers
    // looks for the mark every second and gives up without it.
    setScheduleRunning(id, false);
    m_scheduleTick->forgetMissed(id);
}

void ScheduleSupervisor::runScheduleNow(const QUuid& id)
{
    UsageRecorder::record(FeatureSignal::scheduleRunManual, m_runtime.preferences());
    const std::optional<ScheduleEntry> entry = m_scheduleStore.entry(id);
    if (!entry || !scheduleRunner)
        return;
    // A refusal is recorded as the entry's outcome and ends its bookkeeping: while its own run is live
    // that would wipe the live run's mark and watchdog, so the request is only noted.
    if (m_runningSchedules.contains(id)) {
        m_runtime.auditLogger().log(
            AuditEvent::info(quotedSchedule(*entry) + u" 이미 실행 중 — 이번 요청은 무시"_s));
        return;
    }
    // A disabled entry or an empty prompt is a fault of the entry itself and is logged as an
    // error. A busy project or a full house, below, passes by itself and is logged as information.
    if (const std::optional<QString> reason = entry->disabledReason())
        return finishSchedule(*entry, skipped(*reason), true, false);
    if (const std::optional<QString> reason = emptyPromptReason(*entry))
        return finishSchedule(*entry, skipped(*reason), true, false);
    if (busyScheduleAliases().contains(entry->alias))
        return finishSchedule(*entry, skipped(u"그 프로젝트에서 이미 무언가 돌고 있습니다"_s), false, false);
    // Counts marks and not sessions, so runs that are still waiting for their folder or being
    // prepared take up a place too.
    if (m_runningSchedules.size() >= ScheduleTick::maxConcurrent)
        return finishSchedule(*entry,
                              skipped(u"동시 실행 상한("_s + QString::number(ScheduleTick::maxConcurrent) +
                                      u"개)에 걸렸습니다"_s),
                              false, false);
    // Done only after no check has refused, so a refused request leaves what the tick remembers of
    // this entry as it was.
    m_scheduleTick->forgetSuppressed(id);
    scheduleRunner(*entry);
}

// The map keeps its entry after a run has ended. The session must still be in the agent store to
// count, otherwise the caller would be handed the id of a closed one.
std::optional<QUuid> ScheduleSupervisor::scheduleSessionId(const QUuid& entryId) const
{
    const auto found = m_scheduleSessionByEntry.find(entryId);
    if (found == m_scheduleSessionByEntry.end() || !m_runtime.agentStore()->session(*found))
        return std::nullopt;
    return *found;
}

bool ScheduleSupervisor::scheduleSessionOpenable(const ScheduleEntry& entry)
{
    // An open session is enough by itself. Without one the transcript of the last Remote Control
    // run has to exist on disk, which is why the answer can change without any change to the
    // entry.
    if (scheduleSessionId(entry.id))
        return true;
    const std::optional<QString> transcript = remoteTranscriptPath(entry);
    return transcript && QFileInfo::exists(*transcript);
}

void ScheduleSupervisor::openScheduleSession(const ScheduleEntry& entry, Done done)
{
    // An empty callback is replaced, so the paths below can call it without a check.
    if (!done)
        done = [] {};
    if (const std::optional<QUuid> sessionId = scheduleSessionId(entry.id)) {
        m_runtime.windowTracker().presentSession(*sessionId);
        return done();
    }
    const std::optional<QString> transcript = remoteTranscriptPath(entry);
    const std::optional<ProjectCatalogEntry> project =
        m_runtime.projectService().catalog().entry(entry.alias);
    // Anything needed for resuming may have gone since the entry was shown: the project, the
    // session id or the file. The request then ends with `done` and no window is opened.
    if (!entry.lastRemoteSessionId || !transcript || !QFileInfo::exists(*transcript) || !project)
        return done();
    const ResumableSession resumable{*entry.lastRemoteSessionId,
                                     project->path,
                                     entry.alias,
                                     u"🔁 "_s + entry.name,
                                     entry.lastFiredAt.value_or(Clock::now()),
                                     *transcript};
    const QPointer<ScheduleSupervisor> weak(this);
    const QUuid entryId = entry.id;
    // Naming this object as the context brings the continuation back to its thread, where the
    // session and the windows may be touched.
    m_runtime.projectService().resumeSession(resumable).then(
        this, [weak, entryId, done](ProjectChat* session) {
            if (weak && session) {
                if (weak->remoteRunIsLive(entryId))
                    session->appendSystemNote(
                        u"📱 이 대화는 폰·웹에서 **아직 살아 있습니다**. 여기서 보내면 같은 대화에 "
                        u"세션이 둘로 갈립니다 — 보기만 하려면 그대로 두세요."_s);
                weak->m_runtime.windowTracker().presentSession(session->id());
            }
            done();
        });
}

void ScheduleSupervisor::forgetScheduleSession(const QUuid& sessionId)
{
    m_schedulePostedSomething.remove(sessionId);
    // A session that was not started by a schedule ends here, so the map and the marks are left
    // alone for it.
    if (!m_scheduleSessionIds.remove(sessionId))
        return;
    QHash<QUuid, QUuid> byEntry = m_scheduleSessionByEntry;
    QSet<QUuid> running = m_runningSchedules;
    // The map is keyed by entry, so the session is searched for by value. The entry's running mark
    // goes with its session; left in place it would make the runner refuse that entry's later
    // runs. Both sets are changed as copies and published after the loop.
    for (auto it = byEntry.begin(); it != byEntry.end();) {
        if (it.value() == sessionId) {
            running.remove(it.key());
            it = byEntry.erase(it);
        } else {
            ++it;
        }
    }
    publishField(this, m_scheduleSessionByEntry, byEntry, &ScheduleSupervisor::scheduleSessionByEntryChanged);
    publishField(this, m_runningSchedules, running, &ScheduleSupervisor::runningSchedulesChanged);
}

void ScheduleSupervisor::setScheduleRunning(const QUuid& entryId, bool running)
{
    QSet<QUuid> marks = m_runningSchedules;
    if (running)
        marks.insert(entryId);
    else
        marks.remove(entryId);
    publishField(this, m_runningSchedules, marks, &ScheduleSupervisor::runningSchedulesChanged);
}

// --- The runner and one run -------------------------------------------------------------------------------

void ScheduleSupervisor::wireScheduleRunner()
{
    const QPointer<ScheduleSupervisor> weak(this);
    scheduleRunner = [weak](const ScheduleEntry& entry) {
        if (!weak)
            return;
        // The runner is the common road for ticks and manual starts, so a second start of a live
        // entry is stopped here whoever asked for it. It is only logged: going through
        // finishSchedule would clear the mark and watchdog of the run that is going.
        if (weak->m_runningSchedules.contains(entry.id)) {
            weak->m_runtime.auditLogger().log(
                AuditEvent::info(quotedSchedule(entry) + u" 이미 실행 중 — 이번 요청은 무시"_s));
            return;
        }
        // Marked before the run is queued, so another request in the same turn of the event loop
        // is refused and the limit on concurrent runs counts this one at once.
        weak->setScheduleRunning(entry.id, true);
        // The run begins from the event loop, after the caller's own loop over admitted entries is
        // done. The timer belongs to the supervisor, so the call is dropped if that is destroyed
        // first, and the plain pointer stays valid inside it.
        QTimer::singleShot(0, weak.data(), [self = weak.data(), entry] { self->runSchedule(entry); });
    };
}

// A run that goes well passes here twice: first to ask the folder through runWhenFolderAnswers,
// then again with folderAnswered set. The checks below sit after that step, so they see the state
// as it is once the wait is over. Each refusal must leave through finishSchedule, because the
// runner has already marked the entry as running and a bare return would leave that mark standing.
void ScheduleSupervisor::runSchedule(const ScheduleEntry& entry, bool folderAnswered)
{
    const std::optional<ProjectCatalogEntry> project =
        m_runtime.projectService().catalog().entry(entry.alias);
    if (!project)
        return finishSchedule(entry, skipped(u"프로젝트 '"_s + entry.alias + u"'가 카탈로그에 없습니다"_s),
                              true, false);
    // The folder is asked first, on its lane: a mount that stopped answering holds up this run only, and is
    // named once it has been silent for as long as every other road waits. What it answers (a folder gone
    // or closed) is for the run itself to tell.
    if (!folderAnswered)
        return runWhenFolderAnswers(entry, project->path);
    // Other entries' runs only: the entry's own previous session stays open after its run and is closed
    // below, so it must not count as a run in its project.
    for (const QUuid& other : m_runningSchedules) {
        if (other == entry.id)
            continue;
        const auto sessionId = m_scheduleSessionByEntry.find(other);
        if (sessionId == m_scheduleSessionByEntry.end())
            continue;
        if (const ProjectChat* session = m_runtime.agentStore()->session(*sessionId);
            session && session->alias() == entry.alias)
            return finishSchedule(entry, skipped(u"그 프로젝트에 다른 회차가 도는 중"_s), false, false);
    }
    if (remoteBusyAliases(entry.id).contains(entry.alias))
        return finishSchedule(entry, skipped(u"그 프로젝트에 다른 Remote 세션이 열려 있습니다"_s), false,
                              false);
    if (const auto previous = m_scheduleSessionByEntry.find(entry.id);
        previous != m_scheduleSessionByEntry.end())
        if (ProjectChat* session = m_runtime.agentStore()->session(*previous)) {
            // An entry has one session at a time: a previous one still at work makes this run a
            // skip, and an idle one is closed to make room for the new one.
            if (session->isRunning())
                return finishSchedule(entry, skipped(u"직전 회차가 아직 실행 중"_s), false, false);
            m_runtime.projectService().closeSession(session);
            // A session forgotten through forgetScheduleSession takes its entry's mark with it, so
            // the mark is set again for the run now starting.
            setScheduleRunning(entry.id, true);
        }
    const std::optional<AgentPermissionMode> permission =
        AgentPermissionMode::fromRawValue(entry.profile.permissionRaw);
    // An unreadable permission refuses the run, while an unreadable model or effort further down
    // falls back to opus or medium. The permission decides what an agent may do with nobody
    // watching, so no other value is put in its place.
    if (!permission)
        return finishSchedule(entry, skipped(u"권한 값을 읽을 수 없습니다"_s), true, false);
    // Counted once the checks have passed and before the two kinds of run part, so Remote Control
    // runs are included and refusals above are not.
    UsageRecorder::record(FeatureSignal::scheduleRunStarted, m_runtime.preferences());
    if (entry.usesRemoteControl)
        return startRemoteControlRun(entry, *project, *permission);

    const ClaudeModel model = ClaudeModel::fromRawValue(entry.profile.modelRaw).value_or(ClaudeModel::opus);
    const AgentEffort effort =
        AgentEffort::fromRawValue(entry.profile.effortRaw).value_or(AgentEffort::medium);
    ProjectChat* session = nullptr;
    {
        // Views that pick a target among a project's sessions (the version window's change requests)
        // look when the store announces a session: it must already be known as unattended by then.
        const QSignalBlocker quiet(m_runtime.agentStore());
        session = m_runtime.agentStore()->newSession(
            *project, false, ClaudeProjectSettings{model, *permission, effort, std::nullopt});
        session->isUnattendedSchedule = true;
        session->extraAllowedTools = entry.allowedTools;
        session->unattendedMaxBudgetUSD =
            entry.profile.maxBudgetUSD && ProjectChatLaunch::budgetArgument(*entry.profile.maxBudgetUSD)
                ? entry.profile.maxBudgetUSD
                : std::nullopt;
        session->unattendedFallbackModels = entry.profile.fallbackModels.value_or(QStringList());
        session->setTitle(u"🔁 "_s + entry.name);
        m_scheduleSessionIds.insert(session->id());
    }
    // The blocker held back the store's own announcement. It is made here, when the session has
    // its unattended flag and its title and its id is in m_scheduleSessionIds.
    emit m_runtime.agentStore()->sessionsChanged();
    QHash<QUuid, QUuid> byEntry = m_scheduleSessionByEntry;
    // From here busyScheduleAliases, stop and the removal of the entry can find this run's session
    // by the entry's id.
    byEntry.insert(entry.id, session->id());
    publishField(this, m_scheduleSessionByEntry, byEntry, &ScheduleSupervisor::scheduleSessionByEntryChanged);

    const QPointer<ScheduleSupervisor> weak(this);
    const QPointer<ProjectChat> weakSession(session);
    const AgentPermissionMode mode = *permission;
    // Without a messenger there is no thread to open: the run is the agent's alone.
    if (!m_runtime.messengerBridge().messengerSetUp())
        return launchScheduleSession(entry, weakSession, mode, std::nullopt, false);
    // The launch waits for the answer about the thread, which may be none. The last argument, true
    // here and false without a messenger, keeps the two cases apart: no thread although one was
    // wanted turns a good run into a failed one in endScheduleRun, while a run that wanted none
    // simply succeeds.
    connectScheduleSession(session, entry, scheduleThreadHeader(entry, mode, Clock::now()),
                           [weak, weakSession, entry, mode](std::optional<SlackThreadKey> thread) {
                               if (weak)
                                   weak->launchScheduleSession(entry, weakSession, mode, thread, true);
                           });
}

void ScheduleSupervisor::launchScheduleSession(const ScheduleEntry& entry,
                                               const QPointer<ProjectChat>& session,
                                               AgentPermissionMode permission,
                                               std::optional<SlackThreadKey> thread, bool threadWanted)
{
    // Time may have passed while the thread was being opened, so the session is looked up again.
    // One that still exists but has left the store is stopped, and the run is recorded as skipped
    // without sending the prompt.
    if (!session || !m_runtime.agentStore()->session(session->id())) {
        if (session)
            session->stop();
        return finishSchedule(entry, skipped(u"실행 준비 중 세션이 닫혔습니다"_s), true, false);
    }
    // A missing thread does not hold the run back. It is logged now, and the outcome is judged
    // when the run ends.
    if (!thread && threadWanted)
        m_runtime.auditLogger().log(AuditEvent::systemError(
            quotedSchedule(entry) + u" 메신저 스레드를 못 열었습니다 — 결과가 DM으로 안 갑니다"_s));
    const QString note = safetyProfileNote(entry.profile, entry.allowedTools);
    if (permission == AgentPermissionMode::full)
        m_runtime.auditLogger().log(AuditEvent::info(quotedSchedule(entry) +
                                                     u" ⚠️ Full access로 무인 실행 시작("_s +
                                                     entry.alias + note + u")"_s));
    else
        m_runtime.auditLogger().log(AuditEvent::info(quotedSchedule(entry) + u" 실행 시작("_s + entry.alias +
                                                     u" · "_s + permission.rawValue() + note + u")"_s));

    QTimer* watchdog = armScheduleWatchdog(entry, session);
    if (session->isRunning()) {
        // Taken out of the map before it is deleted; finishSchedule would otherwise find the
        // pointer there and call deleteLater on a timer that is gone.
        m_scheduleWatchdogs.remove(entry.id);
        delete watchdog;
        return finishSchedule(entry, skipped(u"세션이 이미 실행 중"_s), true, false);
    }
    const QPointer<ScheduleSupervisor> weak(this);
    session->onUnattendedQuestionSkip = [weak, name = quotedSchedule(entry)](const QString& skipNote) {
        if (weak)
            weak->m_runtime.auditLogger().log(AuditEvent::info(name + u' ' + skipNote));
    };
    const QPointer<QTimer> weakWatchdog(watchdog);
    // The supervisor and the watchdog are held weakly, since either may be gone when the session
    // reports its end. The watchdog stops first: the outcome still waits for the relay, and a
    // limit passing in that time must not turn a finished run into a timed-out one.
    session->onRunFinished = [weak, session, entry, thread, threadWanted, weakWatchdog](bool ok) {
        if (weakWatchdog)
            weakWatchdog->stop();
        if (weak)
            weak->endScheduleRun(entry, session, thread, threadWanted, ok);
    };
    // Sent after both callbacks are in place, because a run that ended without onRunFinished would
    // have its outcome recorded by nobody.
    session->sendProgrammatic(entry.prompt);
    // The first message names a session after itself; a scheduled run keeps the entry's name.
    session->setTitle(u"🔁 "_s + entry.name);
    m_runtime.refreshAuditWriteFailure();
}

// Three parties share one Wait: the folder's answer, the notice that it is silent, and a timer
// that looks every second. Whichever calls `end` first settles the run, and the others then find
// `over` set and do nothing. An answer starts the run, silence past `until` records it as missed,
// and a run whose mark is gone ends without either.
void ScheduleSupervisor::runWhenFolderAnswers(const ScheduleEntry& entry, const QString& path)
{
    struct Wait {
        // The folder was named as not answering.
        bool told = false;
        // Answered, told as missed, or let go of (the entry deleted or stopped): nothing more is done.
        bool over = false;
    };
    const auto wait = std::make_shared<Wait>();
    const QDateTime asked = Clock::now();
    const QDateTime until = asked.addSecs(ScheduleGate::graceSeconds);
    const QPointer<ScheduleSupervisor> weak(this);
    // Ends the wait; false when it had ended already or the run is no longer this entry's.
    const auto end = [weak, wait, id = entry.id] {
        if (wait->over)
            return false;
        // Set even when the run's mark is gone, so later calls stop at the check above. The return
        // value then tells the caller whether there is still a run to start or to record as
        // missed.
        wait->over = true;
        if (wait->told)
            weak->setFolderWait(id, std::nullopt);
        return weak->m_runningSchedules.contains(id);
    };
    // As a clock time is: started within the grace, or told once as missed. A folder silent past it keeps
    // the run no longer, however long the call into it stays out; one that is only slow is waited for.
    const auto missed = [weak, entry, path, asked] {
        weak->finishSchedule(
            entry,
            skipped(u"프로젝트 폴더가 응답하지 않아 "_s +
                    ScheduleTimeZone::stamp(asked, ScheduleTimeZone::resolve(entry.timeZoneID)) +
                    u" 회차를 놓쳤습니다("_s + path + u")"_s),
            true, false);
    };
    FutureOnOwner::onFinished(
        this, ProjectFolder::problemLater(path),
        [this, entry, path, wait, end](const std::optional<ProjectFolder::Problem>&) {
            const bool told = wait->told;
            if (!end())
                return;
            if (told)
                m_runtime.auditLogger().log(AuditEvent::info(
                    quotedSchedule(entry) + u" 프로젝트 폴더가 응답해 실행합니다("_s + path + u")"_s));
            // Goes through runSchedule from the top, so the project is looked up again and may
            // have left the catalog during the wait.
            runSchedule(entry, true);
        });
    ProjectFolder::tellWhenSilent(
        this, path, ProjectFolder::notAnsweringAfterMs(),
        [this, wait, id = entry.id] { return !wait->over && m_runningSchedules.contains(id); },
        [this, entry, path, until, wait, end, missed] {
            // A notice that comes only at or after the deadline ends the run as missed straight
            // away; publishing a wait that is already over would serve nobody.
            if (Clock::now() >= until) {
                if (end())
                    missed();
                return;
            }
            // The timer below applies the deadline only once this is set, so a run is recorded as
            // missed only after its folder was found silent.
            wait->told = true;
            setFolderWait(entry.id, ScheduleFolderWait{path, until});
            const ProjectFolder::Problem silent{ProjectFolder::Problem::Kind::notAnswering, path};
            m_runtime.auditLogger().log(AuditEvent::systemError(
                quotedSchedule(entry) + u' ' + silent.summary() + u" — 응답하면 실행하고, "_s +
                ScheduleTimeZone::stamp(until, ScheduleTimeZone::resolve(entry.timeZoneID)) +
                u"까지 응답이 없으면 이번 회차는 건너뜁니다"_s));
        });
    // Looked at every second on the application's clock, as the tick looks at clock times.
    auto* deadline = new QTimer(this);
    deadline->setInterval(std::chrono::seconds(1));
    connect(deadline, &QTimer::timeout, this, [this, deadline, wait, end, missed, until, id = entry.id] {
        // A run that ended meanwhile (its entry removed, or the quit) waits for its folder no longer.
        if (!wait->over && !m_runningSchedules.contains(id))
            end();
        if (wait->over) {
            // deleteLater, because this is the timer's own handler.
            deadline->deleteLater();
            return;
        }
        // A folder not yet named as silent is waited for even past the deadline. If the notice
        // then comes, it sees that `until` has passed and ends the run itself.
        if (!wait->told || Clock::now() < until)
            return;
        deadline->deleteLater();
        if (end())
            missed();
    });
    deadline->start();
}

void ScheduleSupervisor::setFolderWait(const QUuid& entryId, const std::optional<ScheduleFolderWait>& wait)
{
    // Changed as a copy and published whole. Passing no wait removes the entry, and doing so for
    // an entry that has none leaves the map as it was.
    QHash<QUuid, ScheduleFolderWait> waits = m_folderWaits;
    if (wait)
        waits.insert(entryId, *wait);
    else
        waits.remove(entryId);
    publishField(this, m_folderWaits, waits, &ScheduleSupervisor::folderWaitsChanged);
}

// Looks at the limit once per poll, so a run may go on for up to about one poll interval beyond
// it. The deadline is held in milliseconds: a limit of 90 seconds would add 90,000 to the boot
// clock. The timer is listed by entry, so finishSchedule can take it down, and a newer run's
// watchdog replaces an older one.
QTimer* ScheduleSupervisor::armScheduleWatchdog(const ScheduleEntry& entry, ProjectChat* session)
{
    // Polls the boot clock: time the machine sleeps counts toward the limit.
    const qint64 deadline = Clock::bootMillis() + qint64(scheduleWatchdogTimeout.count()) * 1000;
    auto* watchdog = new QTimer(this);
    watchdog->setInterval(scheduleWatchdogPoll);
    const QPointer<ProjectChat> weakSession(session);
    connect(watchdog, &QTimer::timeout, this, [this, weakSession, watchdog, deadline, entry] {
        if (Clock::bootMillis() < deadline)
            return;
        watchdog->stop();
        // Without onRunFinished nobody waits for this session's end any more, as after stop has
        // cleared it, so there is no run to time out.
        if (!weakSession || !weakSession->onRunFinished)
            return;
        m_runtime.auditLogger().log(
            AuditEvent::systemError(quotedSchedule(entry) + u" 시간 초과 — 세션을 중지합니다"_s));
        // Marked before the session is stopped. Stopping ends the run, and the end leads through
        // onRunFinished to endScheduleRun, which would judge it as an ordinary end if the mark
        // were not there yet.
        m_scheduleTimedOut.insert(entry.id);
        weakSession->stop();
    });
    if (QTimer* previous = m_scheduleWatchdogs.take(entry.id))
        previous->deleteLater();
    m_scheduleWatchdogs.insert(entry.id, watchdog);
    watchdog->start();
    return watchdog;
}

void ScheduleSupervisor::endScheduleRun(const ScheduleEntry& entry, const QPointer<ProjectChat>& session,
                                        const std::optional<SlackThreadKey>& thread, bool threadWanted,
                                        bool ok)
{
    const QUuid sessionId = session ? session->id() : QUuid();
    const QPointer<ScheduleSupervisor> weak(this);
    // Holds from here until finishSchedule removes it. In between the agent is done but the entry
    // still counts as running, and stop uses this set to tell the two states apart.
    m_scheduleRunsEnding.insert(entry.id);
    // The final reply was handed to the relay just before this; its delivery decides the outcome.
    whenScheduleRelaysSettle(sessionId, [weak, entry, session, thread, threadWanted, ok] {
        if (!weak)
            return;
        ScheduleSupervisor& self = *weak;
        // The session may have been closed while the relay settled. The counts then read as 0 and
        // the error texts as absent, and `ok` alone decides between success and failure.
        ProjectChat* live =
            session && self.m_runtime.agentStore()->session(session->id()) ? session.data() : nullptr;
        const qint64 denials = live ? live->lastDenials() : 0;
        const QString tally = live ? live->deniedToolTally() : QString();
        const qint64 loadedFileDenials = live ? live->lastLoadedFileDenials() : 0;
        const bool erroredResult = live && live->lastRunHadErrorResult();
        ScheduleRunOutcome result;
        // Asked first, because a run stopped by the watchdog also ends through here and is to read
        // as timed out whatever `ok` says.
        if (self.m_scheduleTimedOut.contains(entry.id))
            result = outcome(ScheduleRunOutcome::Kind::timedOut);
        else if (ok && !erroredResult && !thread && threadWanted)
            // A messenger is set up and the result was to reach it: nobody hears of this run.
            result = outcome(ScheduleRunOutcome::Kind::failed,
                             u"메신저 스레드를 못 열어 결과가 전달되지 않았습니다"_s);
        else if (ok && !erroredResult) {
            // The agent answered: the run succeeded. A reply that did not reach the thread is a note on it,
            // so chains waiting for a success still fire.
            std::optional<QString> note;
            // The note needs both a thread that should have received the reply and a session to
            // look up. With either missing, nothing is said about delivery.
            if (thread && live && !self.m_schedulePostedSomething.contains(live->id()))
                note = u"결과가 메신저로 전달되지 않았습니다(빈 응답이거나 전송 실패)"_s;
            // The tally is stored as the reason, which summary shows only beside a count of at
            // least 1. A run without denials therefore reads as a plain success.
            result =
                outcome(ScheduleRunOutcome::Kind::succeeded,
                        tally.isEmpty() ? std::nullopt : std::optional<QString>(tally), int(denials), note);
        } else {
            result = outcome(ScheduleRunOutcome::Kind::failed,
                             scheduleFailureReason(entry.profile, live ? live->lastError() : std::nullopt,
                                                   live ? live->lastRunErrorSubtype() : std::nullopt,
                                                   erroredResult));
        }
        // Must follow the choice above, since finishSchedule clears the timed-out mark that it
        // reads. The outcome is recorded before any report is posted, so it does not depend on the
        // report arriving.
        self.finishSchedule(entry, result, false, false);
        if (!thread || !live)
            return;
        self.m_schedulePostedSomething.remove(live->id());
        const bool success =
            result.kindRaw == ScheduleRunOutcome::rawValue(ScheduleRunOutcome::Kind::succeeded);
        const SlackThreadKey key = *thread;
        const std::optional<QString> reason = success ? std::nullopt : result.reason;
        // Everything the report needs was copied beforehand, because the session may be closed by
        // the time this runs. The timer belongs to the supervisor, so the reference to it cannot
        // outlive it here.
        QTimer::singleShot(0, &self, [&self, entry, key, success, denials, tally, loadedFileDenials, reason] {
            self.postScheduleReport(entry, key, success, denials, tally, loadedFileDenials, reason);
        });
    });
}

// --- Finishing ------------------------------------------------------------------------------------------

void ScheduleSupervisor::finishSchedule(const ScheduleEntry& entry, const ScheduleRunOutcome& result,
                                        bool systemError, bool keepsRemoteRun)
{
    // Refusals and finished runs both end here. The marks are cleared first, then the outcome is
    // stored and published, and the finish signal comes last, so what it sets off finds the entry
    // ended with its outcome in place.
    setScheduleRunning(entry.id, false);
    m_scheduleRunsEnding.remove(entry.id);
    // A Remote Control process still running belongs to an earlier run of the entry (one handed off to the
    // phone): a refusal or another run's end neither ends it nor lets go of it. It stays listed, so its own
    // end still records its outcome, and stop and removal still reach it.
    if (!keepsRemoteRun && !remoteRunIsLive(entry.id))
        dropRemoteRun(entry.id, false);
    // Taken out of the map at once but deleted later, since this call may come from the watchdog's
    // own handler by way of the stopped session.
    if (QTimer* watchdog = m_scheduleWatchdogs.take(entry.id))
        watchdog->deleteLater();
    m_scheduleTimedOut.remove(entry.id);
    // An entry the store no longer knows records nothing here, but its end is still logged below.
    m_scheduleStore.recordOutcome(entry.id, result);
    publishField(this, m_schedules, m_scheduleStore.entries(), &ScheduleSupervisor::schedulesChanged);
    const QString line = quotedSchedule(entry) + u' ' + result.summary();
    const std::optional<ScheduleRunOutcome::Kind> kind = ScheduleRunOutcome::kindFromRawValue(result.kindRaw);
    const bool alarming =
        kind == ScheduleRunOutcome::Kind::failed || kind == ScheduleRunOutcome::Kind::timedOut;
    // A caller can ask for an error entry, and failed and timed-out runs get one without asking.
    // So a skip for an empty prompt, passed with true, is logged as an error, and a skip for a
    // busy project, passed with false, as information.
    m_runtime.auditLogger().log(systemError || alarming ? AuditEvent::systemError(line)
                                                        : AuditEvent::info(line));
    emitScheduleSignal(entry, result);
}

void ScheduleSupervisor::emitScheduleSignal(const ScheduleEntry& entry, const ScheduleRunOutcome& result)
{
    const std::optional<ScheduleRunOutcome::Kind> kind = ScheduleRunOutcome::kindFromRawValue(result.kindRaw);
    // Entries waiting on another run hear of these three kinds only. A skipped, handed-off or
    // stopped run starts no chain, and neither does an unknown kind: an empty `kind` differs from
    // all three and returns here, so the value read below is present.
    if (kind != ScheduleRunOutcome::Kind::succeeded && kind != ScheduleRunOutcome::Kind::failed &&
        kind != ScheduleRunOutcome::Kind::timedOut)
        return;
    queueScheduleSignal(ScheduleGate::Signal{entry.id, *kind, Clock::now()});
}

// --- Texts ----------------------------------------------------------------------------------------------

std::optional<QString> ScheduleSupervisor::emptyPromptReason(const ScheduleEntry& entry)
{
    // A prompt of blanks and line breaks counts as empty too.
    if (entry.prompt.trimmed().isEmpty())
        return u"프롬프트가 비어 있습니다"_s;
    return std::nullopt;
}

// Describes the limits of a run for the audit line. The text brings its own leading separator, so
// it can follow the permission directly: fallbacks a and b alone give " · 폴백 a,b", and a profile
// with nothing to tell gives an empty text.
QString ScheduleSupervisor::safetyProfileNote(const ScheduleRunProfile& profile,
                                              const QStringList& allowedTools)
{
    QStringList parts;
    if (profile.maxBudgetUSD)
        if (const std::optional<QString> budget = ProjectChatLaunch::budgetArgument(*profile.maxBudgetUSD))
            parts.append(u"상한 $"_s + *budget);
    QStringList fallbacks;
    // Empty names are passed over, so they leave no stray commas in the joined text.
    for (const QString& model : profile.fallbackModels.value_or(QStringList()))
        if (!model.isEmpty())
            fallbacks.append(model);
    if (!fallbacks.isEmpty())
        parts.append(u"폴백 "_s + fallbacks.join(u','));
    if (const QStringList denied = UnsupervisedToolDenylist::denied(allowedTools); !denied.isEmpty())
        parts.append(u"차단 "_s + denied.join(u','));
    return parts.isEmpty() ? QString() : u" · "_s + parts.join(u" · "_s);
}

QString ScheduleSupervisor::scheduleFailureReason(const ScheduleRunProfile& profile,
                                                  const std::optional<QString>& lastError,
                                                  const std::optional<QString>& errorSubtype,
                                                  bool erroredResult)
{
    // The budget stop is told before any error text, because it names a cause the user can change
    // in the schedule itself. After it come the session's own last error and then a general line.
    if (errorSubtype == u"error_max_budget_usd"_s) {
        QString budget;
        // The amount appears only when a cap is set and can be written as an argument. Otherwise
        // the sentence closes up and reads 비용 상한에 도달해 멈췄습니다.
        if (profile.maxBudgetUSD)
            if (const std::optional<QString> text = ProjectChatLaunch::budgetArgument(*profile.maxBudgetUSD))
                budget = u" $"_s + *text;
        return u"비용 상한"_s + budget + u"에 도달해 멈췄습니다"_s;
    }
    if (lastError && !lastError->isEmpty())
        return *lastError;
    // With no error text the flag still separates an agent that ended with an error result from a
    // run that failed in some other way.
    return erroredResult ? u"에이전트가 오류로 끝냈습니다"_s : u"실행 실패"_s;
}
