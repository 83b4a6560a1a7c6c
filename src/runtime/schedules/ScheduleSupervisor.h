#pragma once
// The run supervisor: owns schedules.json and the 30-second tick, starts each admitted entry as an
// unattended in-app session or a Remote Control process, watches it, relays its replies to its messenger
// thread and records its outcome. Publishes the list, the load error and the running marks the schedules
// window shows. Reaches the projects, the sessions and the messenger threads through the controller.

#include "runtime/schedules/RemoteControlRun.h"
#include "runtime/schedules/ScheduleEntry.h"
#include "runtime/schedules/ScheduleFolderWait.h"
#include "runtime/schedules/ScheduleGate.h"
#include "runtime/schedules/ScheduleRunOutcome.h"
#include "runtime/schedules/ScheduleStore.h"

#include <agent/options/AgentPermissionMode.h>
#include <agent/options/UnsupervisedToolDenylist.h>
#include <agent/session/ChatMessage.h>
#include <core/messaging/MessengerPlatform.h>
#include <core/messaging/SlackThreadKey.h>
#include <core/projects/ProjectCatalogEntry.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ProjectChat;
class QTimer;
class Runtime;
class ScheduleTick;

class ScheduleSupervisor : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;

    static constexpr std::chrono::milliseconds scheduleTickInterval{30'000};
    static constexpr std::chrono::seconds scheduleWatchdogTimeout{1800};
    // The watchdog reads the boot clock this often, so time asleep counts and tests can move the clock.
    static constexpr std::chrono::milliseconds scheduleWatchdogPoll{1000};
    static constexpr qsizetype slackPieceLimit = 2800;
    static constexpr qsizetype telegramPieceLimit = 3800;

    // `runtime` owns the supervisor and outlives it.
    ScheduleSupervisor(Runtime& runtime, const QString& schedulesURL, QObject* parent = nullptr);
    ~ScheduleSupervisor() override;

    // Loads the list, installs the runner and starts the tick; the controller's start() calls it.
    void start();
    // Ends the tick, the watchdogs and every Remote Control process, and drops the running marks. The
    // application quits: a run it cuts short is recorded as ended by the quit, not as the run's failure.
    void stop();
    // No Remote Control process that stop() ended is still running.
    bool stopSettled() const;

    // Reads schedules.json and publishes the entries and the load error.
    void loadSchedules();
    // One tick at `now`; does nothing until a runner is installed.
    void scheduleTick(const QDateTime& now);
    bool scheduleTickRunning() const;
    // Starts one scheduled run; installed by start() through wireScheduleRunner().
    std::function<void(const ScheduleEntry&)> scheduleRunner;
    ScheduleStore& scheduleStore() { return m_scheduleStore; }
    QList<ScheduleGate::Signal> pendingScheduleSignals() const { return m_pendingScheduleSignals; }
    // Queues a finish signal for the next tick.
    void queueScheduleSignal(const ScheduleGate::Signal& signal) { m_pendingScheduleSignals.append(signal); }

    // The schedules window's operations: each shows at once and is written off the main thread; one that
    // could not be written is taken back and reported. A removed schedule's run ends once the removal is on
    // disk.
    // `saved` is told whether the entry reached the disk.
    void upsertSchedule(const ScheduleEntry& entry, std::function<void(bool saved)> saved = {});
    void removeSchedule(const QUuid& id);
    void setScheduleEnabled(const QUuid& id, bool enabled);
    void runScheduleNow(const QUuid& id);
    std::optional<QUuid> scheduleSessionId(const QUuid& entryId) const;
    bool scheduleSessionOpenable(const ScheduleEntry& entry);
    // `done` runs once the session is presented or nothing was found to open.
    void openScheduleSession(const ScheduleEntry& entry, Done done = {});
    // Called when a session closes: drops its schedule marks and any running mark that still points to it.
    void forgetScheduleSession(const QUuid& sessionId);
    // Installs `scheduleRunner`; start() calls it.
    void wireScheduleRunner();

    static std::optional<QString> emptyPromptReason(const ScheduleEntry& entry);
    static QString safetyProfileNote(const ScheduleRunProfile& profile, const QStringList& allowedTools);
    static QString scheduleFailureReason(const ScheduleRunProfile& profile,
                                         const std::optional<QString>& lastError,
                                         const std::optional<QString>& errorSubtype, bool erroredResult);
    static QString scheduleThreadHeader(const ScheduleEntry& entry, AgentPermissionMode permission,
                                        const QDateTime& at);
    // Pieces of at most the messenger's limit in user-perceived characters, numbered when more than one.
    static QStringList chunkForMessenger(const QString& text, MessengerPlatform platform);
    // The end-of-run report's text; none when there is nothing to report. `loadedFileDenials` of the
    // denials were writes to files that later sessions load, which no allowed tool re-opens.
    // A failure's report carries its reason, when there is one, on a line of its own.
    static std::optional<QString> scheduleReportText(const QString& name, bool success, qint64 denials,
                                                     const QString& tally, qint64 loadedFileDenials = 0,
                                                     const std::optional<QString>& reason = std::nullopt);
    void connectScheduleSession(ProjectChat* session, const ScheduleEntry& entry, const QString& header,
                                std::function<void(std::optional<SlackThreadKey>)> done);
    void postScheduleReport(const ScheduleEntry& entry, const SlackThreadKey& thread, bool success,
                            qint64 denials, const QString& tally, qint64 loadedFileDenials,
                            const std::optional<QString>& reason);

    // Remote Control runs. The executable is the CLI locator's one lookup unless a caller (tests) names
    // another lookup; either runs off the main thread, and the run starts when it has answered.
    std::function<std::optional<QString>()> locateRemoteExecutable;
    void startRemoteControlRun(const ScheduleEntry& entry, const ProjectCatalogEntry& project,
                               AgentPermissionMode permission);
    // `realProjectDir`: the project's folder with its links resolved, read off the main thread.
    void startRemoteControlRunWith(const std::optional<QString>& executable, const ScheduleEntry& entry,
                                   const ProjectCatalogEntry& project, AgentPermissionMode permission,
                                   const QString& realProjectDir);
    // `places`: the project the run works in and the CLI configuration folder and file of its account.
    static QStringList remoteControlArguments(const ScheduleEntry& entry, AgentPermissionMode permission,
                                              const QUuid& sessionId,
                                              const UnsupervisedToolDenylist::RunPlaces& places);
    std::optional<QString> remoteTranscriptPath(const ScheduleEntry& entry);
    static QString remoteSessionName(const ScheduleEntry& entry);
    void recordRemoteOutcome(const ScheduleEntry& entry, const RemoteControlRun::Termination& result);
    void recordRemoteOutcomeFrom(const ScheduleEntry& entry, const RemoteControlRun::Termination& result,
                                 const QList<ChatMessage>& messages);
    static QString remoteSummary(const QString& text, qsizetype limit);
    // Projects with a live Remote Control process, other than `excluding`'s.
    QSet<QString> remoteBusyAliases(const std::optional<QUuid>& excluding) const;
    bool remoteRunIsLive(const QUuid& entryId) const;
    RemoteControlRun* remoteRun(const QUuid& entryId) const { return m_remoteRuns.value(entryId); }

    // --- Published state --------------------------------------------------------------------------------
    const QList<ScheduleEntry>& schedules() const { return m_schedules; }
    std::optional<QString> scheduleLoadError() const { return m_scheduleLoadError; }
    QHash<QUuid, QUuid> scheduleSessionByEntry() const { return m_scheduleSessionByEntry; }
    QSet<QUuid> runningSchedules() const { return m_runningSchedules; }
    // The runs waiting for a project folder that has gone the shared measure without an answer.
    QHash<QUuid, ScheduleFolderWait> folderWaits() const { return m_folderWaits; }
    // The schedules whose last run record could not be written to schedules.json: shown, but gone after a
    // restart.
    QSet<QUuid> unstoredRunRecords() const { return m_scheduleStore.unstoredRecords(); }
    // In-app sessions started by scheduled runs (not published).
    QSet<QUuid> scheduleSessionIds() const { return m_scheduleSessionIds; }

signals:
    void schedulesChanged();
    void scheduleLoadErrorChanged();
    void scheduleSessionByEntryChanged();
    void runningSchedulesChanged();
    void folderWaitsChanged();
    // A project's folder was resolved: whether a run's session can be opened may have changed.
    void scheduleSessionsOpenableChanged();
    void unstoredRunRecordsChanged();

private:
    // After a removal reached the disk: the entry's session, run and marks go.
    void removedSchedule(const QUuid& id);
    void startScheduleTick(std::chrono::milliseconds interval);
    QSet<QString> busyScheduleAliases() const;
    // The application's environment with the active account's laid over it, without the child-session mark.
    QMap<QString, QString> remoteChildEnvironment() const;
    // Drops the entry's run from the map; its process is terminated only when asked.
    void dropRemoteRun(const QUuid& entryId, bool terminate);
    // `folderAnswered`: the project's folder has answered for this run; until then it is asked first.
    void runSchedule(const ScheduleEntry& entry, bool folderAnswered = false);
    // Asks the project's folder on its lane and runs the entry again once it answers. A folder silent for
    // the shared measure is named in the row and the audit log; one that answers after the run's grace has
    // passed has the occasion told as missed.
    void runWhenFolderAnswers(const ScheduleEntry& entry, const QString& path);
    void setFolderWait(const QUuid& entryId, const std::optional<ScheduleFolderWait>& wait);
    // `threadWanted`: a messenger is set up, so the run's result was to go to a thread of its own.
    void launchScheduleSession(const ScheduleEntry& entry, const QPointer<ProjectChat>& session,
                               AgentPermissionMode permission, std::optional<SlackThreadKey> thread,
                               bool threadWanted);
    void endScheduleRun(const ScheduleEntry& entry, const QPointer<ProjectChat>& session,
                        const std::optional<SlackThreadKey>& thread, bool threadWanted, bool ok);
    QTimer* armScheduleWatchdog(const ScheduleEntry& entry, ProjectChat* session);
    void finishSchedule(const ScheduleEntry& entry, const ScheduleRunOutcome& outcome, bool systemError,
                        bool keepsRemoteRun);
    void emitScheduleSignal(const ScheduleEntry& entry, const ScheduleRunOutcome& outcome);
    void setScheduleRunning(const QUuid& entryId, bool running);
    void relayScheduleReply(const QPointer<ProjectChat>& session, const SlackThreadKey& thread,
                            const QString& text);
    void postSchedulePieces(QUuid sessionId, SlackThreadKey thread, QStringList pieces, bool delivered);
    // Runs `then` once every relay of the session's replies has tried all its pieces.
    void whenScheduleRelaysSettle(const QUuid& sessionId, std::function<void()> then);

    Runtime& m_runtime;
    ScheduleStore m_scheduleStore;
    std::unique_ptr<ScheduleTick> m_scheduleTick;
    QTimer* m_scheduleTickTimer = nullptr;
    QList<ScheduleGate::Signal> m_pendingScheduleSignals;
    QSet<QUuid> m_schedulePostedSomething;
    QSet<QUuid> m_scheduleSessionIds;
    QSet<QUuid> m_scheduleTimedOut;
    // Entries whose run has ended, its outcome waiting for the relay of its last reply.
    QSet<QUuid> m_scheduleRunsEnding;
    QHash<QUuid, QTimer*> m_scheduleWatchdogs;
    QHash<QUuid, int> m_scheduleRelaysInFlight;
    QHash<QUuid, QList<std::function<void()>>> m_scheduleRelayWaiters;
    QHash<QUuid, QPointer<RemoteControlRun>> m_remoteRuns;
    // Project folders whose real path is being resolved on their lane for remoteTranscriptPath().
    QSet<QString> m_resolvingRealPaths;

    // Published.
    QList<ScheduleEntry> m_schedules;
    std::optional<QString> m_scheduleLoadError;
    QHash<QUuid, QUuid> m_scheduleSessionByEntry;
    QSet<QUuid> m_runningSchedules;
    QHash<QUuid, ScheduleFolderWait> m_folderWaits;
};
