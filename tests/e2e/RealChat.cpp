/*
 * Sets up a temporary folder tree and its environment, creates one ProjectChat there, and turns
 * what a session reports into lists and counters a test can compare. makeChat() builds sessions
 * that talk to the local backend port, and watch() ties one to the records; the constructor does
 * both once. The waits, rows() and tools() read the session watched last through a pointer that
 * owns nothing, so that session has to outlive their use.
 */
#include "RealChat.h"

#include "RealClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>

// m_base is built from m_root's path, so m_root must stay declared before it. With the folder name
// "a b" the base is the temporary path plus "/a b".
RealChat::RealChat(const QString& executable, quint16 backendPort, AccountFolder folder,
                   const QString& folderName)
    : m_base(folderName.isEmpty() ? m_root.path() : m_root.path() + QLatin1Char('/') + folderName),
      m_folder(folder), m_port(backendPort), m_executable(executable)
{
    QDir().mkpath(home());
    QDir().mkpath(project());
    QDir().mkpath(accountDir());
    m_account.id = QStringLiteral("e2e-account");
    m_account.label = QStringLiteral("E2E");
    if (folder == AccountFolder::own)
        m_account.configDirPath = accountDir();
    QMap<QString, QString> variables = RealClaude::keptVariables();
    variables.insert(QStringLiteral("HOME"), home());
    variables.insert(QStringLiteral("TMPDIR"), RealClaude::temporaryFolder(home()));
    m_environment = std::make_unique<IsolatedEnvironment>(variables);
    m_chat = makeChat();
    watch(m_chat.get());
}

QString RealChat::accountDir() const
{
    return m_folder == AccountFolder::own ? m_base + QStringLiteral("/account")
                                          : home() + QStringLiteral("/.claude");
}

QString RealChat::configFile() const
{
    // The file sits inside an own account folder but beside the default one:
    // base/account/.claude.json against base/home/.claude.json.
    return (m_folder == AccountFolder::own ? accountDir() : home()) + QStringLiteral("/.claude.json");
}

RealChat::~RealChat()
{
    // These connections have no receiver object whose end would cut them, and their lambdas write
    // to this object, while a session from makeChat() belongs to the caller and can live longer.
    // Cutting them before stop() also keeps the shutdown out of turnEnds and cardsCleared.
    for (const auto& connection : m_connections)
        QObject::disconnect(connection);
    if (m_chat)
        m_chat->stop();
    m_chat.reset();
}

std::unique_ptr<ProjectChat> RealChat::makeChat()
{
    QMap<QString, QString> env = m_account.envOverrides();
    // Inserted last, so the backend's values replace any account override of the same name.
    env.insert(RealClaude::backendVariables(m_port));
    auto session = std::make_unique<ProjectChat>(QUuid::createUuid(), QStringLiteral("e2e"), project(),
                                                 QStringLiteral("새 세션"), m_account, env);
    session->locateExecutable = [executable = m_executable] { return std::optional<QString>(executable); };
    session->setModel(ClaudeModel::sonnet);
    session->setEffort(AgentEffort::high);
    // Asks for every tool but reading: the CLI's "default" mode.
    session->setPermissionMode(AgentPermissionMode::readonly);
    return session;
}

void RealChat::watch(ProjectChat* session)
{
    // Without this, turns of the session watched before would still be counted. The records are
    // not emptied, so counts run on across sessions.
    for (const auto& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
    m_watched = session;
    session->onAssistantComplete = [this](const QString& text) { completions << text; };
    session->onPermissionWait = [this](const PermissionRequest& request) { permissionWaits << request; };
    session->onQuestionWait = [this](const QuestionRequest& request) { questionWaits << request; };
    session->onStreamNote = [this](const QString& text) { notes << text; };
    armRunFinished();
    // The slot reads the flag back to tell the direction: a start leaves the count alone, an end
    // adds one.
    m_connections << QObject::connect(session, &ProjectChat::isRunningChanged, [this, session] {
        if (!session->isRunning())
            ++turnEnds;
    });
    m_connections << QObject::connect(session, &ProjectChat::pendingPermissionChanged, [this, session] {
        if (!session->pendingPermission())
            ++cardsCleared;
    });
    m_connections << QObject::connect(session, &ProjectChat::pendingQuestionChanged, [this, session] {
        if (!session->pendingQuestion())
            ++cardsCleared;
    });
}

void RealChat::armRunFinished()
{
    m_watched->onRunFinished = [this](bool ok) { runFinished << ok; };
}

bool RealChat::waitIdle(int timeoutMs) const
{
    // An idle session meets this at once, so it marks the end of a turn only if the running flag
    // was already up when the wait began.
    return TestWait::until([this] { return !m_watched->isRunning(); }, timeoutMs);
}

bool RealChat::waitRunning(int timeoutMs) const
{
    return TestWait::until([this] { return m_watched->isRunning(); }, timeoutMs);
}

bool RealChat::waitNoChild(int timeoutMs) const
{
    return TestWait::until([this] { return RealClaude::processesWorkingIn(project()).isEmpty(); }, timeoutMs);
}

std::string RealChat::whereItStands() const
{
    QStringList lines = rows();
    for (const qint64 pid : RealClaude::processesWorkingIn(project())) {
        // The command name stands in brackets and may hold brackets itself, so the state letter is
        // found from the last ')': "42 (a) b) S 1" gives "S". Empty stat text gives an empty
        // state.
        const QByteArray stat = TempHome::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        QByteArray sched;
        for (const QByteArray& line :
             TempHome::readFile(QStringLiteral("/proc/%1/sched").arg(pid)).split('\n'))
            if (line.startsWith("se.sum_exec_runtime") || line.startsWith("nr_voluntary_switches") ||
                line.startsWith("nr_involuntary_switches"))
                sched += line.simplified() + "; ";
        // The three texts go in through one arg() call, so a "%2" inside a command line is not
        // taken for a place to fill.
        lines << QStringLiteral("%1 %2 | %3| %4")
                     .arg(pid)
                     .arg(QString::fromLocal8Bit(stat.mid(stat.lastIndexOf(')') + 2, 1)),
                          QString::fromLocal8Bit(sched),
                          QString::fromLocal8Bit(
                              TempHome::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid))
                                  .replace('\0', ' ')
                                  .left(160)));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

QStringList RealChat::rows() const
{
    QStringList out;
    for (const ChatMessage& m : m_watched->messages()) {
        switch (m.role) {
        case ChatMessage::Role::user:
            out << QStringLiteral("user:") + m.text;
            break;
        case ChatMessage::Role::assistant:
            out << QStringLiteral("assistant:") + m.text +
                       (m.isError ? QStringLiteral(" [error]") : QString());
            break;
        case ChatMessage::Role::activity:
            out << QStringLiteral("activity:") + m.text;
            break;
        case ChatMessage::Role::tools: {
            QStringList calls;
            for (const ToolActivity& tool : m.tools)
                calls << tool.name + u'=' + ToolActivity::outcomeRawValue(tool.outcome);
            out << QStringLiteral("tools:") + calls.join(u',');
            break;
        }
        }
    }
    return out;
}

QList<ToolActivity> RealChat::tools() const
{
    // Takes the tools of each message whatever its role, while rows() prints them just for the
    // tools role.
    QList<ToolActivity> out;
    for (const ChatMessage& m : m_watched->messages())
        out += m.tools;
    return out;
}
