// A session of the application (ProjectChat) driving the real `claude` CLI with its own argument list and
// an account folder of its own, against the stand-in backend: what the user would see (rows, tool rows and
// their outcomes, cards raised and cleared, the turn ending once), that no child is left running, and what
// the backend was asked.

#include "RealChat.h"
#include "RealClaude.h"
#include "Scenarios.h"
#include "support/MessagesApiServer.h"
#include "support/Wait.h"

#include <agent/transcripts/ClaudeSessionHistory.h>
#include <core/projects/ProjectFolder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using Scenarios::bashInput;
using Scenarios::textOf;

QString joined(const QStringList& rows)
{
    return rows.join(QStringLiteral(" | "));
}

class ProjectChatRealCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_REAL_CLAUDE(cli);
        ASSERT_TRUE(m_server.listen());
        // The server must be listening by now, because the session is built with its port.
        m_real = std::make_unique<RealChat>(cli, m_server.port());
    }

    void TearDown() override
    {
        // SetUp can leave before m_real is set, for example when listen() fails, and TearDown
        // still runs. chat() would then dereference a null pointer.
        if (!m_real)
            return;
        // Every line of the real CLI was read and known: none failed to decode, none was dropped as unknown.
        EXPECT_EQ(chat().streamObservation().decodeFailures, 0);
        EXPECT_TRUE(chat().streamObservation().unknownCounts.isEmpty())
            << chat().streamObservation().detailText().toStdString();
        EXPECT_TRUE(real().notes.isEmpty()) << real().notes.join(u'\n').toStdString();
        EXPECT_TRUE(m_server.proxyAttempts().empty()) << "the CLI tried to reach another host";
        EXPECT_EQ(m_server.unscriptedCount(), 0) << "the CLI asked for more than the test scripted";
        // The session is stopped before the wait, so a child still listening for background work
        // gets its end here and does not fail the check.
        chat().stop();
        EXPECT_TRUE(m_real->waitNoChild()) << "a child was left running";
        m_real.reset();
    }

    ProjectChat& chat() { return m_real->chat(); }
    RealChat& real() { return *m_real; }

    bool waitFor(const std::function<bool()>& condition, int timeoutMs = TestWait::childTimeoutMs)
    {
        return TestWait::until(condition, timeoutMs);
    }

    // The request's session header: the CLI names its session in every call.
    static QString sessionHeader(const ApiRequest& request)
    {
        return QString::fromUtf8(request.http.header("x-claude-code-session-id"));
    }

    // Declared before m_real and therefore destroyed after it: the backend outlives the session
    // that talks to it.
    MessagesApiServer m_server;
    std::unique_ptr<RealChat> m_real;
};

TEST_F(ProjectChatRealCliTest, TextTurnShowsTheStreamedReplyAndEndsOnce)
{
    m_server.enqueue(ApiReply::slowText(QStringLiteral("Hello from the stand-in."), 6, 0));
    chat().send(QStringLiteral("Say hello."));
    ASSERT_TRUE(real().waitIdle());

    EXPECT_EQ(real().rows(), (QStringList{QStringLiteral("user:Say hello."),
                                          QStringLiteral("assistant:Hello from the stand-in.")}));
    // One completion, one finished run and one turn end: the lists are compared whole, so a turn
    // reported twice would fail here.
    EXPECT_EQ(real().completions, QStringList{QStringLiteral("Hello from the stand-in.")});
    EXPECT_EQ(real().runFinished, QList<bool>{true});
    EXPECT_EQ(real().turnEnds, 1);
    ASSERT_TRUE(chat().sessionId());
    EXPECT_FALSE(chat().lastRunHadErrorResult());
    // Nothing runs in the background, so the child's input was closed and it finished.
    EXPECT_TRUE(real().waitNoChild());

    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Only the end is compared, which leaves room for text placed ahead of the prompt in the same
    // message.
    EXPECT_TRUE(requests[0].lastUserText().endsWith(QStringLiteral("Say hello.")));
    EXPECT_EQ(sessionHeader(requests[0]), *chat().sessionId());
    // The account's own folder is the CLI's configuration folder: the transcript lands there.
    EXPECT_TRUE(QFileInfo::exists(real().accountDir() + QStringLiteral("/projects/") +
                                  ClaudeSessionHistory::projectFolderName(real().project()) +
                                  QLatin1Char('/') + *chat().sessionId() + QStringLiteral(".jsonl")));
}

TEST_F(ProjectChatRealCliTest, LongThinkingRaisesNoStreamWarning)
{
    // The CLI adds an estimate record for nearly every thinking piece: many known lines the session skips.
    ApiReply reply =
        ApiReply::thinking(QStringLiteral("Weighing the options. ").repeated(20), QStringLiteral("Decided."));
    // The thinking text has 22 characters repeated 20 times, 440 in all. At 10 per delta that
    // makes 44 pieces, enough to carry totalLines past 40 below, and the delay between events
    // leaves time to catch the activity label.
    reply.deltaChars = 10;
    reply.eventDelayMs = 10;
    m_server.enqueue(reply);
    chat().send(QStringLiteral("Think it over."));
    // The label is Korean for "Thinking…". It has to be caught while the reply streams, so this
    // wait comes before waitIdle().
    ASSERT_TRUE(waitFor([&] { return chat().currentActivity() == QStringLiteral("생각 중…"); }));
    ASSERT_TRUE(real().waitIdle());

    EXPECT_EQ(real().rows(),
              (QStringList{QStringLiteral("user:Think it over."), QStringLiteral("assistant:Decided.")}));
    // Skipping a known record must not count as dropping it, even when there are many of them.
    EXPECT_EQ(chat().streamObservation().droppedLines(), 0);
    EXPECT_GT(chat().streamObservation().totalLines, 40);
    EXPECT_TRUE(real().waitNoChild());
}

TEST_F(ProjectChatRealCliTest, QueuedSecondTurnContinuesTheSameConversation)
{
    m_server.enqueue(ApiReply::text(QStringLiteral("First answer.")));
    m_server.enqueue(ApiReply::text(QStringLiteral("Second answer.")));
    chat().send(QStringLiteral("First question."));
    chat().send(QStringLiteral("Second question."));
    // No events are processed between the two sends, so the first turn cannot have ended and the
    // second message has to be waiting in the session's own queue.
    EXPECT_EQ(chat().pendingLocalSends().size(), 1);
    // Both conditions are needed. A reply is reported as complete before its turn goes idle, and
    // an idle moment may also lie between the two turns.
    ASSERT_TRUE(waitFor([&] { return real().completions.size() == 2 && !chat().isRunning(); }))
        << joined(real().rows()).toStdString() << " (running: " << chat().isRunning()
        << ", backend requests: " << m_server.messageRequests().size() << ")";

    EXPECT_EQ(
        real().rows(),
        (QStringList{QStringLiteral("user:First question."), QStringLiteral("assistant:First answer."),
                     QStringLiteral("user:Second question."), QStringLiteral("assistant:Second answer.")}));
    EXPECT_EQ(real().turnEnds, 2);
    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request must carry the first answer in its messages and the same session header;
    // together they show one conversation and not two separate ones.
    const QString history = textOf(requests[1].body.value(QStringLiteral("messages")));
    EXPECT_TRUE(history.contains(QStringLiteral("First answer."))) << history.left(400).toStdString();
    EXPECT_EQ(sessionHeader(requests[0]), sessionHeader(requests[1]));
}

// One answer to the permission card and what must follow from it: whether the folder exists, how
// the tool row ends, a text its output contains and the number of denials the session counts.
struct PermissionCase {
    const char* name;
    PermissionChoice choice;
    bool folderMade;
    ToolActivity::Outcome outcome;
    const char* outputContains;
    qint64 denials;
};

class ProjectChatPermissionTest : public ProjectChatRealCliTest,
                                  public ::testing::WithParamInterface<PermissionCase> {};

// The command makes a folder and prints a word, so its effect can be checked on disk and in the
// tool row's output. The first part of the test checks the state while the card is open, the
// second what the answer led to.
TEST_P(ProjectChatPermissionTest, CardAnswerDecidesTheToolRowAndTheFolder)
{
    const PermissionCase& c = GetParam();
    const QString command = QStringLiteral("mkdir -p made-by-bash && echo made-by-bash");
    m_server.enqueue(ApiReply::toolCall(QStringLiteral("Bash"), bashInput(command)));
    m_server.enqueue(ApiReply::text(QStringLiteral("Finished.")));
    chat().send(QStringLiteral("Make a folder."));

    ASSERT_TRUE(waitFor([&] { return chat().pendingPermission().has_value(); }));
    ASSERT_EQ(real().permissionWaits.size(), 1);
    EXPECT_EQ(chat().pendingPermission()->toolName, QStringLiteral("Bash"));
    EXPECT_EQ(chat().pendingPermission()->summary, command);
    // While the card is open the tool row already exists and shows as running, yet the folder must
    // still be absent: nothing is executed before the answer.
    ASSERT_EQ(real().tools().size(), 1);
    EXPECT_EQ(real().tools()[0].outcome, ToolActivity::Outcome::running);
    EXPECT_FALSE(QFileInfo::exists(real().project() + QStringLiteral("/made-by-bash")));

    chat().respondToPermission(c.choice);
    // The card is gone as soon as the call returns, without waiting for the CLI to react.
    EXPECT_FALSE(chat().pendingPermission());
    ASSERT_TRUE(real().waitIdle());

    EXPECT_EQ(real().cardsCleared, 1);
    EXPECT_EQ(real().turnEnds, 1);
    EXPECT_EQ(QFileInfo(real().project() + QStringLiteral("/made-by-bash")).isDir(), c.folderMade);
    const auto tools = real().tools();
    ASSERT_EQ(tools.size(), 1);
    EXPECT_EQ(tools[0].name, QStringLiteral("Bash"));
    EXPECT_EQ(tools[0].outcome, c.outcome);
    EXPECT_TRUE(tools[0].output.value_or(QString()).contains(QString::fromUtf8(c.outputContains)))
        << tools[0].output.value_or(QString()).toStdString();
    // The turn goes on after a refusal as well: the tool's result is sent to the model, which
    // gives the second scripted reply in both cases.
    EXPECT_EQ(real().rows().last(), QStringLiteral("assistant:Finished."));
    EXPECT_EQ(chat().lastDenials(), c.denials);
    EXPECT_TRUE(real().waitNoChild());
}

// The Korean text of the deny case says that the user refused. It must turn up in the tool row's
// output, where the allowed case has the word printed by echo.
INSTANTIATE_TEST_SUITE_P(Choices, ProjectChatPermissionTest,
                         ::testing::Values(PermissionCase{"allow_once", PermissionChoice::allowOnce, true,
                                                          ToolActivity::Outcome::ok, "made-by-bash", 0},
                                           PermissionCase{"deny", PermissionChoice::deny, false,
                                                          ToolActivity::Outcome::failed,
                                                          "사용자가 거부했습니다", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectChatRealCliTest, AlwaysAllowLandsInLocalSettingsAndTheNextCallIsNotAsked)
{
    // A single command: the CLI's rule for a compound one ("a && b") does not cover that command again.
    const QString command = QStringLiteral("mkdir -p made-by-bash");
    // Each turn uses two replies, a tool call and then the closing text, so the four are queued in
    // the order the two turns take them.
    m_server.enqueue(ApiReply::toolCall(QStringLiteral("Bash"), bashInput(command)));
    m_server.enqueue(ApiReply::text(QStringLiteral("Made it.")));
    m_server.enqueue(ApiReply::toolCall(QStringLiteral("Bash"), bashInput(command)));
    m_server.enqueue(ApiReply::text(QStringLiteral("Made it again.")));
    chat().send(QStringLiteral("Make a folder."));
    ASSERT_TRUE(waitFor([&] { return chat().pendingPermission().has_value(); }));
    chat().respondToPermission(PermissionChoice::allowAlways);
    ASSERT_TRUE(real().waitIdle());

    // The CLI may write the rule a moment after the turn's result.
    const QString settingsPath = real().project() + QStringLiteral("/.claude/settings.local.json");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(settingsPath); })) << "no local settings file";
    QFile settings(settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly)) << "no local settings file";
    const QJsonArray allowed = QJsonDocument::fromJson(settings.readAll())
                                   .object()
                                   .value(QStringLiteral("permissions"))
                                   .toObject()
                                   .value(QStringLiteral("allow"))
                                   .toArray();
    // The stored rule is the tool's name with the exact command in brackets, here Bash(mkdir -p
    // made-by-bash).
    EXPECT_TRUE(allowed.contains(QJsonValue(QStringLiteral("Bash(") + command + QLatin1Char(')'))))
        << textOf(allowed).toStdString();

    // The next send starts a new child, which reads the rule.
    chat().send(QStringLiteral("Once more."));
    // The first turn already left one completion, so the wait is for the second one and for the
    // session to be idle again.
    ASSERT_TRUE(waitFor([&] { return real().completions.size() == 2 && !chat().isRunning(); }));
    // The single entry is the card of the first turn; a second card would have added another.
    EXPECT_EQ(real().permissionWaits.size(), 1) << "the second call was asked again";
    const auto tools = real().tools();
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0].outcome, ToolActivity::Outcome::ok);
    EXPECT_EQ(tools[1].outcome, ToolActivity::Outcome::ok);
    EXPECT_EQ(real().rows().last(), QStringLiteral("assistant:Made it again."));
    // The project was never trusted in an interactive run. On a busy machine the CLI at times says on
    // standard error that it ignores the rule for that reason, while the next call went unasked all the same,
    // as asserted above: that line is the CLI's own timing. Any other note still fails the test.
    real().notes.removeIf([](const QString& note) {
        return note.contains(QStringLiteral("permissions.allow entry from .claude/settings.local.json")) &&
               note.contains(QStringLiteral("this workspace has not been trusted"));
    });
}

TEST_F(ProjectChatRealCliTest, InterruptDuringStreamingKeepsThePartialReplyAndMarksIt)
{
    QString story;
    // The pieces are numbered so that the cut can be seen: the row must hold the first and must
    // not hold the last.
    for (int i = 1; i <= 40; ++i)
        story += QStringLiteral("Piece %1 of a long story. ").arg(i);
    m_server.enqueue(ApiReply::slowText(story, 26, 100));
    chat().send(QStringLiteral("Tell a long story."));
    // The interrupt has to land in the middle of the reply. The assistant row must therefore be
    // longer than its bare prefix, which means that some text has already been shown.
    ASSERT_TRUE(waitFor([&] {
        const auto rows = real().rows();
        return chat().interruptAvailable() && rows.size() >= 2 &&
               rows[1].size() > QString("assistant:").size();
    }));

    EXPECT_TRUE(chat().softInterrupt());
    ASSERT_TRUE(real().waitIdle());
    EXPECT_EQ(real().turnEnds, 1);
    const QStringList rows = real().rows();
    ASSERT_EQ(rows.size(), 3) << joined(rows).toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("assistant:Piece 1 ")));
    EXPECT_FALSE(rows[1].contains(QStringLiteral("Piece 40"))) << "the reply was not cut";
    // The marker is Korean for "interrupted". It stands in a row of its own after the partial
    // reply, which keeps its text.
    EXPECT_EQ(rows[2], QStringLiteral("activity:(중단됨)"));
    // An interrupt by the user is not counted as a failed run.
    EXPECT_FALSE(chat().lastRunHadErrorResult());
    EXPECT_TRUE(real().waitNoChild());
}

TEST_F(ProjectChatRealCliTest, InterruptWhileThePermissionCardIsOpenWithdrawsTheCard)
{
    m_server.enqueue(
        ApiReply::toolCall(QStringLiteral("Bash"), bashInput(QStringLiteral("mkdir never-made"))));
    chat().send(QStringLiteral("Make a folder."));
    ASSERT_TRUE(waitFor([&] { return chat().pendingPermission().has_value(); }));
    // The CLI withdraws the card itself, before the turn's result ends it.
    std::optional<bool> runningWhenWithdrawn;
    QObject::connect(&chat(), &ProjectChat::pendingPermissionChanged, &chat(), [&] {
        // Only the first withdrawal is recorded. The value stays empty if the card never goes
        // away, and the comparison with true below then fails as well.
        if (!chat().pendingPermission() && !runningWhenWithdrawn)
            runningWhenWithdrawn = chat().isRunning();
    });

    EXPECT_TRUE(chat().softInterrupt());
    ASSERT_TRUE(real().waitIdle());
    EXPECT_EQ(runningWhenWithdrawn, true);
    EXPECT_FALSE(chat().pendingPermission());
    EXPECT_EQ(real().cardsCleared, 1);
    EXPECT_EQ(real().turnEnds, 1);
    EXPECT_FALSE(QFileInfo::exists(real().project() + QStringLiteral("/never-made")));
    // How the row of the withdrawn call ends is left open; it just must not look like a success.
    for (const ToolActivity& tool : real().tools())
        EXPECT_NE(tool.outcome, ToolActivity::Outcome::ok);
    // One request means the model was not asked again after the interrupt, neither with a tool
    // result nor with a new turn.
    EXPECT_EQ(m_server.messageRequests().size(), 1u);
    EXPECT_TRUE(real().waitNoChild());
}

TEST_F(ProjectChatRealCliTest, QuestionCardAnswerReachesTheModel)
{
    const QJsonObject input = RealClaude::colourQuestion();
    m_server.enqueue(ApiReply::toolCall(QStringLiteral("AskUserQuestion"), input));
    m_server.enqueue(ApiReply::text(QStringLiteral("Blue it is.")));
    chat().send(QStringLiteral("Pick a colour with me."));

    ASSERT_TRUE(waitFor([&] { return chat().pendingQuestion().has_value(); }));
    ASSERT_EQ(real().questionWaits.size(), 1);
    // The tool call arrives as a question card with its text and options, and not as a permission
    // card, although it is a tool call like any other to the model.
    ASSERT_EQ(chat().pendingQuestion()->questions.size(), 1);
    EXPECT_EQ(chat().pendingQuestion()->questions[0].question, QStringLiteral("Which colour?"));
    EXPECT_EQ(chat().pendingQuestion()->questions[0].options.size(), 2);
    EXPECT_TRUE(real().permissionWaits.isEmpty());

    chat().respondToQuestion({QuestionAnswer{{QStringLiteral("Blue")}, {}}});
    ASSERT_TRUE(real().waitIdle());
    EXPECT_FALSE(chat().pendingQuestion());
    EXPECT_EQ(real().cardsCleared, 1);
    EXPECT_EQ(real().rows().last(), QStringLiteral("assistant:Blue it is."));
    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The answer travels back as the result of the tool call, in the second request. The CLI words
    // it as question and chosen label, each in quotes and joined by an equals sign.
    ASSERT_EQ(requests[1].toolResults().size(), 1);
    const QString answer = textOf(requests[1].toolResults()[0].toObject().value(QStringLiteral("content")));
    EXPECT_TRUE(answer.contains(QStringLiteral("\"Which colour?\"=\"Blue\""))) << answer.toStdString();
}

TEST_F(ProjectChatRealCliTest, EndedSessionIsListedLoadedAndResumedInANewChild)
{
    m_server.enqueue(ApiReply::text(QStringLiteral("Remember the word teal.")));
    m_server.enqueue(ApiReply::text(QStringLiteral("The word was teal.")));
    chat().send(QStringLiteral("Pick a word."));
    ASSERT_TRUE(real().waitIdle());
    // The child must be gone before the transcript is listed and read, so that nothing is still
    // being written to it.
    ASSERT_TRUE(real().waitNoChild());
    const QString sessionId = chat().sessionId().value_or(QString());
    ASSERT_FALSE(sessionId.isEmpty());

    const auto listed = ClaudeSessionHistory::sessions(
        QStringLiteral("e2e"), real().project(), ProjectFolder::realPath(real().project()),
        ClaudeSessionHistory::projectsRoot(real().accountDir()));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id, sessionId);
    EXPECT_EQ(listed[0].title, QStringLiteral("Pick a word."));
    const QList<ChatMessage> loaded = ClaudeSessionHistory::loadMessages(listed[0].path, 50, true);
    QStringList loadedRows;
    // Every role but the user's is shown as "other:", so the comparison covers order and text but
    // does not tell the remaining roles apart.
    for (const ChatMessage& m : loaded)
        loadedRows << (m.role == ChatMessage::Role::user ? QStringLiteral("user:")
                                                         : QStringLiteral("other:")) +
                          m.text;
    EXPECT_EQ(loadedRows, (QStringList{QStringLiteral("user:Pick a word."),
                                       QStringLiteral("other:Remember the word teal.")}));

    // A second session object stands for the application opening an old conversation. It knows
    // only the id and the messages handed to seedResume(), so the earlier text in its request must
    // come from the resumed conversation.
    std::unique_ptr<ProjectChat> resumed = real().makeChat();
    resumed->seedResume(sessionId, loaded, {});
    // From here on the recorded rows and the idle wait refer to the resumed session, no longer to
    // the fixture's.
    real().watch(resumed.get());
    resumed->send(QStringLiteral("Which word?"));
    ASSERT_TRUE(real().waitIdle());
    EXPECT_EQ(resumed->sessionId(), sessionId);
    EXPECT_EQ(real().rows().last(), QStringLiteral("assistant:The word was teal."));
    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The earlier answer in the request's messages and the unchanged session header show that the
    // new child continued the old conversation under its old id.
    const QString history = textOf(requests[1].body.value(QStringLiteral("messages")));
    EXPECT_TRUE(history.contains(QStringLiteral("Remember the word teal.")));
    EXPECT_EQ(sessionHeader(requests[1]), sessionId);
    EXPECT_TRUE(real().waitNoChild());
    // resumed is destroyed when this body ends, so the recorder goes back to the fixture's
    // session, which TearDown still uses.
    real().watch(&chat());
}

TEST_F(ProjectChatRealCliTest, BackgroundSubagentReportsAfterTheFirstResultOnTheSameChild)
{
    Scenarios::backgroundSurvey(m_server);
    chat().send(QStringLiteral("Survey in the background."));

    // The first turn has ended here while its subagent still works; the checks that follow depend
    // on catching that state.
    ASSERT_TRUE(waitFor([&] { return real().runFinished.size() == 1; }));
    EXPECT_EQ(real().completions, QStringList{QStringLiteral("Started it in the background.")});
    ASSERT_EQ(chat().backgroundTasks().size(), 1);
    EXPECT_EQ(chat().backgroundTasks()[0].description, QStringLiteral("Slow survey"));
    EXPECT_EQ(chat().backgroundTasks()[0].status, BackgroundTask::Status::running)
        << "the task ended before the turn that started it";
    EXPECT_TRUE(chat().hasRunningBackgroundTask());
    // Every child seen from here on: the report must come on the one that kept listening.
    QSet<qint64> children;
    // Process ids gather in a set, so the same child seen many times counts once and a replacement
    // would make it two.
    const auto sample = [&] {
        for (const qint64 pid : RealClaude::processesWorkingIn(real().project()))
            children.insert(pid);
    };
    sample();
    EXPECT_FALSE(children.isEmpty()) << "the child stopped listening while its task ran";

    // The task's records arrive on that child; the CLI then reports it in a turn of its own.
    ASSERT_TRUE(waitFor([&] {
        // Sampling inside the condition looks at the processes on each poll, so a child that lives
        // only briefly between the two turns has a good chance of being noticed.
        sample();
        return !chat().backgroundTasks().isEmpty() &&
               chat().backgroundTasks()[0].status == BackgroundTask::Status::completed;
    }));
    ASSERT_TRUE(waitFor([&] {
        sample();
        return real().completions.size() == 2 && !chat().isRunning();
    }));
    // Exactly one id over the whole time shows that the report came through the child that started
    // the task.
    EXPECT_EQ(children.size(), 1) << "a new child was started for the report";
    EXPECT_EQ(real().completions[1], QStringLiteral("The survey is back."));
    ASSERT_EQ(chat().backgroundTasks().size(), 1) << "one subagent shows as one task";
    EXPECT_EQ(chat().backgroundTasks()[0].summary, QStringLiteral("Background report."));
    EXPECT_EQ(real().rows().last(), QStringLiteral("assistant:The survey is back."));
    const auto requests = m_server.messageRequests();
    ASSERT_EQ(requests.size(), 4u);
    // The last of the four requests belongs to the report turn: its user text carries what the
    // subagent reported.
    EXPECT_TRUE(requests[3].lastUserText().contains(QStringLiteral("Background report.")));
    EXPECT_TRUE(real().waitNoChild());
}

// The parameter is a pointer to a description of the background work, so the same sequence of
// turns is checked for each kind of work.
class ProjectChatReportTurnTest : public ProjectChatRealCliTest,
                                  public ::testing::WithParamInterface<const Scenarios::ReportedWork*> {};

// The CLI reports finished background work in a turn of its own on the listening child. That turn runs
// like any other: a message sent while it streams waits for its result and gets its own answer row.
TEST_P(ProjectChatReportTurnTest, MessageSentWhileTheReportStreamsWaitsForItsResult)
{
    const QString report = QStringLiteral("The background work is done and everything went fine.");
    const QString answer = QStringLiteral("Here is the answer to the follow-up.");
    const QString followUp = QStringLiteral("And what next?");
    Scenarios::reportedWork(m_server, *GetParam(), report, answer);
    // Running, idle and completed replies in the order they happened.
    QStringList turns;
    // A context of the test's own: the session outlives this body and is stopped in TearDown.
    QObject watching;
    QObject::connect(&chat(), &ProjectChat::isRunningChanged, &watching,
                     [&] { turns << (chat().isRunning() ? QStringLiteral("run") : QStringLiteral("idle")); });
    // Both values are taken at the moment the report completes. Read later, they would be of no
    // use, because the queue has been emptied and the follow-up's request has been made by then.
    std::optional<qsizetype> queuedAtReport;
    std::optional<size_t> requestsAtReport;
    // The hook captures local variables by reference while the session outlives this body. The
    // guard removes it on each way out, a failed ASSERT included.
    const auto unhook = qScopeGuard([&] { chat().onAssistantComplete = {}; });
    chat().onAssistantComplete = [&](const QString& text) {
        // Twelve characters are enough to tell the replies apart: "Started it i", "The backgrou"
        // and "Here is the ".
        turns << QStringLiteral("done:") + text.left(12);
        if (text == report) {
            queuedAtReport = chat().pendingLocalSends().size();
            requestsAtReport = m_server.messageRequests().size();
        }
    };

    chat().send(QStringLiteral("Start the work in the background."));
    // Work that needs permission stops at a card first. Without an answer the first turn would
    // never finish and no report would come.
    if (GetParam()->asksPermission) {
        ASSERT_TRUE(waitFor([&] { return chat().pendingPermission().has_value(); }))
            << joined(real().rows()).toStdString();
        chat().respondToPermission(PermissionChoice::allowOnce);
    }
    // The report streams in its own row, after the first turn's answer.
    const auto reportRow = [&]() -> QString {
        const QStringList rows = real().rows();
        return rows.isEmpty() ? QString() : rows.last();
    };
    // The row must have begun like the report but not be complete, so that the follow-up is sent
    // in mid-stream. The first turn's answer begins with "Started" and cannot be taken for it.
    ASSERT_TRUE(waitFor([&] {
        const QString row = reportRow();
        return row.startsWith(QStringLiteral("assistant:The ")) &&
               row != QStringLiteral("assistant:") + report;
    })) << joined(real().rows()).toStdString();
    EXPECT_TRUE(chat().isRunning()) << "the report turn does not show as running";

    chat().send(followUp);
    // The message stays in the session's queue instead of being added to the turn that is running.
    EXPECT_EQ(chat().pendingLocalSends().size(), 1);
    // Three idle marks stand for three finished turns: the start, the report and the follow-up.
    // The pause afterwards lets an unwanted fourth turn show up before the list is compared.
    ASSERT_TRUE(waitFor([&] { return turns.count(QStringLiteral("idle")) == 3; }))
        << turns.join(u' ').toStdString();
    TestWait::spin(300);

    const auto done = [](const QString& text) { return QStringLiteral("done:") + text.left(12); };
    // Each turn must go through running, done and idle before the next begins. A follow-up merged
    // into the report turn would lack its own run and idle entries.
    EXPECT_EQ(turns, (QStringList{
                         QStringLiteral("run"), done(QStringLiteral("Started it in the background.")),
                         QStringLiteral("idle"), QStringLiteral("run"), done(report), QStringLiteral("idle"),
                         QStringLiteral("run"), done(answer), QStringLiteral("idle")}));
    EXPECT_EQ(queuedAtReport, 1) << "the follow-up did not wait in the pending sends";
    // Tool rows are left out, so one expected conversation serves for all kinds of work.
    QStringList conversation;
    for (const QString& row : real().rows())
        if (!row.startsWith(QStringLiteral("tools:")))
            conversation << row;
    EXPECT_EQ(conversation,
              (QStringList{QStringLiteral("user:Start the work in the background."),
                           QStringLiteral("assistant:Started it in the background."),
                           QStringLiteral("assistant:") + report, QStringLiteral("user:") + followUp,
                           QStringLiteral("assistant:") + answer}));
    EXPECT_FALSE(chat().hasRunningBackgroundTask());
    // The follow-up reached the backend only after the report's result, in a request of its own.
    const auto requests = m_server.messageRequests();
    ASSERT_TRUE(requestsAtReport);
    // requestsAtReport is the number of requests made up to the report's completion, so the
    // indexes below it are the earlier ones. None of them may hold the follow-up, and at least one
    // more must come after.
    ASSERT_GT(requests.size(), *requestsAtReport);
    for (size_t i = 0; i < *requestsAtReport; ++i)
        EXPECT_FALSE(requests[i].lastUserText().contains(followUp)) << i;
    EXPECT_TRUE(requests.back().lastUserText().contains(followUp));
    if (GetParam()->asksPermission) {
        EXPECT_TRUE(QFileInfo(real().project() + QStringLiteral("/bg-made")).isDir())
            << "the allowed command did not run";
    }
    EXPECT_TRUE(real().waitNoChild());
}

INSTANTIATE_TEST_SUITE_P(Work, ProjectChatReportTurnTest,
                         ::testing::Values(&Scenarios::backgroundBash, &Scenarios::backgroundAgent),
                         [](const auto& info) { return std::string(info.param->name); });

TEST_F(ProjectChatRealCliTest, StopWhileABackgroundTaskRunsLeavesNoTaskRunning)
{
    Scenarios::backgroundSurvey(m_server);
    chat().send(QStringLiteral("Survey in the background."));
    ASSERT_TRUE(waitFor([&] { return real().runFinished.size() == 1; }));
    // The task must still be running here, otherwise the stop would have nothing to end.
    ASSERT_TRUE(chat().hasRunningBackgroundTask());

    chat().stop();
    // Checked right after stop() with no event processing in between: the session marks the task
    // as failed itself and does not wait for word from the child.
    EXPECT_FALSE(chat().hasRunningBackgroundTask());
    ASSERT_EQ(chat().backgroundTasks().size(), 1);
    EXPECT_EQ(chat().backgroundTasks()[0].status, BackgroundTask::Status::failed);
    EXPECT_TRUE(real().waitNoChild());
    // Records that were still on their way get time to arrive; they must not set the stopped task
    // back to running.
    TestWait::spin(300);
    EXPECT_FALSE(chat().hasRunningBackgroundTask());
}

TEST_F(ProjectChatRealCliTest, ForegroundSubagentIsOneFinishedTaskWithItsReport)
{
    Scenarios::foregroundCount(m_server);
    chat().send(QStringLiteral("Delegate the counting."));
    ASSERT_TRUE(real().waitIdle());

    EXPECT_EQ(real().completions, QStringList{QStringLiteral("There are three files.")});
    // A subagent the turn waits for goes into the same task list as a background one, but must
    // appear there once only.
    ASSERT_EQ(chat().backgroundTasks().size(), 1) << "one subagent shows as one task";
    const BackgroundTask& task = chat().backgroundTasks()[0];
    EXPECT_EQ(task.description, QStringLiteral("Count files"));
    EXPECT_EQ(task.type, QStringLiteral("general-purpose"));
    EXPECT_EQ(task.status, BackgroundTask::Status::completed);
    // The summary is the subagent's own report, not the main reply built on it, which is checked
    // above as the completion.
    EXPECT_EQ(task.summary, QStringLiteral("Sub-agent report: three files."));
    EXPECT_EQ(real().turnEnds, 1);
    EXPECT_TRUE(real().waitNoChild());
}

TEST_F(ProjectChatRealCliTest, RefusedRequestShowsTheApiErrorOnTheTurnRow)
{
    // The CLI sends a refused request again with one beta feature fewer each time; every one is refused.
    m_server.addRule(QStringLiteral("refuse"), [](const ApiRequest&) { return true; },
                     {ApiReply::error(400, QStringLiteral("invalid_request_error"),
                                      QStringLiteral("The stand-in refuses this request."))});
    chat().send(QStringLiteral("Fail, please."));
    ASSERT_TRUE(real().waitIdle());

    // The turn ends normally in one respect, with one turn end and no child left, but it is marked
    // as an error and its text appears only in the row, not among the completed replies.
    EXPECT_TRUE(chat().lastRunHadErrorResult());
    const QStringList rows = real().rows();
    ASSERT_EQ(rows.size(), 2) << joined(rows).toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("assistant:API Error: 400")));
    EXPECT_TRUE(rows[1].contains(QStringLiteral("The stand-in refuses this request.")));
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("[error]")));
    EXPECT_TRUE(real().completions.isEmpty());
    EXPECT_EQ(real().turnEnds, 1);
    EXPECT_TRUE(real().waitNoChild());
}

// A damaged configuration file of the account: the CLI refuses to start, and the session shows its own
// explanation (which file, what to do) instead of an empty answer.
TEST_F(ProjectChatRealCliTest, ADamagedConfigurationFileShowsTheCliExplanation)
{
    // The file is written before the first send, because the child reads it when it starts.
    const QString config = real().accountDir() + QStringLiteral("/.claude.json");
    QFile damaged(config);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The text stops inside a key, so it cannot be parsed as JSON.
    damaged.write(R"({"numStartups": 3, "broken)");
    // Closing writes the buffered bytes out, so the child finds the damaged text and not an empty
    // file.
    damaged.close();
    chat().send(QStringLiteral("Hello?"));
    ASSERT_TRUE(real().waitIdle());

    const QStringList rows = real().rows();
    ASSERT_EQ(rows.size(), 2) << joined(rows).toStdString();
    // The row must name the full path of the damaged file, so the user can tell which one to
    // repair.
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("assistant:Configuration error in ") + config))
        << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral("JSON Parse error")));
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("[error]")));
    EXPECT_TRUE(chat().lastError().has_value());
    // The run is reported once, as unsuccessful, and no request reached the backend, so the whole
    // explanation comes from the CLI itself.
    EXPECT_EQ(real().runFinished, QList<bool>{false});
    EXPECT_TRUE(m_server.requests().empty()) << "it never reached the backend";
    // Its standard error went to the audit as notes; the session's row is what the user reads.
    EXPECT_FALSE(real().notes.isEmpty());
    // Notes are expected in this test only; TearDown fails on any that remain.
    real().notes.clear();
}

} // namespace
