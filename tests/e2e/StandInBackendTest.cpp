// The real `claude` CLI against the stand-in Messages API, written to and read with the application's own
// record encoders and stream decoder: each scripted reply kind reaches the CLI as the real service's would,
// the CLI accepts what the application writes, and every line it prints decodes.

#include "CliChild.h"
#include "RealClaude.h"
#include "Scenarios.h"
#include "support/MessagesApiServer.h"
#include "support/Wait.h"

#include <agent/session/ProjectChatRecords.h>
#include <agent/stream/StreamLine.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

namespace {

using Scenarios::bashInput;
using Scenarios::textOf;

// A missing key or a value that is not a string gives an empty string, so a comparison on an
// absent field simply fails and needs no check beforehand.
QString str(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// The application's decoders take a line of text, while the child hands out parsed records; this
// turns a record back into one line for them.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The type alone is not enough, since the kind of control request is named by the subtype inside
// the nested `request` object. Both tool permissions and the AskUserQuestion tool arrive in this
// form.
bool isToolPermissionRequest(const QJsonObject& record)
{
    return str(record, "type") == QStringLiteral("control_request") &&
           str(record.value(QStringLiteral("request")).toObject(), "subtype") ==
               QStringLiteral("can_use_tool");
}

// The text of every text_delta of the main conversation, in order.
QString streamedText(const CliChild& child)
{
    QString text;
    for (const QJsonObject& record : child.recordsOf(QStringLiteral("stream_event"))) {
        const QJsonObject delta =
            record.value(QStringLiteral("event")).toObject().value(QStringLiteral("delta")).toObject();
        // Text of a sub-agent carries the id of the call that launched it and is left out.
        // `isNull` is true for an explicit JSON null and false for a missing key, so a record
        // without the field is skipped as well.
        if (str(delta, "type") == QStringLiteral("text_delta") &&
            record.value(QStringLiteral("parent_tool_use_id")).isNull())
            text += str(delta, "text");
    }
    return text;
}

// Gives the zero-based position of the nth match, with `nth` counted from 1, or -1 when there are
// fewer. For the records init, result, result, the second result is at 2. Tests compare positions
// to prove which record came first.
qsizetype indexOf(const CliChild& child, const std::function<bool(const QJsonObject&)>& match, int nth = 1)
{
    int seen = 0;
    for (size_t i = 0; i < child.records().size(); ++i) {
        // The match is tested before the counter goes up, so `seen` counts matches and not
        // records.
        if (match(child.records()[i]) && ++seen == nth)
            return static_cast<qsizetype>(i);
    }
    return -1;
}

// An empty subtype matches any record of the type. Both strings are captured by value, because the
// returned function outlives the arguments.
std::function<bool(const QJsonObject&)> ofType(const QString& type, const QString& subtype = {})
{
    return [type, subtype](const QJsonObject& record) {
        return str(record, "type") == type && (subtype.isEmpty() || str(record, "subtype") == subtype);
    };
}

// Record kinds the decoder does not know, over the whole program; printed once at its end.
std::set<QString>& unknownKinds()
{
    // Created on first use, so it does not depend on the order in which globals are set up, and
    // shared by all tests because each test gets a new fixture object.
    static std::set<QString> kinds;
    return kinds;
}

// GoogleTest calls an environment's TearDown once, after the last test, which makes it the place
// for a note that covers the whole run. Unknown kinds are reported and fail nothing, so a newer
// CLI with additional records does not break the suite.
class UnknownKindsReport : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (unknownKinds().empty())
            return;
        std::cout << "[ note ] record kinds of the real CLI that the session does not handle:";
        for (const QString& kind : unknownKinds())
            std::cout << ' ' << kind.toStdString();
        std::cout << '\n';
    }
};
// The variable exists to make the registration run during static initialisation, before the tests
// start. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] const auto* const reportOnExit = ::testing::AddGlobalTestEnvironment(new UnknownKindsReport);

// Gives each test its own backend and its own CLI child. A test queues replies, calls `start`,
// sends user lines and waits for numbered records; TearDown then ends the child and applies the
// checks that hold for all tests. Queue the replies before sending the prompt, or the CLI's
// request finds no script.
class StandInBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_REAL_CLAUDE(cli);
        // Kept as the sign that setup got this far: TearDown does nothing while it is empty.
        m_executable = cli;
        ASSERT_TRUE(m_server.listen());
    }

    void TearDown() override
    {
        if (m_executable.isEmpty())
            return;
        // Covers tests that leave the child running and those that stop early at a failed
        // assertion. Closing the input is what tells the CLI to exit; a child that never started
        // has nothing to close.
        if (m_started && !m_child.hasExited()) {
            m_child.closeStdin();
            EXPECT_TRUE(m_child.waitForExit()) << "the CLI did not exit after its input closed";
        }
        // Runs after the exit, so that the last lines are included, and before the failure test
        // below, so that an undecodable line also brings out the dump.
        checkLines();
        if (HasFailure() || qEnvironmentVariableIsSet("VORN_E2E_DUMP"))
            dump();
        // Makes sense only after the child has exited, as the CLI itself works inside this folder
        // until then.
        EXPECT_TRUE(RealClaude::processesWorkingIn(m_child.root()).isEmpty()) << "a child was left running";
        EXPECT_TRUE(m_server.proxyAttempts().empty()) << "the CLI tried to reach another host";
    }

    // What the child printed and what the backend was asked, to tell a failure's story.
    void dump() const
    {
        std::cout << "--- records of the last child:\n";
        for (const QString& line : m_child.lines())
            std::cout << line.left(300).toStdString() << '\n';
        std::cout << "--- standard error:\n" << m_child.errorLines().join(u'\n').toStdString() << '\n';
        std::cout << "--- requests:\n";
        // VORN_E2E_DUMP names a folder that receives every request whole.
        const QString folder = qEnvironmentVariable("VORN_E2E_DUMP");
        int n = 0;
        for (const ApiRequest& request : m_server.requests()) {
            if (!folder.isEmpty()) {
                // The files are numbered from 1 in every dump, so a later test in the same run
                // overwrites request-1.json and those after it. Run a single test to keep its
                // requests.
                QFile file(QStringLiteral("%1/request-%2.json").arg(folder).arg(++n));
                QJsonObject headers;
                for (const auto& [name, value] : request.http.headers)
                    headers.insert(QString::fromUtf8(name), QString::fromUtf8(value));
                // The folder must exist already, as QFile does not create it. If the file cannot
                // be opened it is skipped, and the summary line below is still printed.
                if (file.open(QIODevice::WriteOnly))
                    file.write(QJsonDocument(QJsonObject{{QStringLiteral("headers"), headers},
                                                         {QStringLiteral("body"), request.body}})
                                   .toJson());
            }
            // Shows the end of the last user text and not its start, because the CLI can put text
            // of its own ahead of the prompt.
            std::cout << request.http.method.toStdString() << ' ' << request.http.target.toStdString()
                      << " by " << request.answeredBy.toStdString() << " subagent=" << request.isSubagent()
                      << " last user: " << request.lastUserText().right(120).toStdString() << '\n';
        }
    }

    // Every line the child printed is one JSON record that the session's decoder reads.
    void checkLines()
    {
        // Two separate checks: this one covers lines that the child helper could not read, the
        // loop those that the session's decoder refuses.
        EXPECT_TRUE(m_child.undecoded().isEmpty()) << m_child.undecoded().join(u'\n').toStdString();
        for (const QString& line : m_child.lines()) {
            const auto decoded = StreamLine::decode(line);
            // The error is read only when decoding failed, since asking a successful result for
            // its error is not allowed.
            EXPECT_TRUE(decoded.has_value())
                << "undecodable at " << (decoded ? "" : decoded.error().key.toStdString()) << ": "
                << line.left(400).toStdString();
            // An unknown kind still counts as decoded. It is noted as type/subtype: a `system`
            // record with the subtype `new` becomes "system/new", and one without a subtype ends
            // in the slash.
            if (decoded && decoded->kind() == StreamLine::Kind::unknown)
                unknownKinds().insert(decoded->type + QLatin1Char('/') +
                                      decoded->subtype.value_or(QString()));
        }
    }

    // May be called again in one test to run a second child against the same server. The ASSERT
    // inside leaves this function and not the calling test, which then stops at its own next
    // assertion.
    void start(const QStringList& extra = {})
    {
        // Has to come before the new start, because the lines that the child object holds
        // afterwards are those of the new run.
        checkLines(); // of the previous child, when restarted
        const auto started = m_child.start(m_executable, m_server.port(), extra);
        ASSERT_TRUE(started.has_value()) << started.error().toStdString();
        m_started = true;
    }

    // `number` counts from the start of the child and not from this call, so the second turn is
    // `waitResult(2)`. A missing result is recorded as a failure and returned empty; callers
    // assert on it before they read it.
    std::optional<QJsonObject> waitResult(int number = 1)
    {
        const auto result = m_child.waitForType(QStringLiteral("result"), {}, number);
        EXPECT_TRUE(result.has_value()) << "no result record " << number
                                        << "; stderr: " << m_child.errorLines().join(u'\n').toStdString();
        return result;
    }

    // Returns empty both when no request came and when the parser refused it. It records no
    // failure of its own, so the caller has to assert.
    std::optional<PermissionRequest> waitPermission(int number = 1)
    {
        const auto record = m_child.waitFor(isToolPermissionRequest, number);
        if (!record)
            return std::nullopt;
        return ProjectChatRecords::parsePermissionRequest(compact(*record), false);
    }

    // The id must be the one from the request being answered, as the CLI matches answers to open
    // requests by it.
    void answer(const QString& requestId, const PermissionDecision& decision)
    {
        m_child.sendLine(ProjectChatRecords::encodeControlResponse(requestId, decision));
    }

    // Declared ahead of the child, so it is destroyed after it: members go in reverse order, and
    // the backend outlasts the process that talks to it.
    MessagesApiServer m_server;
    CliChild m_child;
    QString m_executable;
    bool m_started = false;
};

// The base case for the others: one prompt, one request, one result, and a normal exit.
TEST_F(StandInBackendTest, TextTurnStreamsTheScriptedTextAndEndsWithOneSuccessfulResult)
{
    m_server.enqueue(ApiReply::slowText(QStringLiteral("Hello from the stand-in backend."), 7, 0));
    start();
    m_child.sendUser(QStringLiteral("Say hello."));
    const auto result = waitResult();
    ASSERT_TRUE(result);

    EXPECT_EQ(str(*result, "subtype"), QStringLiteral("success"));
    EXPECT_FALSE(result->value(QStringLiteral("is_error")).toBool());
    EXPECT_EQ(str(*result, "result"), QStringLiteral("Hello from the stand-in backend."));
    // The joined pieces must equal the whole text, which shows that no piece was lost, doubled or
    // put out of order on the way through the CLI.
    EXPECT_EQ(streamedText(m_child), QStringLiteral("Hello from the stand-in backend."));
    const auto init = m_child.recordsOf(QStringLiteral("system"), QStringLiteral("init"));
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(str(init[0], "session_id"), str(*result, "session_id"));
    EXPECT_EQ(str(init[0], "permissionMode"), QStringLiteral("default"));

    const auto requests = m_server.messageRequests();
    // Exactly one request: a side request of the CLI's own would show up here, and in other tests
    // it would use up a queued reply.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].answeredBy, QStringLiteral("queue"));
    EXPECT_TRUE(requests[0].isStreaming());
    EXPECT_EQ(requests[0].http.query(), QStringLiteral("beta=true"));
    EXPECT_EQ(requests[0].http.header("x-api-key"), QByteArray("stand-in-key"));
    EXPECT_TRUE(requests[0].lastUserText().endsWith(QStringLiteral("Say hello.")));
    EXPECT_TRUE(requests[0].toolNames().contains(QStringLiteral("Bash")));

    // Ends the child here and not in TearDown, so that the exit code can be checked. The results
    // are then counted again, to catch a second one printed on the way out.
    m_child.closeStdin();
    ASSERT_TRUE(m_child.waitForExit());
    EXPECT_EQ(m_child.exit()->code, 0);
    EXPECT_EQ(m_child.recordsOf(QStringLiteral("result")).size(), 1u);
}

TEST_F(StandInBackendTest, SecondTurnOnTheSameChildCarriesTheFirstExchange)
{
    m_server.enqueue(ApiReply::text(QStringLiteral("First answer.")));
    m_server.enqueue(ApiReply::text(QStringLiteral("Second answer.")));
    start();
    m_child.sendUser(QStringLiteral("First question."));
    // The first result must be in before the second question goes out, so that the two are
    // separate turns and the second request can carry the first answer.
    ASSERT_TRUE(waitResult(1));
    m_child.sendUser(QStringLiteral("Second question."));
    const auto second = waitResult(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(str(*second, "result"), QStringLiteral("Second answer."));

    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The whole message list is searched as text, so it does not matter whether the CLI sends a
    // message's content as a string or as a list of blocks.
    const QString history = textOf(requests[1].body.value(QStringLiteral("messages")));
    EXPECT_TRUE(history.contains(QStringLiteral("First question.")));
    EXPECT_TRUE(history.contains(QStringLiteral("First answer.")));
    EXPECT_TRUE(requests[1].lastUserText().endsWith(QStringLiteral("Second question.")));
    // One session throughout, though the CLI repeats its start-up record for every turn.
    const auto results = m_child.recordsOf(QStringLiteral("result"));
    EXPECT_EQ(str(results[0], "session_id"), str(results[1], "session_id"));
}

TEST_F(StandInBackendTest, ThinkingStreamsAsThinkingDeltasBeforeTheText)
{
    m_server.enqueue(ApiReply::thinking(QStringLiteral("Weighing the options."), QStringLiteral("Decided.")));
    start();
    m_child.sendUser(QStringLiteral("Think first."));
    const auto result = waitResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(str(*result, "result"), QStringLiteral("Decided."));

    QString thought;
    for (const QJsonObject& record : m_child.recordsOf(QStringLiteral("stream_event"))) {
        // Each record goes through the session's decoder, which decides whether it is a thinking
        // delta; the text itself is then taken from the raw record.
        const auto line = StreamLine::decode(compact(record));
        ASSERT_TRUE(line.has_value());
        if (line->event && line->event->delta && line->event->delta->type == QStringLiteral("thinking_delta"))
            thought += str(
                record.value(QStringLiteral("event")).toObject().value(QStringLiteral("delta")).toObject(),
                "thinking");
    }
    EXPECT_EQ(thought, QStringLiteral("Weighing the options."));
    EXPECT_EQ(streamedText(m_child), QStringLiteral("Decided."));
}

// One answer to the permission request and what must follow from it: whether the folder exists
// afterwards, whether the tool result counts as an error, and a text that the result must contain.
struct BashCase {
    const char* name;
    bool allow;
    bool folderMade;
    bool resultIsError;
    const char* resultContains;
};

class BashPermissionTest : public StandInBackendTest, public ::testing::WithParamInterface<BashCase> {};

// Both cases make the same two requests, since a refusal also goes back to the model as a tool
// result. With allow the folder is made and the result holds the echoed name; with deny there is
// no folder, the result is an error with the test's message, and one denial is listed.
TEST_P(BashPermissionTest, TheAnswerOnTheControlChannelDecidesWhetherTheCommandRuns)
{
    const BashCase& c = GetParam();
    // The echo gives the allowed case some output to look for, as mkdir alone prints nothing.
    const QString command = QStringLiteral("mkdir -p made-by-bash && echo made-by-bash");
    m_server.enqueue(
        ApiReply::toolCall(QStringLiteral("Bash"), bashInput(command), QStringLiteral("I will run it.")));
    m_server.enqueue(ApiReply::text(QStringLiteral("Finished.")));
    start();
    m_child.sendUser(QStringLiteral("Make a folder."));

    const auto ask = waitPermission();
    ASSERT_TRUE(ask.has_value()) << m_child.errorLines().join(u'\n').toStdString();
    EXPECT_EQ(ask->toolName, QStringLiteral("Bash"));
    EXPECT_EQ(ask->summary, command);
    EXPECT_TRUE(ask->rawSuggestionsJSON.has_value());
    // Must come before the answer is sent: afterwards the folder may rightly exist, and the check
    // would say nothing about the waiting.
    EXPECT_FALSE(QFileInfo::exists(m_child.project() + QStringLiteral("/made-by-bash")))
        << "the command ran before it was allowed";

    // Allowing sends the tool's input back with the decision, here unchanged. The question test
    // uses the same field to hand in the user's answers.
    answer(ask->requestId, c.allow ? PermissionDecision::allow(ask->rawInputJSON)
                                   : PermissionDecision::deny(QStringLiteral("Denied by the test.")));
    const auto result = waitResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(str(*result, "result"), QStringLiteral("Finished."));
    EXPECT_EQ(QFileInfo(m_child.project() + QStringLiteral("/made-by-bash")).isDir(), c.folderMade);
    const auto decoded = StreamLine::decode(compact(*result));
    ASSERT_TRUE(decoded && decoded->permissionDenials);
    EXPECT_EQ(decoded->permissionDenials->size(), c.allow ? 0 : 1);

    // The second request carries the tool's outcome back to the model.
    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 2u);
    const QJsonArray toolResults = requests[1].toolResults();
    ASSERT_EQ(toolResults.size(), 1);
    const QJsonObject toolResult = toolResults[0].toObject();
    EXPECT_EQ(toolResult.value(QStringLiteral("is_error")).toBool(), c.resultIsError);
    const QString content = textOf(toolResult.value(QStringLiteral("content")));
    EXPECT_TRUE(content.contains(QLatin1String(c.resultContains))) << content.toStdString();
    EXPECT_EQ(m_server.unscriptedCount(), 0);
}

// The name becomes the last part of the test's name, where GoogleTest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, BashPermissionTest,
                         ::testing::Values(BashCase{"allow", true, true, false, "made-by-bash"},
                                           BashCase{"deny", false, false, true, "Denied by the test."}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two turns with the same command and two replies each: the call, then the closing text. The first
// turn asks and stores the rule, the second must run without asking.
TEST_F(StandInBackendTest, AlwaysAllowWritesTheRuleToLocalSettingsAndTheNextCallIsNotAsked)
{
    // A single command: the CLI's rule for a compound one ("a && b") does not cover that command again.
    const QString command = QStringLiteral("mkdir -p made-by-bash");
    m_server.enqueue(ApiReply::toolCall(QStringLiteral("Bash"), bashInput(command)));
    m_server.enqueue(ApiReply::text(QStringLiteral("Made it.")));
    m_server.enqueue(ApiReply::toolCall(QStringLiteral("Bash"), bashInput(command)));
    m_server.enqueue(ApiReply::text(QStringLiteral("Made it again.")));
    start();
    m_child.sendUser(QStringLiteral("Make a folder."));
    const auto ask = waitPermission();
    ASSERT_TRUE(ask && ask->rawSuggestionsJSON);
    // Sends the CLI's own suggested rules back unchanged, so the CLI decides what is stored and
    // the test checks the outcome in the settings file.
    answer(ask->requestId,
           PermissionDecision::allowWithPermissions(ask->rawInputJSON, *ask->rawSuggestionsJSON));
    ASSERT_TRUE(waitResult(1));

    // The CLI may write the rule a moment after the turn's result.
    const QString settingsPath = m_child.project() + QStringLiteral("/.claude/settings.local.json");
    ASSERT_TRUE(TestWait::until([&] { return QFileInfo::exists(settingsPath); })) << "no local settings file";
    QFile settings(settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly)) << "no local settings file";
    const QJsonArray allowed = QJsonDocument::fromJson(settings.readAll())
                                   .object()
                                   .value(QStringLiteral("permissions"))
                                   .toObject()
                                   .value(QStringLiteral("allow"))
                                   .toArray();
    // The stored rule is the tool's name with the exact command in brackets: Bash(mkdir -p
    // made-by-bash).
    EXPECT_TRUE(allowed.contains(QJsonValue(QStringLiteral("Bash(") + command + QLatin1Char(')'))))
        << textOf(allowed).toStdString();

    m_child.sendUser(QStringLiteral("Once more."));
    const auto second = waitResult(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(str(*second, "result"), QStringLiteral("Made it again."));
    // Checked after the second result, when no request for that turn can still be on its way. The
    // first request is the one answered above, so -1 for the second means that none followed.
    EXPECT_EQ(indexOf(m_child, isToolPermissionRequest, 2), -1) << "the second call was asked again";
    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 4u);
    // The fourth request carries the outcome of the repeated command. The folder is already there
    // by then, and `-p` makes mkdir succeed all the same, so an error here would come from the
    // permission and not from the command.
    EXPECT_FALSE(requests[3].toolResults()[0].toObject().value(QStringLiteral("is_error")).toBool());
}

// A question travels as a permission request for the AskUserQuestion tool. Its answer is an allow
// decision whose updated input holds the chosen option, which the CLI turns into the tool result
// for the model.
TEST_F(StandInBackendTest, QuestionAnsweredThroughTheUpdatedInputReachesTheModel)
{
    const QJsonObject input = RealClaude::colourQuestion();
    m_server.enqueue(ApiReply::toolCall(QStringLiteral("AskUserQuestion"), input));
    m_server.enqueue(ApiReply::text(QStringLiteral("Blue it is.")));
    start();
    m_child.sendUser(QStringLiteral("Pick a colour with me."));

    // Waits for the raw record and not through `waitPermission`, because a question needs its own
    // parser.
    const auto record = m_child.waitFor(isToolPermissionRequest);
    ASSERT_TRUE(record);
    const auto question = ProjectChatRecords::parseQuestionRequest(compact(*record), false);
    ASSERT_TRUE(question);
    ASSERT_EQ(question->questions.size(), 1);
    EXPECT_EQ(question->questions[0].options.size(), 2);
    const QString updated = ProjectChatRecords::encodeQuestionUpdatedInput(
        *question, {QuestionAnswer{{QStringLiteral("Blue")}, {}}});
    answer(question->requestId, PermissionDecision::allow(updated));

    const auto result = waitResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(str(*result, "result"), QStringLiteral("Blue it is."));
    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 2u);
    const QString content = textOf(requests[1].toolResults()[0].toObject().value(QStringLiteral("content")));
    // The CLI words this result itself, pairing question and answer, so the check looks for the
    // pair and leaves the rest of the sentence open.
    EXPECT_TRUE(content.contains(QStringLiteral("\"Which colour?\"=\"Blue\""))) << content.toStdString();
}

TEST_F(StandInBackendTest, ForegroundSubagentRunsItsOwnConversationWithoutTakingTheMainReplies)
{
    Scenarios::foregroundCount(m_server);
    start();
    m_child.sendUser(QStringLiteral("Delegate the counting."));
    const auto result = waitResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(str(*result, "result"), QStringLiteral("There are three files."));

    const auto started = m_child.recordsOf(QStringLiteral("system"), QStringLiteral("task_started"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(str(started[0], "description"), QStringLiteral("Count files"));
    const auto done = m_child.recordsOf(QStringLiteral("system"), QStringLiteral("task_notification"));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(str(done[0], "status"), QStringLiteral("completed"));
    // The same task id on both records ties the end to the start; the session needs this to close
    // the right task.
    EXPECT_EQ(str(done[0], "task_id"), str(started[0], "task_id"));
    const auto taskStarted = StreamLine::decode(compact(started[0]));
    ASSERT_TRUE(taskStarted);
    EXPECT_EQ(taskStarted->kind(), StreamLine::Kind::systemTask);

    const auto requests = m_server.messageRequests();
    // The order is fixed, because the main conversation waits for a foreground agent: the launch,
    // the sub-agent's own request, then the main request with the report as its tool result.
    ASSERT_EQ(requests.size(), 3u);
    ASSERT_EQ(requests[2].toolResults().size(), 1);
    EXPECT_EQ(requests[1].answeredBy, QStringLiteral("subagent"));
    EXPECT_TRUE(requests[1].lastUserText().contains(QStringLiteral("Count the files here.")));
    EXPECT_EQ(requests[2].answeredBy, QStringLiteral("queue"));
    const QString handBack = textOf(requests[2].toolResults()[0].toObject().value(QStringLiteral("content")));
    EXPECT_TRUE(handBack.contains(QStringLiteral("Sub-agent report: three files.")))
        << handBack.toStdString();
}

// One user message leads to two results: the first ends the turn that launched the agent, the
// second comes from the turn that the CLI starts when the agent reports.
TEST_F(StandInBackendTest, BackgroundSubagentReportsAfterTheFirstResultAndTheCliTakesAnotherTurn)
{
    Scenarios::backgroundSurvey(m_server);
    start();
    m_child.sendUser(QStringLiteral("Survey in the background."));
    const auto first = waitResult(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(str(*first, "result"), QStringLiteral("Started it in the background."));
    const auto second = waitResult(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(str(*second, "result"), QStringLiteral("The survey is back."));

    const qsizetype firstResult = indexOf(m_child, ofType(QStringLiteral("result")), 1);
    const qsizetype notification =
        indexOf(m_child, ofType(QStringLiteral("system"), QStringLiteral("task_notification")));
    // Rules out -1 first, so that a missing notification is not reported as one that came too
    // early.
    ASSERT_GE(notification, 0);
    EXPECT_GT(notification, firstResult) << "the task ended before the turn that started it";
    EXPECT_EQ(m_child.recordsOf(QStringLiteral("system"), QStringLiteral("task_started"))[0]
                  .value(QStringLiteral("is_backgrounded"))
                  .toBool(),
              true);
    const auto requests = m_server.messageRequests();
    // The launch, the sub-agent, the first closing answer and the report turn. The middle two run
    // side by side and can arrive in either order, so only the last one is looked at by position.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(requests[3].lastUserText().contains(QStringLiteral("Background report.")));
}

TEST_F(StandInBackendTest, RefusedRequestEndsTheTurnWithAnErrorResult)
{
    // The CLI sends a refused request again with one beta feature fewer each time; every one is refused.
    m_server.addRule(QStringLiteral("refuse"), [](const ApiRequest&) { return true; },
                     {ApiReply::error(400, QStringLiteral("invalid_request_error"),
                                      QStringLiteral("The stand-in refuses this request."))});
    start();
    m_child.sendUser(QStringLiteral("Fail, please."));
    const auto result = waitResult();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->value(QStringLiteral("is_error")).toBool());
    EXPECT_EQ(result->value(QStringLiteral("api_error_status")).toInt(), 400);
    EXPECT_TRUE(str(*result, "result").contains(QStringLiteral("The stand-in refuses this request.")));
    const auto requests = m_server.messageRequests();
    ASSERT_FALSE(requests.empty());
    const auto betas = [](const ApiRequest& request) {
        return request.http.header("anthropic-beta").split(',');
    };
    // The last attempt may name no beta feature that the first did not, which shows that retries
    // only take features away. If there was a single request, it is compared with itself and
    // passes.
    for (const QByteArray& beta : betas(requests.back()))
        EXPECT_TRUE(betas(requests.front()).contains(beta)) << beta.toStdString();
    EXPECT_EQ(m_child.recordsOf(QStringLiteral("result")).size(), 1u);
}

// The first reply is an overload error, the second a normal text. The user sees one successful
// result, two requests reach the server, and one `api_retry` record tells of the attempt between
// them.
TEST_F(StandInBackendTest, OverloadedAnswerIsRetriedAndTheRetryIsReported)
{
    m_server.enqueue(ApiReply::error(529, QStringLiteral("overloaded_error"), QStringLiteral("Overloaded")));
    m_server.enqueue(ApiReply::text(QStringLiteral("Recovered.")));
    start();
    m_child.sendUser(QStringLiteral("Try hard."));
    const auto result = waitResult();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->value(QStringLiteral("is_error")).toBool());
    EXPECT_EQ(str(*result, "result"), QStringLiteral("Recovered."));
    const auto retries = m_child.recordsOf(QStringLiteral("system"), QStringLiteral("api_retry"));
    ASSERT_EQ(retries.size(), 1u);
    EXPECT_EQ(retries[0].value(QStringLiteral("error_status")).toInt(), 529);
    EXPECT_EQ(m_server.messageRequests().size(), 2u);
}

TEST_F(StandInBackendTest, InterruptDuringStreamingEndsTheTurnAndTheChildTakesTheNextOne)
{
    QString story;
    // Forty numbered pieces, sent slowly, leave time to interrupt. The number of the last piece
    // later shows whether the stream ran to its end.
    for (int i = 1; i <= 40; ++i)
        story += QStringLiteral("Piece %1 of a long story. ").arg(i);
    m_server.enqueue(ApiReply::slowText(story, 26, 100));
    m_server.enqueue(ApiReply::text(QStringLiteral("Still here.")));
    start();
    m_child.sendUser(QStringLiteral("Tell a long story."));
    // The interrupt must fall inside the stream. Sent before the first text arrives, it would test
    // a turn that had not begun to answer.
    ASSERT_TRUE(m_child.waitFor([](const QJsonObject& record) {
        return str(record.value(QStringLiteral("event")).toObject().value(QStringLiteral("delta")).toObject(),
                   "type") == QStringLiteral("text_delta");
    }));

    const QString interrupt = ProjectChatRecords::encodeInterruptRequest();
    // The encoder makes up the request id, so it is read back from the encoded record; the
    // acknowledgement is then matched by it and not by type alone.
    const QString requestId = *ProjectChatRecords::parseControlRequestId(interrupt.trimmed());
    m_child.sendLine(interrupt);
    const auto ack = m_child.waitFor([&](const QJsonObject& record) {
        return str(record, "type") == QStringLiteral("control_response") &&
               str(record.value(QStringLiteral("response")).toObject(), "request_id") == requestId;
    });
    ASSERT_TRUE(ack) << "the interrupt was not acknowledged";
    EXPECT_EQ(str(ack->value(QStringLiteral("response")).toObject(), "subtype"), QStringLiteral("success"));
    const auto interrupted = waitResult(1);
    ASSERT_TRUE(interrupted);
    // Looked at after the interrupted turn has ended, so no more of its text can follow.
    EXPECT_FALSE(streamedText(m_child).contains(QStringLiteral("Piece 40"))) << "the stream was not cut";

    m_child.sendUser(QStringLiteral("Are you there?"));
    const auto next = waitResult(2);
    ASSERT_TRUE(next);
    // The second queued reply arriving here shows that the interrupted turn used up one reply and
    // that the same child goes on working.
    EXPECT_EQ(str(*next, "result"), QStringLiteral("Still here."));
}

// One reply is queued and one request expected: the interrupt ends the turn while the command
// still waits for its answer, so nothing goes back to the model.
TEST_F(StandInBackendTest, InterruptWhileAPermissionIsOpenWithdrawsTheRequest)
{
    m_server.enqueue(
        ApiReply::toolCall(QStringLiteral("Bash"), bashInput(QStringLiteral("mkdir never-made"))));
    start();
    m_child.sendUser(QStringLiteral("Make a folder."));
    const auto ask = waitPermission();
    ASSERT_TRUE(ask);
    m_child.sendLine(ProjectChatRecords::encodeInterruptRequest());
    const auto result = waitResult();
    ASSERT_TRUE(result);
    // Waited for apart from the result, so the test does not depend on which of the two the CLI
    // prints first.
    const auto cancel = m_child.waitFor([&](const QJsonObject& record) {
        return str(record, "type") == QStringLiteral("control_cancel_request") &&
               str(record, "request_id") == ask->requestId;
    });
    EXPECT_TRUE(cancel) << "the open request was not withdrawn";
    EXPECT_FALSE(QFileInfo::exists(m_child.project() + QStringLiteral("/never-made")));
    EXPECT_EQ(m_server.messageRequests().size(), 1u);
}

TEST_F(StandInBackendTest, ResumedChildContinuesTheConversationFromItsTranscript)
{
    m_server.enqueue(ApiReply::text(QStringLiteral("Remember the word teal.")));
    m_server.enqueue(ApiReply::text(QStringLiteral("The word was teal.")));
    start();
    m_child.sendUser(QStringLiteral("Pick a word."));
    const auto first = waitResult();
    ASSERT_TRUE(first);
    const QString sessionId = str(*first, "session_id");
    // The first child has to be gone before the second starts, so that the transcript is complete
    // when it is resumed.
    m_child.closeStdin();
    ASSERT_TRUE(m_child.waitForExit());

    // The CLI forms the folder's name from the project path. The test takes it from the listing
    // and expects a single folder, so it need not repeat that rule.
    const QStringList transcripts = QDir(m_child.home() + QStringLiteral("/.claude/projects"))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(transcripts.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(m_child.home() + QStringLiteral("/.claude/projects/") + transcripts[0] +
                                  QLatin1Char('/') + sessionId + QStringLiteral(".jsonl")));

    start({QStringLiteral("--resume"), sessionId});
    m_child.sendUser(QStringLiteral("Which word?"));
    // Number 1 again, because the count starts over with the new child. The server was not
    // restarted, so the resumed child's request is the second in its list.
    const auto second = waitResult();
    ASSERT_TRUE(second);
    EXPECT_EQ(str(*second, "session_id"), sessionId);
    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 2u);
    const QString history = textOf(requests[1].body.value(QStringLiteral("messages")));
    // The new process never received this text from the test, so finding it in the request proves
    // that the history came from the transcript.
    EXPECT_TRUE(history.contains(QStringLiteral("Remember the word teal.")));
    EXPECT_TRUE(requests[1].lastUserText().endsWith(QStringLiteral("Which word?")));
}

} // namespace
