#pragma once
// The application's root controller, on the main thread: owns the secrets, the policy engine, the agent
// sessions and the services cut along their seams (scheduled runs, usage, accounts, the messenger bridge,
// projects and sessions, the windows' bookkeeping), keeps start and stop, the start-up holds, the audit
// banner and the notices, and publishes the state the views show (one change signal per field).

#include "runtime/AccountService.h"
#include "runtime/MessengerBridge.h"
#include "runtime/ProjectService.h"
#include "runtime/UsageService.h"
#include "runtime/WindowTracker.h"
#include "runtime/schedules/ScheduleSupervisor.h"

#include <agent/session/AgentSessionStore.h>
#include <core/audit/AuditWriteFailure.h>
#include <core/secrets/CompositeSecretStore.h>
#include <core/secrets/EnvFileSecretStore.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AuditLogger;
class PolicyEngine;
class ProjectChat;
class Preferences;
class QTimer;

class Runtime : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds auditWatchInterval{30'000};

    // `auditLogger` outlives the controller (the application delegate owns both).
    Runtime(AuditLogger& auditLogger, const QString& catalogURL, const QString& schedulesURL,
            const QString& rateLimitCacheURL, const QString& accountsURL, QObject* parent = nullptr);
    ~Runtime() override;

    // Called once when launching has finished, before start(): lines of the preferences file that cannot
    // be read are set aside first, then the earlier product's preferences are carried over, so that the
    // marker the carrying-over checks is read whole.
    void preparePreferences();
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
    const EnvFileSecretStore& writableSecrets() const { return *m_writableSecrets; }
    const CompositeSecretStore& secrets() const { return m_secrets; }
    // Accounts, the CLI lookup, the active account's rate limit and the accounts' profiles.
    AccountService& accountService() const { return *m_accountService; }
    // Scheduled and Remote Control runs: schedules.json, the tick, the runs and their messenger threads.
    ScheduleSupervisor& scheduleSupervisor() const { return *m_scheduleSupervisor; }
    // The messenger adapters, their tokens, switches and whitelist, the inbound road and the threads.
    MessengerBridge& messengerBridge() const { return *m_messengerBridge; }
    // The projects and their sessions: the catalog, closing and resuming sessions, hand-offs, chat links.
    ProjectService& projectService() const { return *m_projectService; }
    // The windows' shared bookkeeping: the session in front, the open issue and version windows, the hooks
    // that open windows and the editors' save actions.
    WindowTracker& windowTracker() const { return *m_windowTracker; }
    QDateTime appStartedAt() const { return m_appStartedAt; }

    // The usage store and its roll-up, the usage notice, the version ping and the survey offer.
    UsageService& usageService() const { return *m_usageService; }
    // Installed by the application: a modal alert with the buttons in order; gives the index pressed. The
    // text is alert markup: values from elsewhere go in through AlertMarkup::literal.
    std::function<int(const QString& title, const QString& text, const QStringList& buttons)> presentAlert;
    // Installed by the application: whether the desktop shows a tray; empty counts as shown.
    std::function<bool()> trayAvailable;
    // A change the user asked for that did not reach the disk: one audit line (`auditText` + the reason),
    // and an alert that says what was kept and why (`userText` in Korean).
    void reportSaveFailure(const QString& auditText, const QString& userText, const QString& reason);
    // What was wrong with a state file at start. `damaged`: content the store could not read, which it keeps
    // in a copy before it next writes the file; `setAside`: could not be read, and what was done about it is
    // said in full; `unwritable`: the file cannot be written (a full or read-only disk).
    enum class StateFileProblem { damaged, setAside, unwritable };
    // State files with a problem at construction or start: one Korean line each naming the file, why and
    // what the application does instead; shown once as an alert after start.
    const QStringList& unreadableStateFiles() const { return m_unreadableStateFiles; }
    void noteUnreadableStateFile(const QString& fileName, const QString& reason, const QString& consequence,
                                 StateFileProblem problem = StateFileProblem::damaged);
    // The alert's title and text for the noted files (empty when none was noted).
    std::pair<QString, QString> stateFileNotice() const;
    // Whether lines of the secrets file were taken out at construction: the markers in them are lost.
    bool secretLinesSetAside() const { return m_secretLinesSetAside; }
    // Opens an address in the default browser; empty: the desktop's URL handler.
    std::function<void(const QUrl&)> openExternalURL;
    // Opens an address through that hook when one is installed, else with the desktop's URL handler.
    void openExternally(const QUrl& url) const;

    // --- Published state --------------------------------------------------------------------------------
    std::optional<AuditWriteFailure> auditWriteFailure() const { return m_auditWriteFailure; }
    // Fixed at start: whether a feedback form is configured.
    bool feedbackAvailable() const { return m_feedbackAvailable; }
    QStringList cursorRetirementLabels() const { return m_cursorRetirementLabels; }
    void setCursorRetirementLabels(const QStringList& labels);
    std::optional<QString> documentBoxNoticePath() const { return m_documentBoxNoticePath; }
    void setDocumentBoxNoticePath(const std::optional<QString>& path);

signals:
    void auditWriteFailureChanged();
    void cursorRetirementLabelsChanged();
    void documentBoxNoticePathChanged();

private:
    void installSessionStoreHooks();
    void scanDocumentBoxRetirementNotice();
    void scanCursorRetirementNotice();

    // Construction inputs and owned stores.
    AuditLogger& m_auditLogger;
    std::shared_ptr<EnvFileSecretStore> m_writableSecrets;
    CompositeSecretStore m_secrets;
    PolicyEngine* m_policy = nullptr;
    AgentSessionStore* m_agentStore = nullptr;
    Preferences* m_preferences = nullptr;
    QDateTime m_appStartedAt;
    ScheduleSupervisor* m_scheduleSupervisor = nullptr;
    UsageService* m_usageService = nullptr;
    AccountService* m_accountService = nullptr;
    MessengerBridge* m_messengerBridge = nullptr;
    ProjectService* m_projectService = nullptr;
    WindowTracker* m_windowTracker = nullptr;

    // Published.
    std::optional<AuditWriteFailure> m_auditWriteFailure;
    bool m_feedbackAvailable = false;
    QStringList m_cursorRetirementLabels;
    std::optional<QString> m_documentBoxNoticePath;
    int m_startupHolds = 0;
    bool m_stopped = false;
    mutable QList<std::function<void()>> m_heldStartupWork;
    QStringList m_unreadableStateFiles;
    QList<StateFileProblem> m_stateFileProblems;
    bool m_preferencesMended = false;
    bool m_secretLinesSetAside = false;
    void announceUnreadableStateFiles();
    // Lines of the secrets file that are no text are kept in a copy and left out of it, so its keys read.
    void setAsideUnreadableSecretLines();
    // Lines of the preferences file that QSettings cannot read are kept in a copy and left out of it.
    void setAsideUnreadablePreferenceLines();

    // Audit watch.
    std::optional<int> m_auditWriteFailureDismissedAtCount;
    QTimer* m_auditWatchTimer = nullptr;
};
