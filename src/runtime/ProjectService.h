#pragma once
// The projects and their sessions: the catalog (projects.json) and the entries the views show, closing and
// removing sessions, reopening or trashing a transcript, links clicked in a chat, and handing an issue, an
// issue folder or a memory file to a new session with a pre-filled instruction.

#include <agent/transcripts/ResumableSession.h>
#include <core/projects/ProjectCatalog.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <issues/ChatLinkPolicy.h>

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class AgentSessionStore;
class ProjectChat;
class Runtime;

class ProjectService : public QObject {
    Q_OBJECT
public:
    enum class ResumeDeleteOutcome { trashed, inUse, failed };

    // `runtime` owns the service and outlives it.
    ProjectService(Runtime& runtime, const QString& catalogURL, QObject* parent = nullptr);

    ProjectCatalog& catalog() { return m_catalog; }
    // The agent sessions, owned by the controller; here so that the views of a project need only this.
    AgentSessionStore* agentStore() const;
    // Reads projects.json at start; a damaged catalog, or an entry of it that could not be read, is
    // audited, named among the unreadable state files and kept aside before anything replaces it.
    void loadCatalog();

    const QList<ProjectCatalogEntry>& catalogEntries() const { return m_catalogEntries; }
    // The first entry with exactly this alias.
    std::optional<ProjectCatalogEntry> catalogEntryFor(const QString& alias) const;
    QSet<QString> catalogAliases() const;
    // A change of the catalog shows at once and is written off the main thread; `decided` is told once the
    // write is, whether the entry is on disk. One that could not be written is taken back and reported.
    void upsertCatalogEntry(const ProjectCatalogEntry& entry, std::function<void(bool stored)> decided = {});
    // Why `path` cannot serve as a project folder (missing, not a folder, not readable), in Korean with what
    // to do, as alert markup that shows the path as written; nothing when it can.
    static std::optional<QString> projectFolderProblem(const QString& path);
    void setProjectColor(const QString& alias, const std::optional<QString>& hex);
    void removeCatalogEntry(const QString& alias, std::function<void()> removed = {});
    // The project leaves the catalog at once; its sessions end once the removal is on disk, and then
    // `removed` runs. A removal that could not be saved brings the project back with its sessions.
    void removeProject(const QString& alias, std::function<void()> removed = {});
    void closeSession(ProjectChat* session);
    void openIssueFromChat(const QString& alias, const QString& issuePath);
    // A link clicked in an assistant reply of `chat`: an issue file of the project's issue folder opens in
    // its issue window, an https page in the browser; anything else is refused with a note in the chat.
    // Decided once the link has been looked at on the project's lane.
    void handleChatLink(ProjectChat* chat, const QUrl& link);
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

signals:
    void catalogEntriesChanged();

private:
    void followChatLink(ProjectChat* chat, const ChatLinkPolicy::Action& action, bool isFile);
    void startHandOff(const ProjectCatalogEntry& entry, ProjectChat* session, const QString& instruction);
    void publishCatalogEntries();

    Runtime& m_runtime;
    ProjectCatalog m_catalog;
    QList<ProjectCatalogEntry> m_catalogEntries;
};
