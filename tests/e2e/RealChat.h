#pragma once
// One session of the application (ProjectChat) driving the real `claude` CLI against the stand-in backend:
// a bare environment with a temporary home, a project folder, an account with its own configuration
// folder (or the default one), and records of what the hooks and the running flag did.

#include "IsolatedEnvironment.h"
#include "support/Wait.h"

#include <agent/session/ProjectChat.h>
#include <core/accounts/AIAccount.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

class RealChat {
public:
    // An account added in the application has a folder of its own; the default one uses the CLI's own
    // places in the home folder (~/.claude and ~/.claude.json).
    enum class AccountFolder { own, cliDefault };

    // `folderName`: a folder of that name inside the temporary one holds them all (none: the temporary one).
    RealChat(const QString& executable, quint16 backendPort, AccountFolder folder = AccountFolder::own,
             const QString& folderName = {});
    ~RealChat();

    // The folder that holds the home, the project and the account's own folder.
    QString root() const { return m_base; }
    QString home() const { return m_base + QStringLiteral("/home"); }
    QString project() const { return m_base + QStringLiteral("/project"); }
    // The CLI configuration folder and file the account's children use.
    QString accountDir() const;
    QString configFile() const;
    const AIAccount& account() const { return m_account; }

    // A new session on the same project and account (the first one is made by the constructor).
    std::unique_ptr<ProjectChat> makeChat();
    // Points the records below at `session` (the constructor's session to begin with).
    void watch(ProjectChat* session);

    ProjectChat& chat() { return *m_chat; }

    // Installs the run hook again (it is cleared each time it fires).
    void armRunFinished();
    bool waitIdle(int timeoutMs = TestWait::childTimeoutMs) const;
    bool waitRunning(int timeoutMs = TestWait::childTimeoutMs) const;
    // Waits until no process works in the project folder any more.
    bool waitNoChild(int timeoutMs = TestWait::childTimeoutMs) const;
    // Roles and texts of the rows, in order: "user:hi", "assistant:hello", "tools:Bash=ok".
    QStringList rows() const;
    // For a turn that did not end: the rows, and each process working in the project with its state, the
    // processor time it had and how often it gave the processor up or had it taken, as /proc tells them.
    std::string whereItStands() const;
    // The tool calls of every tools row, in order.
    QList<ToolActivity> tools() const;

    QList<bool> runFinished;
    QStringList completions;
    QStringList notes;
    QList<PermissionRequest> permissionWaits;
    QList<QuestionRequest> questionWaits;
    // How often the running flag went from true to false: a turn ends exactly once.
    int turnEnds = 0;
    // How often a permission or question card was cleared after being raised.
    int cardsCleared = 0;

private:
    QTemporaryDir m_root;
    QString m_base;
    AccountFolder m_folder;
    quint16 m_port;
    QString m_executable;
    AIAccount m_account;
    std::unique_ptr<IsolatedEnvironment> m_environment;
    std::unique_ptr<ProjectChat> m_chat;
    ProjectChat* m_watched = nullptr;
    QList<QMetaObject::Connection> m_connections;
};
