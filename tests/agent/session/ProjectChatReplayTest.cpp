// Sessions replaying what the real CLI (2.1.346) printed, through the stand-in: the rows must be what a
// user of that CLI expects to see, and what the session writes back must be what the CLI was sent.

#include "agent/ChatHarness.h"

#include "support/Wait.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reads a recording from the directory named by VORN_TEST_DATA. A file that won't open fails the
// test without stopping it and gives an empty list. Empty pieces are dropped, as the line feed at
// the end of the file would otherwise add a blank record.
QStringList recorded(const QString& scenario)
{
    QFile f(qEnvironmentVariable("VORN_TEST_DATA") + u"/claude-cli-2.1.346/"_s + scenario +
            u".stdout.jsonl"_s);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QStringList lines;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

QStringList outs(const QStringList& lines)
{
    QStringList commands;
    for (const QString& line : lines)
        commands << u"out "_s + line;
    return commands;
}

// The session as the recordings were made: sonnet, high effort, manual permissions.
void likeTheRecording(ChatHarness& h)
{
    h.chat->setModel(ClaudeModel::sonnet);
    h.chat->setEffort(AgentEffort::high);
    // This mode reaches the command line as "--permission-mode default", which PlainTextTurn
    // checks among the arguments.
    h.chat->setPermissionMode(AgentPermissionMode::readonly);
}

// Run at the end of each replay: every line must have been decoded, no record type may be unknown,
// and the session may not have added notes or reset the model. The notes are printed on failure
// because they tell what went wrong.
void expectNoStreamTrouble(const ChatHarness& h)
{
    EXPECT_EQ(h.chat->streamObservation().decodeFailures, 0);
    EXPECT_TRUE(h.chat->streamObservation().unknownCounts.isEmpty()) << h.notes.join(u'\n').toStdString();
    EXPECT_TRUE(h.notes.isEmpty()) << h.notes.join(u'\n').toStdString();
    EXPECT_EQ(h.modelResets, 0);
}

} // namespace

TEST(ProjectChatReplay, PlainTextTurn)
{
    ChatHarness h;
    likeTheRecording(h);
    h.fake->setScript(QStringList{kWaitUser} + outs(recorded(u"01-text-string"_s)));
    h.chat->send(u"Say hello."_s);
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.rows(),
              (QStringList{u"user:Say hello."_s, u"assistant:Hello from the fake Messages API."_s}));
    EXPECT_EQ(h.completions, QStringList{u"Hello from the fake Messages API."_s});
    // Exactly one run has finished, and successfully; a second entry would mean that the turn end
    // was reported twice.
    EXPECT_EQ(h.runFinished, QList<bool>{true});
    EXPECT_TRUE(h.chat->interruptAvailable());
    ASSERT_TRUE(h.chat->contextLive());
    EXPECT_GT(h.chat->contextLive()->tokens, 0);
    EXPECT_EQ(h.chat->contextLive()->window, 1000000);
    EXPECT_TRUE(h.chat->lastCostUSD());
    // Children are counted from 1, so this is the command line of the first one.
    const QStringList args = h.fake->args(1);
    const QStringList recordedArgs{u"-p"_s,
                                   u"--input-format"_s,
                                   u"stream-json"_s,
                                   u"--output-format"_s,
                                   u"stream-json"_s,
                                   u"--include-partial-messages"_s,
                                   u"--verbose"_s,
                                   u"--model"_s,
                                   u"sonnet"_s,
                                   u"--effort"_s,
                                   u"high"_s,
                                   u"--setting-sources"_s,
                                   u"user,project,local"_s,
                                   u"--permission-mode"_s,
                                   u"default"_s,
                                   u"--permission-prompt-tool"_s,
                                   u"stdio"_s};
    // Only the leading arguments are compared, in order. The session may add more after them, but
    // one put in between would fail here.
    EXPECT_EQ(args.mid(0, recordedArgs.size()), recordedArgs);
    expectNoStreamTrouble(h);
}

TEST(ProjectChatReplay, BashAllowedAndDenied)
{
    struct Case {
        QString scenario;
        PermissionChoice choice;
        ToolActivity::Outcome outcome;
        QString output;
        QString reply;
        QStringList denied;
    };
    const Case cases[] = {
        {u"04-bash-allow"_s,
         PermissionChoice::allowOnce,
         ToolActivity::Outcome::ok,
         u"made-by-bash"_s,
         u"Done after 1 tool round(s). Last tool result: made-by-bash"_s,
         {}},
        {u"05-bash-deny"_s,
         PermissionChoice::deny,
         ToolActivity::Outcome::failed,
         u"사용자가 거부했습니다"_s,
         u"Done after 1 tool round(s). Last tool result: [error] 사용자가 거부했습니다"_s,
         {u"Bash"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario.toStdString());
        ChatHarness h;
        likeTheRecording(h);
        QStringList lines = recorded(c.scenario);
        // The CLI puts the deny message it was given into the tool result and the final reply.
        lines.replaceInStrings(u"Denied by the harness user."_s, u"${message}"_s);
        // This search needs the expression to match the whole line, hence the trailing ".*". The
        // assertion below refuses -1 for no match, and also 0, as output must come before the
        // request.
        const qsizetype request = lines.indexOf(QRegularExpression(u"^\\{\"type\":\"control_request\".*"_s));
        ASSERT_GT(request, 0);
        h.fake->setScript(QStringList{kWaitUser} + outs(lines.mid(0, request + 1)) +
                          QStringList{u"wait control_response"_s} + outs(lines.mid(request + 1)));
        h.chat->send(u"Make a folder."_s);
        // The request arrives from another process, so the answer has to wait until the session
        // holds it as pending.
        ASSERT_TRUE(TestWait::until([&] { return h.chat->pendingPermission().has_value(); }));
        // Kept as a copy, because its id is compared with the written answer after the request has
        // been dealt with.
        const PermissionRequest asked = *h.chat->pendingPermission();
        EXPECT_EQ(asked.toolName, u"Bash"_s);
        EXPECT_EQ(asked.summary, u"mkdir -p made-by-bash && echo made-by-bash"_s);
        h.chat->respondToPermission(c.choice);
        ASSERT_TRUE(h.waitIdle());

        // The user's message, the text before the call, the row of tools and the final reply. The
        // count is fatal since the lines below index into the rows.
        ASSERT_EQ(h.rows().size(), 4) << h.rows().join(u" | "_s).toStdString();
        EXPECT_EQ(h.rows()[0], u"user:Make a folder."_s);
        EXPECT_EQ(h.rows()[1], u"assistant:I will run a command."_s);
        const ChatMessage& tools = h.chat->messages().at(2);
        ASSERT_EQ(tools.role, ChatMessage::Role::tools);
        ASSERT_EQ(tools.tools.size(), 1);
        EXPECT_EQ(tools.tools[0].name, u"Bash"_s);
        EXPECT_EQ(tools.tools[0].outcome, c.outcome);
        EXPECT_EQ(tools.tools[0].output, c.output);
        EXPECT_TRUE(tools.tools[0].finishedAt);
        EXPECT_EQ(h.rows()[3], u"assistant:"_s + c.reply);
        // Empty after an allow; after a deny it names the tool once.
        EXPECT_EQ(h.chat->lastDeniedTools(), c.denied);

        // What the session wrote is what the real CLI was sent, apart from the deny wording.
        const QList<QJsonObject> written = h.fake->stdinRecords(1);
        // The user's message and the answer, nothing else. A further record would mean that the
        // session answered twice or wrote something the CLI didn't ask for.
        ASSERT_EQ(written.size(), 2);
        const QJsonObject answer = written[1].value(u"response"_s).toObject();
        EXPECT_EQ(answer.value(u"request_id"_s).toString(), asked.requestId);
        const QJsonObject decision = answer.value(u"response"_s).toObject();
        // Only the behavior is compared for a deny, because the session sends its own wording and
        // not the recorded one. An allow must return the tool's input unchanged, as that is what
        // the CLI will run.
        if (c.choice == PermissionChoice::deny) {
            EXPECT_EQ(decision.value(u"behavior"_s).toString(), u"deny"_s);
        } else {
            EXPECT_EQ(decision.value(u"behavior"_s).toString(), u"allow"_s);
            EXPECT_EQ(decision.value(u"updatedInput"_s).toObject(),
                      (QJsonObject{{"command", "mkdir -p made-by-bash && echo made-by-bash"},
                                   {"description", "Run a fake command"}}));
        }
        expectNoStreamTrouble(h);
    }
}

TEST(ProjectChatReplay, InterruptThenAnotherTurn)
{
    ChatHarness h;
    likeTheRecording(h);
    const QStringList lines = recorded(u"07-interrupt"_s);
    // Lines 1-5 reach the first streamed piece; the interrupt lets 6-12 (through the error result) follow.
    // The turn end closes the child's input, so the next turn is a second child resuming the CLI session,
    // which prints 13 onwards.
    h.fake->setScript(1, QStringList{kWaitUser} + outs(lines.mid(0, 5)) + QStringList{u"wait interrupt"_s} +
                             outs(lines.mid(5, 7)) + QStringList{kWaitUser});
    // mid counts from zero, so mid(12) begins with the thirteenth recorded line, right after the
    // seven that mid(5, 7) gave to the first child.
    h.fake->setScript(2, QStringList{kWaitUser} + outs(lines.mid(12)));
    h.chat->send(u"Tell a long story."_s);
    ASSERT_TRUE(
        TestWait::until([&] { return h.chat->interruptAvailable() && h.fake->stdinLines(1).size() == 1; }));
    // Waits for the first streamed text before interrupting, so that there is a partial reply to
    // keep. The script goes no further on its own, which leaves exactly one piece in the row.
    ASSERT_TRUE(TestWait::until([&] { return !h.chat->messages().at(1).text.isEmpty(); }));
    ASSERT_TRUE(h.chat->softInterrupt());
    ASSERT_TRUE(h.waitIdle());
    // The text streamed before the interrupt stays, followed by an activity row that says the turn
    // was stopped. The error result the CLI prints for an interrupt isn't held against the run,
    // and no completion is reported.
    EXPECT_EQ(h.rows(), (QStringList{u"user:Tell a long story."_s, u"assistant:slow piece 1 of 40. "_s,
                                     u"activity:(중단됨)"_s}));
    EXPECT_FALSE(h.chat->lastRunHadErrorResult());
    EXPECT_TRUE(h.completions.isEmpty());

    h.chat->send(u"After the interrupt."_s);
    // The interrupted turn left three rows; the new message and its reply make five.
    ASSERT_TRUE(TestWait::until([&] { return h.rows().size() == 5 && !h.chat->isRunning(); }));
    EXPECT_EQ(h.rows().mid(3),
              (QStringList{u"user:After the interrupt."_s, u"assistant:Still alive after the interrupt."_s}));
    const QList<QJsonObject> written = h.fake->stdinRecords(1);
    // The message and the interrupt are all that the first child was sent; the second message went
    // to its successor.
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[1].value(u"request"_s).toObject().value(u"subtype"_s).toString(), u"interrupt"_s);
    EXPECT_TRUE(h.fake->stdinEnded(1));
    const QStringList resumed = h.fake->args(2);
    const qsizetype at = resumed.indexOf(u"--resume"_s);
    // Asserted before the id is read, as a missing flag gives -1 and the next lookup would then
    // read the first argument.
    ASSERT_GE(at, 0);
    EXPECT_EQ(resumed.value(at + 1), u"de167728-3d00-4a5a-b1b3-b7556a5637f5"_s);
    expectNoStreamTrouble(h);
}

// A foreground command that outlived the CLI's shell limit: the CLI says in a task update that it moved the
// command to the background, answers the call at once and ends the turn; the command runs on until the
// CLI's notification, which it follows with a turn of its own. Until then the task is running, and the
// child keeps its input open for that notification.
TEST(ProjectChatReplay, ACommandMovedToTheBackgroundRunsUntilTheCliSaysItEnded)
{
    ChatHarness h;
    likeTheRecording(h);
    const QStringList lines = recorded(u"bash-moved-to-background"_s);
    // The result record is recognised by its first key. The first one ends the turn in which the
    // command was moved; the CLI's own later turn comes after it.
    const qsizetype firstResult = lines.indexOf(QRegularExpression(u"^\\{\"duration_api_ms\".*"_s));
    ASSERT_GT(firstResult, 0);
    // Cut after that result, so the state between the two turns can be checked before the
    // notification is printed.
    h.fake->setScript(QStringList{kWaitUser} + outs(lines.mid(0, firstResult + 1)) +
                      QStringList{FakeClaude::waitForTheTest()} + outs(lines.mid(firstResult + 1)));
    h.chat->send(u"Run the slow build."_s);
    ASSERT_TRUE(TestWait::until([&] { return h.runFinished.size() == 1 && !h.chat->isRunning(); }));

    ASSERT_EQ(h.chat->backgroundTasks().size(), 1);
    // A copy of the task as it stands between the turns; it is read again from the session once
    // the notification has been handled.
    const BackgroundTask moved = h.chat->backgroundTasks()[0];
    EXPECT_EQ(moved.id, u"bmyxlnw1s"_s);
    EXPECT_EQ(moved.toolUseId, u"toolu_py_1"_s);
    EXPECT_EQ(moved.description, u"Slow build"_s);
    EXPECT_EQ(moved.status, BackgroundTask::Status::running) << "the answer to its call ended nothing";
    EXPECT_EQ(moved.summary, std::nullopt);
    EXPECT_TRUE(h.chat->hasRunningBackgroundTask());
    EXPECT_FALSE(h.fake->stdinEnded(1)) << "the input the notification needs was closed";

    ASSERT_TRUE(h.fake->inputCaughtUp(h.chat->process(), 1));
    // All three have to hold together: the task has ended, the turn the CLI started by itself is
    // over, and its reply is the last row. Waiting for the task alone could leave that turn still
    // running.
    ASSERT_TRUE(TestWait::until([&] {
        return !h.chat->hasRunningBackgroundTask() && !h.chat->isRunning() &&
               h.rows().last() == u"assistant:The command is done."_s;
    })) << h.rows().join(u" | "_s).toStdString();
    // Read from the same place in the list: the notification updates the task that was there.
    const BackgroundTask ended = h.chat->backgroundTasks()[0];
    EXPECT_EQ(ended.status, BackgroundTask::Status::completed);
    EXPECT_EQ(ended.summary, u"Background command \"Slow build\" completed (exit code 0)"_s);
    ASSERT_TRUE(ended.outputFile);
    // Only the end of the path is compared, where the file carries the task's id.
    EXPECT_TRUE(ended.outputFile->endsWith(u"/tasks/bmyxlnw1s.output"_s));
    expectNoStreamTrouble(h);
}
