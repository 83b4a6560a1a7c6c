// The built `vorn` signals only its own processes. In a PID namespace of the test's own (so no other program
// takes the id first) a remote session's agent leaves a helper running in its process group and ends; the
// helper ends too, and that id goes to a program started outside vorn in a session of its own, leading a
// group of that id. vorn is then quit, killed, or killed with its whole process group while another
// session's agent runs a command: the program lives on each time, and everything vorn started ends.

#include "support/FakeClaude.h"
#include "support/FakeTelegramServer.h"
#include "support/ProcessEnded.h"
#include "support/ProcessWithId.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr char kInsideVariable[] = "VORN_TEST_PID_NAMESPACE_CASE";

struct Case {
    const char* name;
    // Where the quit goes: the process, or (with SIGKILL) its whole process group.
    int signalNumber;
    bool wholeGroup;
    // The road of a kernel before 6.9 (group members held, not the group's pidfd).
    bool membersHeld;
};
constexpr Case kCases[] = {
    {"SIGTERM", SIGTERM, false, false},
    {"SIGKILL", SIGKILL, false, false},
    {"SIGKILL to its process group", SIGKILL, true, false},
    {"SIGTERM, members held", SIGTERM, false, true},
    {"SIGKILL, members held", SIGKILL, false, true},
};

bool gone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

QJsonArray telegramUpdate(qint64 updateId, qint64 messageId, const QString& text,
                          std::optional<qint64> replyTo = std::nullopt)
{
    QJsonObject message{{"message_id", messageId},
                        {"from", QJsonObject{{"id", 42}, {"is_bot", false}, {"first_name", "Mina"}}},
                        {"chat", QJsonObject{{"id", 42}, {"type", "private"}}},
                        {"date", QDateTime::currentSecsSinceEpoch() + 5},
                        {"text", text}};
    if (replyTo)
        message.insert("reply_to_message", QJsonObject{{"message_id", *replyTo}});
    return QJsonArray{QJsonObject{{"update_id", updateId}, {"message", message}}};
}

// Every process that runs with this home, but the ones named.
QList<qint64> processesOfHome(const QString& home, const QList<qint64>& besides)
{
    const QByteArray marker = "HOME=" + QFile::encodeName(home) + '\0';
    QList<qint64> found;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == ::getpid() || besides.contains(pid) || TestProcess::ended(pid))
            continue;
        QFile environ(u"/proc/%1/environ"_s.arg(entry));
        if (environ.open(QIODevice::ReadOnly) && ('\0' + environ.readAll()).contains('\0' + marker))
            found.append(pid);
    }
    return found;
}

// What /proc says of a process that should have gone: its state and parent, or that it has.
QString stateOf(qint64 pid)
{
    const QByteArray stat = TempHome::readFile(u"/proc/%1/stat"_s.arg(pid));
    return stat.isEmpty() ? u"gone"_s : QString::fromLocal8Bit(stat.mid(stat.lastIndexOf(')') + 2, 12));
}

QString commandLine(qint64 pid)
{
    return QString::fromLocal8Bit(TempHome::readFile(u"/proc/%1/cmdline"_s.arg(pid)).replace('\0', ' '));
}

class Scenario {
public:
    Scenario()
    {
        home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        home.setEnv("VORN_SECRETS_FILE", std::nullopt);
        QJsonArray projects;
        for (const QString& alias : {u"left"_s, u"kept"_s}) {
            QDir().mkpath(home.path() + u'/' + alias);
            projects.append(QJsonObject{
                {"alias", alias}, {"path", home.path() + u'/' + alias}, {"extraEnv", QJsonObject{}}});
        }
        // The agent of "left" starts a helper that outlives it, and ends after its turn; the agent of "kept"
        // runs a long command and holds its turn open.
        FakeClaude::setProjectScript(home.path() + u"/left"_s,
                                     {u"wait \"type\":\"user\""_s, u"spawn exec sleep 2"_s,
                                      u"out {\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                                      u"\"result\":\"done\"}"_s,
                                      u"exit 0"_s});
        FakeClaude::setProjectScript(home.path() + u"/kept"_s, {u"wait \"type\":\"user\""_s,
                                                                u"spawn exec sleep 300"_s, u"wait never"_s});
        fake.setScript({u"wait never"_s});
        home.writeFile(u".local/share/vorn/projects.json"_s, QJsonDocument(projects).toJson());
        home.writeFile(u".local/share/vorn/whitelist.json"_s,
                       R"({"allowedSlackUserIds":[],"allowedTelegramUserIds":["42"]})");
        home.writeFile(u".local/share/vorn/secrets.env"_s, "TELEGRAM_BOT_TOKEN=777:own-processes-secret\n");
    }

    // The built application in its own process group, as a desktop's launcher or a shell's job starts it.
    bool start()
    {
        const QString runtimeFolder = home.path() + u"/run"_s;
        QDir().mkpath(runtimeFolder);
        QFile::setPermissions(runtimeFolder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder);
        env.insert(u"VORN_TELEGRAM_API_URL"_s, telegram.endpoint().toString());
        env.remove(u"VORN_STALL_MS"_s);
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(home.path());
        app.setChildProcessModifier([] { ::setpgid(0, 0); });
        app.start(QStringLiteral(VORN_APP_BINARY), {});
        return app.waitForStarted(TestWait::childTimeoutMs) &&
               TestWait::until([&] { return telegram.waitingPolls() > 0; });
    }

    // Starts a session of `alias` from Telegram and sends it a turn; the run of the agent that took it.
    int remoteTurn(const QString& alias, qint64 firstMessage)
    {
        telegram.answerPoll(telegramUpdate(m_update++, firstMessage, u"!start "_s + alias));
        if (!TestWait::until([&] { return telegram.calls(u"sendMessage"_s).size() > m_sends; }))
            return 0;
        m_sends = telegram.calls(u"sendMessage"_s).size();
        telegram.answerPoll(telegramUpdate(m_update++, firstMessage + 1, u"go"_s, firstMessage));
        int turn = 0;
        TestWait::until([&] {
            for (int run = 1; run <= fake.runCount(); ++run)
                if (fake.cwd(run) == home.path() + u'/' + alias && !fake.spawned(run).isEmpty())
                    turn = run;
            return turn > 0;
        });
        return turn;
    }

    void endApp(const Case& c)
    {
        ::kill(c.wholeGroup ? -pid_t(app.processId()) : pid_t(app.processId()), c.signalNumber);
        EXPECT_TRUE(app.waitForFinished(TestWait::childTimeoutMs));
        if (c.signalNumber == SIGTERM) {
            EXPECT_EQ(app.exitCode(), 0);
        }
    }

    TempHome home;
    FakeClaude fake{home};
    FakeTelegramServer telegram;
    QProcess app;

private:
    qint64 m_update = 1;
    qsizetype m_sends = 0;
};

void runInside(const Case& c)
{
    Scenario s;
    ASSERT_TRUE(s.start()) << s.app.readAllStandardError().toStdString();
    const auto endApp = qScopeGuard([&] {
        s.app.kill();
        s.app.waitForFinished();
    });

    const int keptRun = s.remoteTurn(u"kept"_s, 5);
    ASSERT_GT(keptRun, 0);
    const int leftRun = s.remoteTurn(u"left"_s, 7);
    ASSERT_GT(leftRun, 0);
    const qint64 leftAgent = s.fake.pid(leftRun);
    const qint64 helper = s.fake.spawned(leftRun).first();
    ASSERT_TRUE(TestWait::until([&] { return gone(leftAgent) && gone(helper); }))
        << "the agent of left and its helper end; agent: " << stateOf(leftAgent).toStdString()
        << "; helper: " << stateOf(helper).toStdString();

    const pid_t other = ProcessWithId::start(pid_t(leftAgent), {u"/bin/sleep"_s, u"600"_s});
    ASSERT_EQ(other, pid_t(leftAgent)) << "the id is handed to the program";
    const QList<qint64> started{s.fake.pid(keptRun), s.fake.spawned(keptRun).first()};
    for (const qint64 pid : started)
        ASSERT_FALSE(TestProcess::ended(pid));

    s.endApp(c);

    // The quit waits for its children; the watchdog ends them within a few seconds of a kill.
    EXPECT_TRUE(TestWait::until([&] { return processesOfHome(s.home.path(), {other}).isEmpty(); }));
    for (const qint64 pid : processesOfHome(s.home.path(), {other}))
        ADD_FAILURE() << pid << " runs on: " << commandLine(pid).toStdString();
    for (const qint64 pid : started)
        EXPECT_TRUE(TestProcess::ended(pid)) << pid << " runs on: " << commandLine(pid).toStdString();
    EXPECT_FALSE(TestProcess::ended(other)) << "the program given the id was signalled";
    ::kill(other, SIGKILL);
}

} // namespace

TEST(AppOwnProcesses, AProgramGivenTheIdOfAnEmptiedGroupOutlivesTheQuitAndTheKill)
{
    if (const QByteArray inside = qgetenv(kInsideVariable); !inside.isEmpty()) {
        for (const Case& c : kCases)
            if (inside == c.name)
                runInside(c);
        return;
    }
    QProcess probe;
    probe.start(u"unshare"_s, {u"--pid"_s, u"--fork"_s, u"--mount-proc"_s, u"true"_s});
    if (!probe.waitForFinished(TestWait::childTimeoutMs) || probe.exitCode() != 0 ||
        !ProcessWithId::possible())
        GTEST_SKIP() << "needs a PID namespace of its own and the right to choose ids (root)";

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // This test again, as the namespace's second process: its first, a shell, reaps the orphans.
        QProcess inside;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kInsideVariable), QString::fromLatin1(c.name));
        if (c.membersHeld)
            env.insert(u"VORN_NO_GROUP_PIDFD"_s, u"1"_s);
        inside.setProcessEnvironment(env);
        inside.setProcessChannelMode(QProcess::MergedChannels);
        inside.start(u"unshare"_s, {u"--pid"_s, u"--fork"_s, u"--mount-proc"_s, u"/bin/sh"_s, u"-c"_s,
                                    u"\"$@\"; exit $?"_s, u"sh"_s, QCoreApplication::applicationFilePath(),
                                    u"--gtest_filter=AppOwnProcesses.*"_s});
        ASSERT_TRUE(inside.waitForFinished(180000));
        EXPECT_EQ(inside.exitCode(), 0) << inside.readAll().toStdString();
    }
}
