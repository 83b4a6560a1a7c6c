// The real `claude` CLI against the stand-in Messages API: each scripted reply kind reaches the CLI as the
// real service's would, and what the CLI sends back is what the stand-in records.

#include "CliChild.h"
#include "RealClaude.h"
#include "support/MessagesApiServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

QString str(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

bool isToolPermissionRequest(const QJsonObject& record)
{
    return str(record, "type") == QStringLiteral("control_request") &&
           str(record.value(QStringLiteral("request")).toObject(), "subtype") ==
               QStringLiteral("can_use_tool");
}

// The text of every text_delta the CLI forwarded, in order.
QString streamedText(const CliChild& child)
{
    QString text;
    for (const QJsonObject& record : child.recordsOf(QStringLiteral("stream_event"))) {
        const QJsonObject delta =
            record.value(QStringLiteral("event")).toObject().value(QStringLiteral("delta")).toObject();
        if (str(delta, "type") == QStringLiteral("text_delta"))
            text += str(delta, "text");
    }
    return text;
}

class StandInBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto& cli = RealClaude::executable();
        if (!cli) {
            if (cli.error().registryUnreachable)
                GTEST_SKIP() << "the real claude CLI is not installed and cannot be: "
                             << cli.error().message.toStdString();
            FAIL() << cli.error().message.toStdString();
        }
        m_executable = *cli;
        ASSERT_TRUE(m_server.listen());
    }

    void TearDown() override
    {
        if (m_executable.isEmpty())
            return;
        if (m_started && !m_child.hasExited()) {
            m_child.closeStdin();
            EXPECT_TRUE(m_child.waitForExit(20000)) << "the CLI did not exit after its input closed";
        }
        EXPECT_TRUE(RealClaude::processesWorkingIn(m_child.root()).isEmpty()) << "a child was left running";
        EXPECT_TRUE(m_server.proxyAttempts().empty()) << "the CLI tried to reach another host";
        EXPECT_TRUE(m_child.undecoded().isEmpty()) << m_child.undecoded().join(u'\n').toStdString();
    }

    void start(const QStringList& extra = {})
    {
        const auto started = m_child.start(m_executable, m_server.port(), extra);
        ASSERT_TRUE(started.has_value()) << started.error().toStdString();
        m_started = true;
    }

    // Runs the turn of `prompt` up to its result record.
    QJsonObject turn(const QString& prompt, int resultNumber = 1)
    {
        m_child.sendUser(prompt);
        const auto result = m_child.waitForType(QStringLiteral("result"), {}, resultNumber);
        EXPECT_TRUE(result.has_value())
            << "no result record; stderr: " << m_child.errorLines().join(u'\n').toStdString();
        return result.value_or(QJsonObject());
    }

    MessagesApiServer m_server;
    CliChild m_child;
    QString m_executable;
    bool m_started = false;
};

TEST_F(StandInBackendTest, TextTurnStreamsTheScriptedTextAndEndsWithOneSuccessfulResult)
{
    m_server.enqueue(ApiReply::slowText(QStringLiteral("Hello from the stand-in backend."), 7, 0));
    start();
    const QJsonObject result = turn(QStringLiteral("Say hello."));

    EXPECT_EQ(str(result, "subtype"), QStringLiteral("success"));
    EXPECT_FALSE(result.value(QStringLiteral("is_error")).toBool());
    EXPECT_EQ(str(result, "result"), QStringLiteral("Hello from the stand-in backend."));
    EXPECT_EQ(streamedText(m_child), QStringLiteral("Hello from the stand-in backend."));
    const auto init = m_child.recordsOf(QStringLiteral("system"), QStringLiteral("init"));
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(str(init[0], "session_id"), str(result, "session_id"));

    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].answeredBy, QStringLiteral("queue"));
    EXPECT_TRUE(requests[0].isStreaming());
    EXPECT_EQ(requests[0].http.query(), QStringLiteral("beta=true"));
    EXPECT_EQ(requests[0].http.header("x-api-key"), QByteArray("stand-in-key"));
    EXPECT_TRUE(requests[0].lastUserText().endsWith(QStringLiteral("Say hello.")));
    EXPECT_TRUE(requests[0].toolNames().contains(QStringLiteral("Bash")));

    m_child.closeStdin();
    ASSERT_TRUE(m_child.waitForExit());
    EXPECT_EQ(m_child.exit()->code, 0);
    EXPECT_EQ(m_child.recordsOf(QStringLiteral("result")).size(), 1u);
}

struct BashCase {
    const char* name;
    bool allow;
    bool folderMade;
    bool resultIsError;
    const char* resultContains;
};

class BashPermissionTest : public StandInBackendTest, public ::testing::WithParamInterface<BashCase> {};

TEST_P(BashPermissionTest, TheAnswerOnTheControlChannelDecidesWhetherTheCommandRuns)
{
    const BashCase& c = GetParam();
    const QString command = QStringLiteral("mkdir -p made-by-bash && echo made-by-bash");
    m_server.enqueue(ApiReply::toolCall(QStringLiteral("Bash"),
                                        {{QStringLiteral("command"), command},
                                         {QStringLiteral("description"), QStringLiteral("Make a folder")}},
                                        QStringLiteral("I will run a command.")));
    m_server.enqueue(ApiReply::text(QStringLiteral("Finished.")));
    start();
    m_child.sendUser(QStringLiteral("Make a folder."));

    const auto ask = m_child.waitFor(isToolPermissionRequest);
    ASSERT_TRUE(ask.has_value()) << m_child.errorLines().join(u'\n').toStdString();
    const QJsonObject request = ask->value(QStringLiteral("request")).toObject();
    EXPECT_EQ(str(request, "tool_name"), QStringLiteral("Bash"));
    EXPECT_EQ(str(request.value(QStringLiteral("input")).toObject(), "command"), command);
    EXPECT_FALSE(request.value(QStringLiteral("permission_suggestions")).toArray().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_child.project() + QStringLiteral("/made-by-bash")))
        << "the command ran before it was allowed";

    m_child.sendJson(c.allow ? CliChild::allow(*ask)
                             : CliChild::deny(*ask, QStringLiteral("Denied by the test.")));
    const auto result = m_child.waitForType(QStringLiteral("result"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(str(*result, "result"), QStringLiteral("Finished."));
    EXPECT_EQ(QFileInfo(m_child.project() + QStringLiteral("/made-by-bash")).isDir(), c.folderMade);
    EXPECT_EQ(result->value(QStringLiteral("permission_denials")).toArray().size(), c.allow ? 0 : 1);

    // The second request carries the tool's outcome back to the model.
    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 2u);
    const QJsonArray toolResults = requests[1].toolResults();
    ASSERT_EQ(toolResults.size(), 1);
    const QJsonObject toolResult = toolResults[0].toObject();
    EXPECT_EQ(toolResult.value(QStringLiteral("is_error")).toBool(), c.resultIsError);
    const QJsonValue content = toolResult.value(QStringLiteral("content"));
    const QString contentText = content.isString()
                                    ? content.toString()
                                    : QString::fromUtf8(QJsonDocument(content.toArray()).toJson());
    EXPECT_TRUE(contentText.contains(QLatin1String(c.resultContains))) << contentText.toStdString();
    EXPECT_EQ(m_server.unscriptedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, BashPermissionTest,
                         ::testing::Values(BashCase{"allow", true, true, false, "made-by-bash"},
                                           BashCase{"deny", false, false, true, "Denied by the test."}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
