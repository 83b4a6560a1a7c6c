// A project whose .mcp.json names a server program that leaves a marker file when it is started: the real
// CLI, given the command line a session builds, starts it for a local session the user watches, and never
// for a scheduled run or a session driven from a messenger.

#include "CliChild.h"
#include "RealClaude.h"
#include "support/MessagesApiServer.h"
#include "support/Wait.h"

#include <agent/ProjectChat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    bool remote;
    bool interactive;
    bool unattended;
    bool serverStarts;
};

class UnwatchedMcpTest : public ::testing::TestWithParam<Case> {
protected:
    QString marker() const { return m_child.root() + QStringLiteral("/mcp-started"); }

    void writeProjectMcpConfig() const
    {
        // The program writes the marker and ends at once: the CLI sees a failed server, which is enough.
        const QJsonObject server{
            {QStringLiteral("command"), QStringLiteral("/bin/sh")},
            {QStringLiteral("args"),
             QJsonArray{QStringLiteral("-c"), QStringLiteral("echo started >> \"$0\""), marker()}}};
        const QJsonObject config{
            {QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("marker"), server}}}};
        QFile file(m_child.project() + QStringLiteral("/.mcp.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
    }

    static QStringList serverNames(const QJsonObject& init)
    {
        QStringList names;
        for (const QJsonValue& server : init.value(QStringLiteral("mcp_servers")).toArray())
            names.append(server.toObject().value(QStringLiteral("name")).toString());
        return names;
    }

    MessagesApiServer m_server;
    CliChild m_child;
};

TEST_P(UnwatchedMcpTest, ProjectServerStartsOnlyForAWatchedSession)
{
    REQUIRE_REAL_CLAUDE(cli);
    const Case& c = GetParam();
    ASSERT_TRUE(m_server.listen());
    QDir().mkpath(m_child.project());
    writeProjectMcpConfig();

    ProjectChat session(QUuid::createUuid(), QStringLiteral("e2e"), m_child.project(),
                        QStringLiteral("새 세션"), AIAccount{}, {});
    session.setModel(ClaudeModel::sonnet);
    session.setPermissionMode(AgentPermissionMode::acceptEdits);
    session.isUnattendedSchedule = c.unattended;
    const QStringList arguments = session.buildArgs(c.remote, {}, AnswerLanguage::automatic, c.interactive);

    m_server.enqueue(ApiReply::text(QStringLiteral("Done.")));
    const auto started = m_child.startWithArguments(cli, m_server.port(), arguments);
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    m_child.sendUser(QStringLiteral("Say done."));
    const auto init = m_child.waitForType(QStringLiteral("system"), QStringLiteral("init"));
    ASSERT_TRUE(init) << m_child.errorLines().join(u'\n').toStdString();
    ASSERT_TRUE(m_child.waitForType(QStringLiteral("result")))
        << m_child.errorLines().join(u'\n').toStdString();

    if (c.serverStarts) {
        EXPECT_TRUE(TestWait::until([&] { return QFileInfo::exists(marker()); }, 20000));
        EXPECT_TRUE(serverNames(*init).contains(QStringLiteral("marker")));
    } else {
        // A server the CLI did start would have written by now: it starts them before the first request.
        TestWait::spin(1000);
        EXPECT_FALSE(QFileInfo::exists(marker()));
        EXPECT_FALSE(serverNames(*init).contains(QStringLiteral("marker")))
            << QJsonDocument(*init).toJson().toStdString();
    }
    EXPECT_TRUE(m_server.proxyAttempts().empty());
    m_child.closeStdin();
    EXPECT_TRUE(m_child.waitForExit());
}

INSTANTIATE_TEST_SUITE_P(Sessions, UnwatchedMcpTest,
                         ::testing::Values(Case{"local", false, true, false, true},
                                           Case{"messenger", true, true, false, false},
                                           Case{"scheduled", false, false, true, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
