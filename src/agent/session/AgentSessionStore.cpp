/*
 * Holds the open sessions in one list and emits sessionsChanged after each change to it.
 * newSession resolves the account, then the environment from that account, builds the session,
 * gives it its settings or a future of them, wires its callbacks and passes it to append, which
 * takes ownership. Both removals go through takeOut, which unlists sessions before their deferred
 * deletion. Titles of reopened sessions fall back from the listing to the transcript and then to
 * the loaded messages.
 */
#include "AgentSessionStore.h"

#include "ProjectChat.h"
#include "agent/options/ClaudeSettingsResolver.h"
#include "agent/transcripts/ClaudeSessionHistory.h"

#include <core/process/FutureOnOwner.h>
#include <core/process/WorkPool.h>
#include <core/projects/FolderLanes.h>

#include <QDir>
#include <QPointer>

// The default resolvers give no account and the default environment, so newSession works before
// any hook is installed; both sinks start empty.
AgentSessionStore::AgentSessionStore(QObject* parent)
    : QObject(parent), resolveActiveAccount([] { return std::optional<AIAccount>(); }),
      resolveEnv(&AgentSessionStore::defaultEnvironment)
{}

AgentSessionStore::~AgentSessionStore() = default;

QMap<QString, QString> AgentSessionStore::defaultEnvironment(const std::optional<AIAccount>& account)
{
    return account ? account->envOverrides() : QMap<QString, QString>();
}

QString AgentSessionStore::untitledResumeTitle()
{
    return ClaudeSessionHistory::kUntitled.toString();
}

void AgentSessionStore::append(ProjectChat* session)
{
    // A null or already listed session is ignored without a signal, so no session is listed twice.
    if (!session || m_sessions.contains(session))
        return;
    // As the QObject parent, the store deletes the sessions it still holds when it is destroyed.
    session->setParent(this);
    m_sessions.append(session);
    emit sessionsChanged();
}

QList<ProjectChat*> AgentSessionStore::sessions(const QString& alias) const
{
    QList<ProjectChat*> out;
    for (ProjectChat* s : m_sessions) {
        if (s->alias() == alias)
            out.append(s);
    }
    return out;
}

ProjectChat* AgentSessionStore::session(const QUuid& id) const
{
    for (ProjectChat* s : m_sessions) {
        if (s->id() == id)
            return s;
    }
    return nullptr;
}

ProjectChat* AgentSessionStore::newSession(const ProjectCatalogEntry& entry, bool includeLocalSettings,
                                           const std::optional<ClaudeProjectSettings>& defaults)
{
    // Counts only the sessions open under this alias: with two open the new one is "Session 3",
    // and a number can come back after a removal.
    const qsizetype n = sessions(entry.alias).size() + 1;
    // Calling an empty std::function throws, so a cleared hook counts as no account; resolveEnv
    // gets the same guard below.
    const std::optional<AIAccount> account = resolveActiveAccount ? resolveActiveAccount() : std::nullopt;
    const QString title = QStringLiteral("Session ") + QString::number(n);
    const QMap<QString, QString> environment = resolveEnv ? resolveEnv(account) : QMap<QString, QString>();
    auto* session =
        new ProjectChat(QUuid::createUuid(), entry.alias, entry.path, title, account, environment);
    if (defaults)
        session->applyProjectDefaults(*defaults);
    else
        session->awaitProjectDefaults(projectDefaults(entry.path, includeLocalSettings, account));
    // Wired before append, because append emits sessionsChanged and a directly connected listener
    // may already use the session.
    attachRateLimitSink(session, account);
    append(session);
    return session;
}

QFuture<ClaudeProjectSettings> AgentSessionStore::projectDefaults(const QString& projectPath,
                                                                  bool includeLocal,
                                                                  const std::optional<AIAccount>& account)
{
    // The home and configuration folders are worked out before the job is handed over, and the
    // lambda holds copies, so the job needs neither the store nor the caller's arguments.
    return FolderLanes::run(projectPath, [projectPath, includeLocal, home = QDir::homePath(),
                                          configDir = ClaudeSettingsResolver::configDirOf(account)] {
        return ClaudeSettingsResolver::resolve(projectPath, home, includeLocal, configDir);
    });
}

void AgentSessionStore::attachRateLimitSink(ProjectChat* session, const std::optional<AIAccount>& account)
{
    if (!session)
        return;
    // The callbacks hold the store weakly and look up the sink at each report, so a sink set later
    // is still reached and a destroyed store is skipped.
    QPointer<AgentSessionStore> store(this);
    session->onRateLimit = [store, account](const RateLimitStatus& status) {
        if (store && store->rateLimitSink)
            store->rateLimitSink(status, account);
    };
    session->onStreamNote = [store](const QString& note) {
        if (store && store->streamNoteSink)
            store->streamNoteSink(note);
    };
}

void AgentSessionStore::takeOut(const std::function<bool(const ProjectChat*)>& match)
{
    // Matches are collected first, so the list is not changed while it is walked; with no match,
    // no signal goes out.
    QList<ProjectChat*> removed;
    for (ProjectChat* s : m_sessions) {
        if (match(s))
            removed.append(s);
    }
    if (removed.isEmpty())
        return;
    m_sessions.removeIf([&](ProjectChat* s) { return removed.contains(s); });
    emit sessionsChanged();
    // Later, so that a caller still holding the session may finish with it.
    for (ProjectChat* s : removed)
        s->deleteLater();
}

void AgentSessionStore::remove(const QUuid& id)
{
    takeOut([&](const ProjectChat* s) { return s->id() == id; });
}

void AgentSessionStore::removeSessions(const QString& alias)
{
    takeOut([&](const ProjectChat* s) { return s->alias() == alias; });
}

QString AgentSessionStore::resolveResumeTitle(const ResumableSession& resumable,
                                              const QList<ChatMessage>& messages)
{
    // Checked here as well as in the overload, so that a titled listing costs no transcript read.
    if (resumable.title != untitledResumeTitle())
        return resumable.title;
    return resolveResumeTitle(resumable, messages, ClaudeSessionHistory::firstUserMessage(resumable.path));
}

QString AgentSessionStore::resolveResumeTitle(const ResumableSession& resumable,
                                              const QList<ChatMessage>& messages,
                                              const std::optional<QString>& firstUserMessage)
{
    if (resumable.title != untitledResumeTitle())
        return resumable.title;
    if (firstUserMessage)
        return *firstUserMessage;
    for (const ChatMessage& m : messages) {
        if (m.role == ChatMessage::Role::user)
            return ProjectChatLaunch::titleFrom(ProjectChatLaunch::titleSource(m.text));
    }
    return resumable.title;
}

void AgentSessionStore::refreshUntitledResumeTitle(ProjectChat* session, const ResumableSession& resumable)
{
    if (!session || session->title() != untitledResumeTitle())
        return;
    if (resumable.title != untitledResumeTitle()) {
        session->setTitle(resumable.title);
        return;
    }
    const QString path = resumable.path;
    // Held by the session: one closed meanwhile gets nothing.
    FutureOnOwner::onFinished(
        session, WorkPool::run([path] { return ClaudeSessionHistory::firstUserMessage(path); }),
        [session, resumable](const std::optional<QString>& first) {
            // The title may have changed while the transcript was being read; a newer one stays.
            if (session->title() != untitledResumeTitle())
                return;
            const QString title = resolveResumeTitle(resumable, session->messages(), first);
            if (title != untitledResumeTitle())
                session->setTitle(title);
        });
}
