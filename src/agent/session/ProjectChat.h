#pragma once
// One agent session: a conversation bound to a project folder and an account, driving one `claude` child at
// a time in stream-json. Views watch its fields (one change signal each) and its rows (a list model); the
// controller and the session store follow it through the `on…` hooks. Main thread only.

#include "BackgroundTask.h"
#include "ChatMessage.h"
#include "ConversationModel.h"
#include "PermissionChoice.h"
#include "PermissionRequest.h"
#include "ProjectChatChildLink.h"
#include "ProjectChatDispatch.h"
#include "ProjectChatLaunch.h"
#include "QuestionAnswer.h"
#include "QuestionRequest.h"
#include "QueuedLocalSend.h"
#include "agent/context/ContextBaseline.h"
#include "agent/context/ContextLive.h"
#include "agent/limits/RateLimitStatus.h"
#include "agent/options/AgentEffort.h"
#include "agent/options/AgentPermissionMode.h"
#include "agent/options/ClaudeModel.h"
#include "agent/options/ClaudeProjectSettings.h"
#include "agent/options/IssueRecommendedRun.h"
#include "agent/options/UnsupervisedToolDenylist.h"
#include "agent/stream/SessionTokenUsage.h"
#include "agent/stream/StreamLine.h"
#include "agent/stream/StreamObservation.h"

#include <core/accounts/AIAccount.h>
#include <core/messaging/SlackThreadKey.h>
#include <core/prefs/AnswerLanguage.h>

#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

class ProjectChat : public QObject {
    Q_OBJECT
public:
    ProjectChat(const QUuid& id, const QString& alias, const QString& cwd, const QString& title,
                const std::optional<AIAccount>& account,
                const std::optional<QMap<QString, QString>>& resolvedEnv = std::nullopt,
                QObject* parent = nullptr);
    ~ProjectChat() override;

    // --- Identity and set-up --------------------------------------------------------------------------
    QUuid id() const { return m_id; }
    QString alias() const { return m_alias; }
    QString cwd() const { return m_cwd; }
    const std::optional<AIAccount>& account() const { return m_account; }
    const QMap<QString, QString>& resolvedEnv() const { return m_resolvedEnv; }

    // Set-up fields of the owner (session store, controller); read by the engine when a child starts.
    bool isUnattendedSchedule = false;
    bool startedFromMessenger = false;
    QStringList extraAllowedTools;
    std::optional<double> unattendedMaxBudgetUSD;
    QStringList unattendedFallbackModels;

    // Hooks, called synchronously on the main thread when set.
    std::function<void(const QString&)> onAssistantComplete;
    std::function<void(const PermissionRequest&)> onPermissionWait;
    std::function<void(const QuestionRequest&)> onQuestionWait;
    std::function<void(const QString&)> onUnattendedQuestionSkip;
    // A turn that ended in an error, with the CLI's reason (or why its child could not start); called before
    // the turn's end is reported. Not for a turn the user stopped or interrupted.
    std::function<void(const QString&)> onTurnError;
    // Cleared before it is called, so it fires once per installation.
    std::function<void(bool)> onRunFinished;
    std::function<void(const RateLimitStatus&)> onRateLimit;
    std::function<void(const QString&)> onStreamNote;

    void applyProjectDefaults(const ClaudeProjectSettings& settings);
    // The project's CLI settings, read on the folder's lane: applied when they come to each choice the user
    // has not changed meanwhile. A start waits for them.
    void awaitProjectDefaults(const QFuture<ClaudeProjectSettings>& settings);
    void applyIssueRecommendation(const IssueRecommendedRun& recommendation);
    void seedResume(const QString& sessionId, const QList<ChatMessage>& messages,
                    const QList<BackgroundTask>& backgroundTasks);
    void seedRestoredContext(const std::optional<ContextLive>& restored);
    void appendSystemNote(const QString& text);

    // --- Observable state -------------------------------------------------------------------------------
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    ConversationModel* conversation() const { return m_conversation; }
    const QList<ChatMessage>& messages() const { return m_conversation->messages(); }
    bool isRunning() const { return m_isRunning; }
    qint64 composerFocusToken() const { return m_composerFocusToken; }
    void setComposerFocusToken(qint64 token);
    ClaudeModel model() const { return m_model; }
    void setModel(ClaudeModel model);
    AgentPermissionMode permissionMode() const { return m_permissionMode; }
    void setPermissionMode(AgentPermissionMode mode);
    std::optional<AgentPermissionMode> spawnedPermissionMode() const { return m_spawnedPermissionMode; }
    AgentEffort effort() const { return m_effort; }
    void setEffort(AgentEffort effort);
    QString composerInput() const { return m_composerInput; }
    void setComposerInput(const QString& text);
    QStringList attachments() const { return m_attachments; }
    std::optional<SlackThreadKey> threadKey() const { return m_threadKey; }
    void setThreadKey(const std::optional<SlackThreadKey>& key);
    std::optional<PermissionRequest> pendingPermission() const { return m_pendingPermission; }
    std::optional<QuestionRequest> pendingQuestion() const { return m_pendingQuestion; }
    std::optional<QString> currentActivity() const { return m_currentActivity; }
    const QList<BackgroundTask>& backgroundTasks() const { return m_backgroundTasks; }
    std::optional<QDateTime> runStartedAt() const { return m_runStartedAt; }
    bool interruptAvailable() const { return m_interruptAvailable; }
    QStringList slashCommands() const { return m_slashCommands; }
    const QList<QueuedLocalSend>& pendingLocalSends() const { return m_pendingLocalSends; }
    // The queue as the user leaves it; the empty list drops every queued send (none of them is sent).
    void setPendingLocalSends(const QList<QueuedLocalSend>& sends);
    std::optional<double> lastCostUSD() const { return m_lastCostUSD; }
    std::optional<SessionTokenUsage> sessionTokens() const { return m_sessionTokens; }
    std::optional<ContextLive> contextLive() const { return m_contextLive; }
    std::optional<ContextBaseline> contextBaseline() const { return m_contextBaseline; }
    void setContextBaseline(const std::optional<ContextBaseline>& baseline);
    bool contextBaselineLoading() const { return m_contextBaselineLoading; }
    void setContextBaselineLoading(bool loading);
    std::optional<QString> contextBaselineError() const { return m_contextBaselineError; }
    void setContextBaselineError(const std::optional<QString>& error);
    std::optional<ClaudeModel> contextBaselineModel() const { return m_contextBaselineModel; }
    void setContextBaselineModel(const std::optional<ClaudeModel>& model) { m_contextBaselineModel = model; }
    // Measures the start-up context with a separate report run (at most one at a time); without `force`
    // only when no baseline of the current model is known. Returns at once.
    void refreshContextBaseline(bool force);
    std::optional<RateLimitStatus> rateLimit() const { return m_rateLimit; }
    const StreamObservation& streamObservation() const { return m_dispatch.observation(); }
    qint64 lastDenials() const { return m_lastDenials; }
    QStringList lastDeniedTools() const { return m_lastDeniedTools; }
    // Of the last turn's denials, those of writes to files that later sessions load.
    qint64 lastLoadedFileDenials() const { return m_lastLoadedFileDenials; }
    std::optional<QString> lastError() const { return m_lastError; }
    bool lastRunHadErrorResult() const { return m_lastRunHadErrorResult; }
    std::optional<QString> lastRunErrorSubtype() const { return m_lastRunErrorSubtype; }
    std::optional<QString> sessionId() const { return m_sessionId; }
    std::optional<QString> resumedSessionId() const { return m_resumedSessionId; }
    // The child whose output the session reads now; null when none. The controller ends it at shutdown.
    ChildProcess* process() const;

    // Derived values.
    QString deniedToolTally() const;
    bool hasRunningBackgroundTask() const;
    std::optional<AgentPermissionMode> stalePermissionMode() const;

    // --- Sending and turns ------------------------------------------------------------------------------
    void send(const QString& text);
    void sendPanelAction(const QString& text);
    void sendProgrammatic(const QString& text);
    // The controller's send for a messenger message: trimmed, ignored when empty.
    void sendRemote(const QString& text);
    void enqueue(const QString& text, bool remote, bool interactive, const QStringList& attachments);
    bool softInterrupt();
    void stop();
    // Adds a file to the next prompt; false for a folder, a missing file or a path the prompt cannot carry.
    // Looks at the file, so it blocks as long as its file system does.
    bool addAttachment(const QString& path);
    // The path a file is attached under (`~` expanded, absolute and clean), or none where addAttachment
    // would refuse it. Blocks like addAttachment; may run on any thread.
    static std::optional<QString> attachablePath(const QString& path);
    // Adds a path attachablePath gave, without looking at the file again.
    void addAttachablePath(const QString& path);
    void removeAttachment(const QString& path);

    // --- Prompts ----------------------------------------------------------------------------------------
    void respondToPermission(PermissionChoice choice);
    void respondToQuestion(const QList<QuestionAnswer>& answers);

    // --- Stream -----------------------------------------------------------------------------------------
    // Where the current child's lines go; lines may also be fed here directly, with no child at all.
    ProjectChatDispatch& dispatch() { return m_dispatch; }

    // --- Launch -----------------------------------------------------------------------------------------
    // What the next child starts with; ProjectChatLaunch::arguments turns it into the command line.
    ProjectChatLaunch::Options launchOptions() const;
    // The CLI configuration folder the session's children use: the account's own, else the CLI's default.
    QString accountConfigDir() const;
    // The project, that folder and the CLI's configuration file of the session's children.
    UnsupervisedToolDenylist::RunPlaces runPlaces() const;

    // The executable a new child runs; the CLI locator's one lookup per run unless a caller (tests) names
    // another lookup.
    std::function<std::optional<QString>()> locateExecutable;

signals:
    void titleChanged();
    void isRunningChanged();
    void composerFocusTokenChanged();
    void modelChanged();
    void permissionModeChanged();
    void spawnedPermissionModeChanged();
    void effortChanged();
    void composerInputChanged();
    void attachmentsChanged();
    void threadKeyChanged();
    void pendingPermissionChanged();
    void pendingQuestionChanged();
    void currentActivityChanged();
    void backgroundTasksChanged();
    void runStartedAtChanged();
    void interruptAvailableChanged();
    void slashCommandsChanged();
    void pendingLocalSendsChanged();
    void lastCostUSDChanged();
    void sessionTokensChanged();
    void contextLiveChanged();
    void contextBaselineChanged();
    void contextBaselineLoadingChanged();
    void contextBaselineErrorChanged();
    void rateLimitChanged();
    void streamObservationChanged();
    void lastDenialsChanged();
    void lastDeniedToolsChanged();
    void lastErrorChanged();
    void lastRunHadErrorResultChanged();
    void lastRunErrorSubtypeChanged();

private:
    friend class ProjectChatDispatch;

    template <typename T> void assign(T& field, const T& value, void (ProjectChat::*changed)());

    void insertAttachment(const QString& path);

    // Turn machinery.
    void setRunning(bool running);
    void setCurrentActivity(const std::optional<QString>& text);
    void setPendingPermission(const std::optional<PermissionRequest>& request);
    void setPendingQuestion(const std::optional<QuestionRequest>& request);
    void setLastError(const std::optional<QString>& error);
    void setBackgroundTasks(const QList<BackgroundTask>& tasks);
    void writeToStdin(const QString& text);
    void finishTurn(bool interrupted);
    void fail(const std::optional<QUuid>& id, const QString& text);
    void closeStdin();
    void finishStreaming();
    void drainPendingLocalSendIfAny();
    void fireRunFinishedIfPending(bool cutOff = false);
    void clearTurnRows();

    // Children.
    void startRunTask(const QString& prompt, bool remote, bool interactive, const QStringList& attachments);
    // The folder's checks and its resolved path are read on its lane: a hung mount stalls only this start,
    // which says so after a while.
    void inspectFolderThenRun(const std::shared_ptr<bool>& cancelled,
                              const std::optional<QString>& executable, const QString& firstPrompt,
                              bool remote, bool interactive, const QStringList& attachments);
    void runProcess(const std::shared_ptr<bool>& cancelled, const std::optional<QString>& executable,
                    const QString& firstPrompt, bool remote, bool interactive, const QStringList& attachments,
                    const std::optional<QString>& folderProblem);
    void takeProjectDefaults();
    void measureContextBaseline(const QStringList& settingArgs);
    void onChildEnded(const ChildProcess::Exit& exit);
    void reportTurnError(const QString& reason);
    void failTasksOfEndedChild();

    // Stream records, handed over by the dispatch.
    void beginCliTurnIfIdle();
    void beginRunRecord();
    void handleSystemInit(const StreamLine& record);
    // "프로젝트 폴더가 응답하지 않아요 — 응답하면 시작합니다": a start waits for the project folder.
    QString folderWaitActivity() const;
    // Once a listening CLI has the prompt: "시작 중…" that outlasts the measure of a call that does not
    // answer says that the model's server has not answered yet.
    void watchModelAnswer();
    void handleStreamEvent(const StreamLine& record);
    void handleAssistant(const StreamLine& record);
    void handleUser(const StreamLine& record);
    void handleResult(const StreamLine& record);
    void handlePermissionDenied(const StreamLine& record);
    void handleApiRetry(const StreamLine& record);
    void handleControlCancel(const QString& line);
    // Answered as the running turn allows: interactively, remotely or unattended.
    void handleControlRequest(const QString& line);
    void applyRateLimit(const StreamRateLimitInfo& info);
    void noteIfCLIRefusedOurPermissionMode(const std::optional<QString>& reported);
    QUuid activeSegmentID();
    void rollAssistantSegment();
    std::optional<QUuid> reusableTrailingSegmentID() const;
    std::optional<qsizetype> index(const QUuid& id) const { return m_conversation->rowOf(id); }

    // Tools, tasks, context.
    void recordToolUses(const QList<StreamContent>& blocks);
    void recordToolResults(const QList<StreamContent>& blocks);
    void registerSubagentIfNeeded(const StreamContent& block);
    void recordSubagentActivity(const QString& parentToolUseId, const StreamLine& record);
    void finalizeSubagentsFromToolResults(const QList<StreamContent>& blocks);
    void updateBackgroundTask(const StreamLine& record);
    void noteContextUsage(const std::optional<StreamMessage>& message,
                          const std::optional<QString>& parentToolUseID);
    void noteContextWindows(const QMap<QString, qint64>& windows);
    void setContextLive(const std::optional<ContextLive>& live);

    // Prompts.
    void writeDeny(const QString& requestId, const QString& message);

    QUuid m_id;
    QString m_alias;
    QString m_cwd;
    // m_cwd with its links resolved, and the project's MCP arguments, as of the last start; none before one.
    QString m_realCwd;
    std::optional<QStringList> m_mcpArgs;
    // The project's settings still being read, and the choices they may replace.
    // Whether each option was chosen (in a picker, by an issue's recommendation) while the files were read,
    // even where the choice is the value it had: a choice is never taken back by the files.
    struct PendingDefaults {
        QFuture<ClaudeProjectSettings> settings;
        bool modelChosen = false;
        bool permissionModeChosen = false;
        bool effortChosen = false;
    };
    std::optional<PendingDefaults> m_pendingDefaults;
    std::optional<AIAccount> m_account;
    QMap<QString, QString> m_resolvedEnv;
    QString m_title;
    ConversationModel* m_conversation = nullptr;
    QTimer* m_modelWait = nullptr;
    bool m_isRunning = false;
    qint64 m_composerFocusToken = 0;
    ClaudeModel m_model = ClaudeModel::opus;
    AgentPermissionMode m_permissionMode = AgentPermissionMode::acceptEdits;
    std::optional<AgentPermissionMode> m_spawnedPermissionMode;
    bool m_didNotePermissionModeRefusal = false;
    AgentEffort m_effort = AgentEffort::medium;
    QString m_composerInput;
    QStringList m_attachments;
    std::optional<SlackThreadKey> m_threadKey;
    std::optional<PermissionRequest> m_pendingPermission;
    std::optional<QuestionRequest> m_pendingQuestion;
    std::optional<QString> m_currentActivity;
    QList<BackgroundTask> m_backgroundTasks;
    std::optional<QDateTime> m_runStartedAt;
    bool m_stoppedByUser = false;
    bool m_interruptedByUser = false;
    bool m_interruptAvailable = false;
    QStringList m_slashCommands;
    QList<QueuedLocalSend> m_pendingLocalSends;
    std::optional<QUuid> m_currentAssistantID;
    std::optional<QUuid> m_turnAssistantID;
    bool m_turnIsUserInitiated = false;
    QList<QUuid> m_runAssistantIDs;
    std::optional<QUuid> m_currentToolGroupID;
    std::optional<double> m_lastCostUSD;
    std::optional<SessionTokenUsage> m_sessionTokens;
    std::optional<ContextLive> m_contextLive;
    std::optional<ContextBaseline> m_contextBaseline;
    bool m_contextBaselineLoading = false;
    std::optional<QString> m_contextBaselineError;
    std::optional<ClaudeModel> m_contextBaselineModel;
    std::optional<RateLimitStatus> m_rateLimit;
    qint64 m_lastDenials = 0;
    QStringList m_lastDeniedTools;
    qint64 m_lastLoadedFileDenials = 0;
    // Shell calls of this run that a deny rule stopped (not ones merely wanting approval).
    QSet<QString> m_ruleStoppedShellCalls;
    std::optional<QString> m_lastError;
    bool m_lastRunHadErrorResult = false;
    std::optional<QString> m_lastRunErrorSubtype;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_resumedSessionId;
    // Tool calls whose task runs in the background: their immediate tool result does not finish the task.
    QSet<QString> m_backgroundedToolUses;
    // The children: the current one's lines reach the dispatch; any other is being retired.
    ProjectChatChildLink m_link;
    ProjectChatDispatch m_dispatch;
};
