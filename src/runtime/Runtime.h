#pragma once
// The application's root controller, on the main thread: owns the stores, the policy engine, the agent
// sessions and the services cut along their seams (scheduled runs, usage, accounts, the messenger bridge),
// keeps start and stop, the start-up holds, the audit banner and the notices, and publishes the state the
// views show (one change signal per field).

#include "runtime/AccountService.h"
#include "runtime/IssueSelectionRequest.h"
#include "runtime/MessengerBridge.h"
#include "runtime/UsageService.h"
#include "runtime/schedules/ScheduleSupervisor.h"

#include <agent/limits/RateLimitCache.h>
#include <agent/limits/RateLimitStatus.h>
#include <agent/limits/UsageAttribution.h>
#include <agent/limits/UsageFetcher.h>
#include <agent/options/AgentPermissionMode.h>
#include <agent/session/AgentSessionStore.h>
#include <agent/session/ChatMessage.h>
#include <agent/transcripts/ResumableSession.h>
#include <core/accounts/AIAccount.h>
#include <core/accounts/AccountProfile.h>
#include <core/accounts/AccountStore.h>
#include <core/audit/AuditWriteFailure.h>
#include <core/outreach/SurveyEntry.h>
#include <core/projects/ProjectCatalog.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/secrets/CompositeSecretStore.h>
#include <core/secrets/EnvFileSecretStore.h>

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AuditLogger;
class PolicyEngine;
class ProjectChat;
class QNetworkAccessManager;
class Preferences;
class ProjectChat;
class QNetworkAccessManager;
class QTimer;
class UsageStore;

class Runtime : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds auditWatchInterval{30'000};

    // `auditLogger` outlives the controller (the application delegate owns both).
    Runtime(AuditLogger& auditLogger, const QString& catalogURL, const QString& schedulesURL,
            const QString& rateLimitCacheURL, const QString& accountsURL, QObject* parent = nullptr);
    ~Runtime() override;

    // Called once when launching has finished, and once when the application terminates.
    void start();
    // Asks every child it started to end (SIGTERM to its process group), stops the loops and begins closing
    // the messenger connections; nothing held for later (start-up work) runs after it. The application
    // then serves its event loop until stopSettled() (or a few seconds), and kills what is left.
    void stop();
    // The agent children, Remote Control processes and messenger closes that stop() began have all ended.
    bool stopSettled() const;
    bool stopped() const { return m_stopped; }
    // While held, start-up work that can wait (the CLI lookup, which may run the login shell, and opening
    // the usage database) waits: it would take the processor from a window's first frame. Holds nest; the
    // last release lets it run.
    void holdStartupWork();
    void releaseStartupWork();
    // Runs `work` from the event loop, once no hold is left.
    void afterStartupHolds(std::function<void()> work) const;

    // --- Audit write-failure banner -------------------------------------------------------------------
    void refreshAuditWriteFailure();
    void dismissAuditWriteFailureBanner();
    // (Re)starts the loop that republishes the banner state every `interval`.
    void startAuditWatch(std::chrono::milliseconds interval);
    bool auditWatchRunning() const;

    // --- Retired features' one-time notices ------------------------------------------------------------
    void revealDocumentBoxFolder();
    // The user dismissed a notice: it is marked shown first, so it is never published again, then cleared.
    void dismissDocumentBoxNotice();
    void dismissCursorRetirementNotice();
    // The preferences the notice flags live in; the shared store unless a test gives its own.
    void setPreferences(Preferences* preferences) { m_preferences = preferences; }
    Preferences& preferences() const;

    // --- Owned parts ------------------------------------------------------------------------------------
    AuditLogger& auditLogger() const { return m_auditLogger; }
    AgentSessionStore* agentStore() const { return m_agentStore; }
    PolicyEngine* policy() const { return m_policy; }
    ProjectCatalog& catalog() { return m_catalog; }
    const EnvFileSecretStore& writableSecrets() const { return *m_writableSecrets; }
    const CompositeSecretStore& secrets() const { return m_secrets; }
    // Accounts, the CLI lookup, the active account's rate limit and the accounts' profiles.
    AccountService& accountService() const { return *m_accountService; }
    // Scheduled and Remote Control runs: schedules.json, the tick, the runs and their messenger threads.
    ScheduleSupervisor& scheduleSupervisor() const { return *m_scheduleSupervisor; }
    // The messenger adapters, their tokens, switches and whitelist, the inbound road and the threads.
    MessengerBridge& messengerBridge() const { return *m_messengerBridge; }
    QDateTime appStartedAt() const { return m_appStartedAt; }

    // Installed by the main window each time it is shown.
    std::function<void()> openMainWindow;
    std::function<void(const QString& alias)> openIssuesWindow;

    // --- Projects, sessions and hand-offs -------------------------------------------------------------
    enum class ResumeDeleteOutcome { trashed, inUse, failed };

    // These answer whether the change was saved; a failed save changes nothing and is reported.
    bool upsertCatalogEntry(const ProjectCatalogEntry& entry);
    // Why `path` cannot serve as a project folder (missing, not a folder, not readable), in Korean with what
    // to do; nothing when it can.
    static std::optional<QString> projectFolderProblem(const QString& path);
    bool setProjectColor(const QString& alias, const std::optional<QString>& hex);
    bool removeCatalogEntry(const QString& alias);
    bool removeProject(const QString& alias);
    void closeSession(ProjectChat* session);
    void openIssueFromChat(const QString& alias, const QString& issuePath);
    // A link clicked in an assistant reply of `chat`: an issue file of the project's issue folder opens in
    // its issue window, an https page in the browser; anything else is refused with a note in the chat.
    void handleChatLink(ProjectChat* chat, const QUrl& link);
    std::optional<QString> consumeIssueSelection(const QString& alias);
    void registerEditorFlush(const QString& path, std::function<void()> flush);
    void flushOpenEditor(const QString& path);
    void unregisterEditorFlush(const QString& path);
    void workOnIssue(const QString& alias, const QString& issuePath);
    void startIssueTriage(const QString& alias, const QString& folderPath, const QString& key);
    void optimizeMemoryFile(const QString& alias, const QString& path, qint64 tokens,
                            const std::optional<QString>& share);
    static QString memoryDietDraft(const QString& ref, qint64 tokens, const std::optional<QString>& share);
    // The path under the project root when it lies inside it, else unchanged.
    static QString relativeToProject(const QString& root, const QString& path);
    // Completes on the main thread with the session (owned by the session store), or nullptr.
    QFuture<ProjectChat*> resumeSession(const ResumableSession& resumable);
    ResumeDeleteOutcome deleteResumableSession(const ResumableSession& resumable);

    // The usage store and its roll-up, the usage notice, the version ping and the survey offer.
    UsageService& usageService() const { return *m_usageService; }
    // Installed by the application: a modal alert with the buttons in order; gives the index pressed.
    std::function<int(const QString& title, const QString& text, const QStringList& buttons)> presentAlert;
    // Installed by the application: whether the desktop shows a tray; empty counts as shown.
    std::function<bool()> trayAvailable;
    // A change the user asked for that did not reach the disk: one audit line (`auditText` + the reason),
    // and an alert that says what was kept and why (`userText` in Korean).
    void reportSaveFailure(const QString& auditText, const QString& userText, const QString& reason);
    // State files that existed but could not be read at construction or start, one Korean line each
    // naming the file, why and what the application does instead; shown once as an alert after start.
    const QStringList& unreadableStateFiles() const { return m_unreadableStateFiles; }
    void noteUnreadableStateFile(const QString& line);
    // Opens an address in the default browser; empty: the desktop's URL handler.
    std::function<void(const QUrl&)> openExternalURL;

private:
    void startHandOff(const ProjectCatalogEntry& entry, ProjectChat* session, const QString& instruction);
    std::optional<ProjectCatalogEntry> catalogEntryFor(const QString& alias) const;

public:
    // --- Published state --------------------------------------------------------------------------------
    std::optional<AuditWriteFailure> auditWriteFailure() const { return m_auditWriteFailure; }
    bool feedbackAvailable() const { return m_feedbackAvailable; }
    const QList<ProjectCatalogEntry>& catalogEntries() const { return m_catalogEntries; }
    std::optional<QUuid> activeInAppSessionId() const { return m_activeInAppSessionId; }
    void setActiveInAppSessionId(const std::optional<QUuid>& id);
    std::optional<QUuid> pendingPresentSessionId() const { return m_pendingPresentSessionId; }
    void setPendingPresentSessionId(const std::optional<QUuid>& id);
    QSet<QString> openIssueAliases() const { return m_openIssueAliases; }
    void setOpenIssueAliases(const QSet<QString>& aliases);
    QSet<QString> openVersionAliases() const { return m_openVersionAliases; }
    void setOpenVersionAliases(const QSet<QString>& aliases);
    std::optional<IssueSelectionRequest> issueSelectionRequest() const { return m_issueSelectionRequest; }
    void setIssueSelectionRequest(const std::optional<IssueSelectionRequest>& request);
    bool scheduleWindowOpen() const { return m_scheduleWindowOpen; }
    void setScheduleWindowOpen(bool open);
    QStringList cursorRetirementLabels() const { return m_cursorRetirementLabels; }
    void setCursorRetirementLabels(const QStringList& labels);
    std::optional<QString> documentBoxNoticePath() const { return m_documentBoxNoticePath; }
    void setDocumentBoxNoticePath(const std::optional<QString>& path);

signals:
    void auditWriteFailureChanged();
    void feedbackAvailableChanged();
    void catalogEntriesChanged();
    void activeInAppSessionIdChanged();
    void pendingPresentSessionIdChanged();
    void openIssueAliasesChanged();
    void openVersionAliasesChanged();
    void issueSelectionRequestChanged();
    void scheduleWindowOpenChanged();
    void cursorRetirementLabelsChanged();
    void documentBoxNoticePathChanged();

private:
    template <typename T> void assign(T& field, const T& value, void (Runtime::*changed)());

    void installSessionStoreHooks();
    void scanDocumentBoxRetirementNotice();
    void scanCursorRetirementNotice();

    // Construction inputs and owned stores.
    AuditLogger& m_auditLogger;
    std::shared_ptr<EnvFileSecretStore> m_writableSecrets;
    CompositeSecretStore m_secrets;
    ProjectCatalog m_catalog;
    PolicyEngine* m_policy = nullptr;
    AgentSessionStore* m_agentStore = nullptr;
    Preferences* m_preferences = nullptr;
    QDateTime m_appStartedAt;
    ScheduleSupervisor* m_scheduleSupervisor = nullptr;
    UsageService* m_usageService = nullptr;
    AccountService* m_accountService = nullptr;
    MessengerBridge* m_messengerBridge = nullptr;

    // Published.
    std::optional<AuditWriteFailure> m_auditWriteFailure;
    bool m_feedbackAvailable = false;
    QList<ProjectCatalogEntry> m_catalogEntries;
    std::optional<QUuid> m_activeInAppSessionId;
    std::optional<QUuid> m_pendingPresentSessionId;
    QSet<QString> m_openIssueAliases;
    QSet<QString> m_openVersionAliases;
    std::optional<IssueSelectionRequest> m_issueSelectionRequest;
    bool m_scheduleWindowOpen = false;
    QStringList m_cursorRetirementLabels;
    std::optional<QString> m_documentBoxNoticePath;
    int m_startupHolds = 0;
    bool m_stopped = false;
    mutable QList<std::function<void()>> m_heldStartupWork;
    QStringList m_unreadableStateFiles;
    void announceUnreadableStateFiles();

    // Editors' save actions by file path.
    QHash<QString, std::function<void()>> m_editorFlushers;

    // Audit watch.
    std::optional<int> m_auditWriteFailureDismissedAtCount;
    QTimer* m_auditWatchTimer = nullptr;
};

// In the header: every source file of the controller publishes through it.
template <typename T> void Runtime::assign(T& field, const T& value, void (Runtime::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}
