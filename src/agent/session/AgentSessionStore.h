#pragma once
// The open agent sessions of the application, oldest first. Creates a session for a catalog project with
// the active account, that account's child environment and the project's CLI settings, connects its
// rate-limit and stream-note hooks to the store's sinks, finds sessions by id and alias, removes them, and
// titles reopened ones. Never stops a session: the controller stops it before removing it.

#include "ChatMessage.h"
#include "agent/limits/RateLimitStatus.h"
#include "agent/options/ClaudeProjectSettings.h"
#include "agent/transcripts/ResumableSession.h"

#include <core/accounts/AIAccount.h>
#include <core/projects/ProjectCatalogEntry.h>

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class ProjectChat;

class AgentSessionStore : public QObject {
    Q_OBJECT
public:
    using AccountResolver = std::function<std::optional<AIAccount>()>;
    using EnvResolver = std::function<QMap<QString, QString>(const std::optional<AIAccount>&)>;
    using RateLimitSink = std::function<void(const RateLimitStatus&, const std::optional<AIAccount>&)>;
    using StreamNoteSink = std::function<void(const QString&)>;

    explicit AgentSessionStore(QObject* parent = nullptr);
    ~AgentSessionStore() override;

    // The four hooks the controller installs. Held strongly; the controller's own hold it weakly.
    AccountResolver resolveActiveAccount;
    EnvResolver resolveEnv;
    RateLimitSink rateLimitSink;   // empty: none
    StreamNoteSink streamNoteSink; // empty: none

    // CLAUDE_CONFIG_DIR for a "claude" account with a configuration folder; nothing otherwise.
    static QMap<QString, QString> defaultEnvironment(const std::optional<AIAccount>& account);
    static QString untitledResumeTitle();

    // The store owns every session in the list.
    const QList<ProjectChat*>& sessions() const { return m_sessions; }
    // The controller's resume path adds a session it built itself; the store takes it over.
    void append(ProjectChat* session);

    // Exact, case-sensitive alias; list order.
    QList<ProjectChat*> sessions(const QString& alias) const;
    ProjectChat* session(const QUuid& id) const;

    // Titled "Session n" by the sessions of the alias open now; settings from `defaults` when given (no
    // file is read), else the project's CLI settings files, which come later (projectDefaults()).
    ProjectChat* newSession(const ProjectCatalogEntry& entry, bool includeLocalSettings,
                            const std::optional<ClaudeProjectSettings>& defaults = std::nullopt);
    // The project's CLI settings, read on the folder's lane.
    static QFuture<ClaudeProjectSettings> projectDefaults(const QString& projectPath, bool includeLocal,
                                                          const std::optional<AIAccount>& account);
    // Routes the session's rate-limit reports (with `account`, fixed now) and stream notes to the sinks.
    void attachRateLimitSink(ProjectChat* session, const std::optional<AIAccount>& account);

    // Take sessions out of the list (and delete them later); neither stops a child.
    void remove(const QUuid& id);
    void removeSessions(const QString& alias);

    // Reads the transcript's first user message when the listing had no title: not on the main thread.
    static QString resolveResumeTitle(const ResumableSession& resumable, const QList<ChatMessage>& messages);
    // The same with the first user message already read (absent when the transcript gave none).
    static QString resolveResumeTitle(const ResumableSession& resumable, const QList<ChatMessage>& messages,
                                      const std::optional<QString>& firstUserMessage);
    // An untitled open session takes its title from the transcript, read off the main thread.
    void refreshUntitledResumeTitle(ProjectChat* session, const ResumableSession& resumable);

signals:
    void sessionsChanged();

private:
    void takeOut(const std::function<bool(const ProjectChat*)>& match);

    QList<ProjectChat*> m_sessions;
};
