// Turns of a session against the stand-in CLI: rows, queued sends, stop, interrupt, child ends and
// replacement.

#include "agent/ChatHarness.h"
#include "agent/StreamRecords.h"

#include "support/NotAnsweringAfter.h"
#include "support/ProcessEnded.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

// A record that lacks message or content gives an empty string, because Qt's JSON lookups return
// an undefined value instead of failing. A malformed record therefore shows up as a failed
// comparison in the caller.
QString contentOf(const QJsonObject& userRecord)
{
    return userRecord.value(u"message"_s).toObject().value(u"content"_s).toString();
}

// Counts the isRunningChanged signals that find the session idle while act runs, so a turn that
// announces its end twice gives 2. The act has to run the event loop itself, as nothing here
// waits.
int runningFalseTransitions(ProjectChat& chat, const std::function<void()>& act)
{
    int count = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&chat, &ProjectChat::isRunningChanged, &chat, [&] {
            if (!chat.isRunning())
                ++count;
        });
    act();
    // The slot writes to count by reference, so it has to be disconnected before this function
    // returns. A later signal would write to a variable that no longer exists.
    QObject::disconnect(counting);
    return count;
}

} // namespace

TEST(ProjectChatTurn, TextTurnStreamsIntoOneRowAndEndsCleanly)
{
    ChatHarness h;
    // The two deltas already spell the whole answer and the result repeats it, so a session that
    // appended the result text would show "HelloHello" in the row.
    h.fake->setScript({kWaitUser, out(R::init()), out(R::delta(u"Hel"_s)), out(R::delta(u"lo"_s)),
                       out(R::result(u"Hello"_s))});
    QSignalSpy focus(h.chat.get(), &ProjectChat::composerFocusTokenChanged);
    h.chat->send(u"  hi there \n"_s);
    // No event loop has run since send, so the running state, the first activity word and the
    // title must all be set within the call itself.
    EXPECT_TRUE(h.chat->isRunning());
    EXPECT_EQ(h.chat->currentActivity(), u"시작 중…"_s);
    EXPECT_EQ(h.chat->title(), u"hi there"_s);
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.rows(), (QStringList{u"user:hi there"_s, u"assistant:Hello"_s}));
    EXPECT_EQ(h.completions, QStringList{u"Hello"_s});
    EXPECT_EQ(h.runFinished, QList<bool>{true});
    EXPECT_EQ(h.chat->sessionId(), u"sess-1"_s);
    EXPECT_TRUE(h.chat->interruptAvailable());
    // The activity is an optional value: an idle session holds none at all, as opposed to an empty
    // string.
    EXPECT_FALSE(h.chat->currentActivity());
    EXPECT_EQ(focus.count(), 1);
    for (const ChatMessage& m : h.chat->messages())
        EXPECT_FALSE(m.streaming);
    // Nothing runs in the background, so the child's input is closed and it finishes.
    EXPECT_TRUE(TestWait::until([&] { return h.fake->exitCode(1) == 0; }));
    EXPECT_TRUE(h.fake->stdinEnded(1));
    EXPECT_FALSE(h.chat->spawnedPermissionMode());
    EXPECT_EQ(h.modelResets, 0);
}

// The first send starts a turn at once and the other three wait. Each turn gets a child of its
// own, so four sends make four runs, all following the one script.
TEST(ProjectChatTurn, QueuedSendsStartOnePerTurnEndInOrder)
{
    // Outlives the session, which may still announce its queue when it is stopped at the end.
    QList<qsizetype> queueSizes;
    ChatHarness h;
    h.fake->setScript({kWaitUser, u"sleep 100"_s, out(R::result(u"done"_s))});
    QObject::connect(h.chat.get(), &ProjectChat::pendingLocalSendsChanged,
                     [&] { queueSizes << h.chat->pendingLocalSends().size(); });
    h.chat->send(u"A"_s);
    h.chat->send(u"B"_s);
    h.chat->send(u"C"_s);
    h.chat->send(u"D"_s);
    ASSERT_EQ(h.chat->pendingLocalSends().size(), 3);
    EXPECT_EQ(h.chat->pendingLocalSends().at(0).text, u"B"_s);
    EXPECT_EQ(h.chat->pendingLocalSends().at(2).text, u"D"_s);
    // Both conditions are needed. The run count reaches 4 while the last turn is still open, and
    // the session can be idle for a moment between two earlier turns.
    ASSERT_TRUE(TestWait::until([&] { return h.fake->runCount() == 4 && !h.chat->isRunning(); }));
    // B, C and D grow the queue to 3, and each turn end then takes one send out. A never enters
    // the queue because it started directly.
    EXPECT_EQ(queueSizes, (QList<qsizetype>{1, 2, 3, 2, 1, 0}));
    EXPECT_EQ(h.rows(), (QStringList{u"user:A"_s, u"assistant:done"_s, u"user:B"_s, u"assistant:done"_s,
                                     u"user:C"_s, u"assistant:done"_s, u"user:D"_s, u"assistant:done"_s}));
    // Run 1 must have received "A", run 2 "B", and so on: for run 3 the expected letter is 'A' +
    // 2, which is "C".
    for (int run = 1; run <= 4; ++run)
        EXPECT_EQ(contentOf(h.fake->stdinRecords(run).front()), QString(QChar(u'A' + run - 1)));
    EXPECT_EQ(h.chat->title(), u"A"_s);
}

TEST(ProjectChatTurn, CancelledQueueSendsNothingAndTheTurnRunsOn)
{
    ChatHarness h;
    h.fake->setScript({kWaitUser, u"sleep 300"_s, out(R::result(u"done"_s))});
    h.chat->send(u"A"_s);
    h.chat->send(u"B"_s);
    h.chat->send(u"C"_s);
    ASSERT_EQ(h.chat->pendingLocalSends().size(), 2);
    // Created after the queue was filled, so the additions of B and C are not counted and the
    // cancellation must account for exactly one signal.
    QSignalSpy changed(h.chat.get(), &ProjectChat::pendingLocalSendsChanged);
    h.chat->setPendingLocalSends({});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(h.chat->isRunning()) << "cancelling the queue leaves the running turn alone";
    ASSERT_TRUE(h.waitIdle());
    // A queued send would start after the turn has ended, so events have to run for a while past
    // that point before the absence of a second run means anything.
    TestWait::spin(300);
    EXPECT_EQ(h.fake->runCount(), 1) << "no cancelled send starts a turn";
    EXPECT_EQ(h.rows(), (QStringList{u"user:A"_s, u"assistant:done"_s}));
    h.chat->setPendingLocalSends({});
    EXPECT_EQ(changed.count(), 1) << "an empty queue emptied again announces nothing";
}

// Stopping has an immediate part, the state and the failure report, and a later part, the death of
// the child. The report is checked both before and after that death, since the child's exit must
// not add a second one.
TEST(ProjectChatTurn, StopEmptiesTheQueueEndsTheChildAndReportsFailureOnce)
{
    ChatHarness h;
    h.fake->setScript({kWaitUser, out(R::delta(u"part"_s)), u"sleep 10000"_s});
    h.chat->send(u"A"_s);
    h.chat->send(u"B"_s);
    h.chat->send(u"C"_s);
    // Waits until the partial text is in the row, so that stop hits a turn that is truly under
    // way. The size check comes first because at(1) must not be called while the second row is
    // missing.
    ASSERT_TRUE(TestWait::until(
        [&] { return h.chat->messages().size() > 1 && h.chat->messages().at(1).text == u"part"_s; }));
    h.chat->stop();
    EXPECT_FALSE(h.chat->isRunning());
    EXPECT_TRUE(h.chat->pendingLocalSends().isEmpty());
    EXPECT_EQ(h.runFinished, QList<bool>{false});
    EXPECT_TRUE(TestWait::until([&] { return h.fake->ended(1); }));
    TestWait::spin(200);
    EXPECT_EQ(h.fake->runCount(), 1) << "no queued send starts after stop";
    EXPECT_EQ(h.runFinished, QList<bool>{false});
    // The text received before the stop stays in its row, while B and C leave no trace because
    // queued sends get no rows until their turn starts.
    EXPECT_EQ(h.rows(), (QStringList{u"user:A"_s, u"assistant:part"_s}));
    EXPECT_FALSE(h.chat->messages().at(1).streaming);
}

TEST(ProjectChatTurn, ChildExitingMidTurnEndsTheTurnAsInterruptedExactlyOnce)
{
    ChatHarness h;
    // The child exits with code 3 after some text and without a result record, so the exit is the
    // one thing that can end this turn.
    h.fake->setScript({kWaitUser, out(R::delta(u"partial"_s)), u"sleep 100"_s, u"exit 3"_s});
    // The end of the output and the end of the process can arrive as separate events. The extra
    // spin after idle gives a second, wrong end the time to appear. A failing ASSERT inside the
    // lambda leaves just the lambda, so the checks below still run.
    int ends = runningFalseTransitions(*h.chat, [&] {
        h.chat->send(u"go"_s);
        ASSERT_TRUE(h.waitIdle());
        TestWait::spin(100);
    });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(h.runFinished, QList<bool>{false}) << "a turn cut off without a result did not succeed";
    EXPECT_EQ(h.rows(), (QStringList{u"user:go"_s, u"assistant:partial"_s}));
}

TEST(ProjectChatTurn, EmptyReplyBecomesTheNoAnswerErrorRow)
{
    ChatHarness h;
    // The result is the first thing the child prints, and it is empty, so no delta has filled the
    // row before the turn ends. The row then turns into an error and no completion is reported.
    h.fake->setScript({kWaitUser, out(R::result(QString()))});
    h.chat->send(u"go"_s);
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.rows(), (QStringList{u"user:go"_s, u"assistant:(응답 없음)"_s}));
    EXPECT_TRUE(h.chat->messages().at(1).isError);
    EXPECT_TRUE(h.completions.isEmpty());
}

TEST(ProjectChatTurn, MissingCliGivesTheNotInstalledErrorRow)
{
    // The false argument gives a harness in which no CLI is found, so the turn must fail before
    // there is any child.
    ChatHarness h(false);
    h.chat->send(u"hello"_s);
    ASSERT_TRUE(h.waitIdle());
    // The wording is spelled out here and not taken from notInstalledMessage, so a change to that
    // function's text makes this test fail.
    const QString expected =
        u"claude 실행 파일을 찾지 못했습니다. 설치가 필요합니다:\n"
        u"  npm install -g @anthropic-ai/claude-code\n"
        u"설치 후 Vorn을 재시작하면 인식됩니다. (계정 관리 창에서 설치 안내를 볼 수 있습니다.)"_s;
    EXPECT_EQ(ProjectChatLaunch::notInstalledMessage(), expected);
    EXPECT_EQ(h.rows(), (QStringList{u"user:hello"_s, u"assistant:"_s + expected}));
    EXPECT_TRUE(h.chat->messages().at(1).isError);
    EXPECT_FALSE(h.chat->messages().at(1).streaming);
    // The same text must be in the row and in lastError, and the turn still reports its end as one
    // failure even though nothing was started.
    EXPECT_EQ(h.chat->lastError(), expected);
    EXPECT_EQ(h.runFinished, QList<bool>{false});
}

TEST(ProjectChatTurn, LaunchFailureNamesTheReason)
{
    ChatHarness h;
    // The CLI is still there, but with the project directory gone the start fails. This is a
    // different path from a CLI that is not found, with a different opening of the message.
    QDir(h.project).removeRecursively();
    h.chat->send(u"hello"_s);
    ASSERT_TRUE(h.waitIdle());
    // Asserted rather than expected, because the lines below dereference the optional value.
    ASSERT_TRUE(h.chat->lastError());
    EXPECT_TRUE(h.chat->lastError()->startsWith(u"claude 실행 실패: "_s))
        << h.chat->lastError()->toStdString();
    EXPECT_EQ(h.chat->messages().at(1).text, *h.chat->lastError());
    EXPECT_EQ(h.runFinished, QList<bool>{false});
}

// The CLI was found, but the file is gone (uninstalled meanwhile): the words name the file tried and what
// to install, not only the system's "No such file or directory".
TEST(ProjectChatTurn, ACliThatCannotBeStartedIsNamedWithItsPathAndTheInstall)
{
    ChatHarness h;
    const QString gone = h.project + u"/no-such-dir/claude"_s;
    // The replaced lookup returns the path without checking that it exists. Locating therefore
    // succeeds and the start itself fails, which leads to the message that names the file and not
    // to the plain not-installed text.
    h.chat->locateExecutable = [gone] { return std::optional<QString>(gone); };
    h.chat->send(u"hello"_s);
    ASSERT_TRUE(h.waitIdle());
    ASSERT_TRUE(h.chat->lastError());
    const QString error = *h.chat->lastError();
    EXPECT_TRUE(error.startsWith(u"claude 실행 실패: "_s)) << error.toStdString();
    // The line feeds on both sides of the pattern require the path to stand at the end of a line
    // of its own, with the install advice after it.
    EXPECT_TRUE(error.contains(u"\n실행하려던 파일: "_s + gone + u'\n')) << error.toStdString();
    EXPECT_TRUE(error.contains(u"npm install -g @anthropic-ai/claude-code"_s)) << error.toStdString();
    EXPECT_EQ(h.turnErrors, QStringList{error});
}

TEST(ProjectChatTurn, InterruptIsWrittenOnceAndTheEmptyReplyShowsInterrupted)
{
    ChatHarness h;
    // The child holds its result back until "interrupt" appears in its input, so the turn can end
    // only if the request was really written. The result is an error with no text, as it follows
    // an interrupt.
    h.fake->setScript({kWaitUser, out(R::init()), out(R::thinking()), u"wait \"interrupt\""_s,
                       out(R::result(QString(), true, u"error_during_execution"_s))});
    EXPECT_FALSE(h.chat->softInterrupt()) << "nothing runs yet";
    h.chat->send(u"long job"_s);
    // Interrupts become available when the init record has been read. A request made right after
    // send could come too early and be refused.
    ASSERT_TRUE(TestWait::until([&] { return h.chat->interruptAvailable(); }));
    ASSERT_TRUE(h.chat->softInterrupt());
    EXPECT_EQ(h.chat->currentActivity(), u"중단하는 중…"_s);
    ASSERT_TRUE(h.waitIdle());
    // An empty error result would normally read as a failure. Because the user asked for the
    // interrupt, the row says "(중단됨)", is not marked as an error, and the run does not count as
    // one with an error result.
    EXPECT_EQ(h.rows(), (QStringList{u"user:long job"_s, u"assistant:(중단됨)"_s}));
    EXPECT_FALSE(h.chat->messages().at(1).isError);
    EXPECT_FALSE(h.chat->lastRunHadErrorResult());
    // The first record is the prompt and the second the control request. A size of exactly 2 also
    // rules out a repeated request.
    const QList<QJsonObject> written = h.fake->stdinRecords(1);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.at(1).value(u"type"_s).toString(), u"control_request"_s);
    EXPECT_TRUE(written.at(1).value(u"request_id"_s).toString().startsWith(u"drovik-interrupt-"_s));
}

// The CLI is up and the model's server took the request and says nothing: once the shared measure of a
// call that does not answer has passed, the turn's word says so instead of "시작 중…", and Esc still ends it.
// A CLI that tells its own retries keeps its word, and one that answers in time never shows the wait.
TEST(ProjectChatTurn, AModelServerThatSaysNothingIsToldAfterTheSharedMeasure)
{
    // The retry case below sleeps 900 against this measure of 150, so its silence does outlast the
    // measure, and the retry record is what keeps the waiting word away.
    const NotAnsweringAfter measure(150);
    const QString silent = u"모델 서버 응답 기다리는 중 … 아직 응답 없음"_s;
    const QString retry =
        uR"({"type":"system","subtype":"api_retry","attempt":1,"max_retries":10,"retry_delay_ms":500,"error_status":null,"error":"unknown","session_id":"s","uuid":"u1"})"_s;
    struct Case {
        const char* name;
        QStringList script;
        bool interrupt; // Esc once the turn shows the wait for the server
        // Whether the waiting word must have been shown at some moment of the turn, not whether it
        // is there at the end.
        bool told;
    };
    const QList<Case> cases{
        {"silent server",
         {kWaitUser, out(R::init()), u"wait \"interrupt\""_s,
          out(R::result(QString(), true, u"error_during_execution"_s))},
         true,
         true},
        {"retries told by the CLI",
         {kWaitUser, out(R::init()), out(retry), u"sleep 900"_s, out(R::result(u"late"_s))},
         false,
         false},
        {"answered in time", {kWaitUser, out(R::init()), out(R::result(u"quick"_s))}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        h.fake->setScript(c.script);
        QStringList shown;
        // Gone before the session, which may still change its word when it is stopped at the end.
        QObject watching;
        // Records every word the turn shows, since the activity is cleared by the time the session
        // is idle. A check of the final state would miss a word that was shown in between. A
        // cleared activity is recorded as an empty string.
        QObject::connect(h.chat.get(), &ProjectChat::currentActivityChanged, &watching,
                         [&] { shown << h.chat->currentActivity().value_or(QString()); });
        h.chat->send(u"go"_s);
        if (c.interrupt) {
            ASSERT_TRUE(TestWait::until([&] { return h.chat->currentActivity() == silent; }))
                << shown.join(u" | "_s).toStdString();
            EXPECT_TRUE(h.chat->isRunning()) << "slow is not dead";
            ASSERT_TRUE(h.chat->softInterrupt());
        }
        ASSERT_TRUE(h.waitIdle());
        EXPECT_EQ(shown.contains(silent), c.told) << shown.join(u" | "_s).toStdString();
    }
}

TEST(ProjectChatTurn, InterruptIsRefusedForRemoteAndUnannouncedChildren)
{
    ChatHarness h;
    // The last argument of init is false, so this child does not announce that it can be
    // interrupted.
    h.fake->setScript({kWaitUser, out(R::init(u"s"_s, u"acceptEdits"_s, false)), u"wait never"_s});
    h.chat->send(u"x"_s);
    // The session id comes with the init record. Waiting for it makes sure the refusal below rests
    // on what the record says, and not on the record still being unread.
    ASSERT_TRUE(TestWait::until([&] { return h.chat->sessionId().has_value(); }));
    EXPECT_FALSE(h.chat->softInterrupt()) << "the CLI did not announce interrupts";
    h.chat->stop();

    ChatHarness remote;
    remote.fake->setScript({kWaitUser, out(R::init()), u"wait never"_s});
    remote.chat->sendRemote(u"x"_s);
    // Here the child does announce interrupts and interruptAvailable is true, so the refusal that
    // follows can come only from the turn being remote.
    ASSERT_TRUE(TestWait::until([&] { return remote.chat->interruptAvailable(); }));
    EXPECT_FALSE(remote.chat->softInterrupt());
}

// A child is normally closed after its result. A task that has started and not ended keeps an
// interactive child's input open, and the next send then goes to that same child as a further
// turn.
TEST(ProjectChatTurn, RunningBackgroundTaskKeepsAnInteractiveChildListening)
{
    ChatHarness h;
    h.fake->setScript({kWaitUser, out(R::taskRecord(u"t1"_s, u"task_started"_s)), out(R::result(u"first"_s)),
                       kWaitUser, out(R::result(u"second"_s))});
    h.chat->send(u"one"_s);
    ASSERT_TRUE(h.waitIdle());
    // Closing the input would happen shortly after the turn end, so the test lets events run
    // before it checks that nothing was closed.
    TestWait::spin(150);
    EXPECT_FALSE(h.fake->stdinEnded(1)) << "the child must be able to report the background work";
    EXPECT_TRUE(h.chat->hasRunningBackgroundTask());
    h.chat->send(u"two"_s);
    // The four rows can be there as soon as the second send has been made, with the answer still
    // empty, so the session must also be idle again.
    ASSERT_TRUE(TestWait::until([&] { return h.rows().size() == 4 && !h.chat->isRunning(); }));
    EXPECT_EQ(h.fake->runCount(), 1) << "the listening child took the second turn";
    EXPECT_EQ(h.rows().last(), u"assistant:second"_s);
}

// Background work stopped with its child, and the next message resumes the session in a new child: the CLI
// first tells of the task its last child left unfinished, in a turn of its own with no answer, and then
// answers the message (lines as the real CLI prints them). The message's row waits for that answer and
// never reads "(응답 없음)".
TEST(ProjectChatTurn, TheCLIsOwnTurnBeforeAResumedPromptIsNoMissingAnswer)
{
    ChatHarness h;
    // The task never ends in this script and the child waits forever, so the stop below is what
    // cuts the task off.
    h.fake->setScript(1, {kWaitUser, out(R::init()), out(R::taskRecord(u"a786"_s, u"task_started"_s)),
                          out(R::result(u"Started it in the background."_s)), u"wait never"_s});
    const QString notification =
        uR"({"type":"system","subtype":"task_notification","task_id":"a786","status":"stopped","reason":"unfinished_at_resume","task_type":"local_agent","summary":"Background agent \"Slow survey\" didn't finish before the previous session ended","session_id":"sess-1","uuid":"9d0d"})"_s;
    // A successful result with empty text, which in an ordinary turn becomes the no-answer error
    // row. Its origin says that a task notification caused it and not the user's prompt.
    const QString ownResult =
        uR"({"type":"result","subtype":"success","is_error":false,"duration_api_ms":0,"num_turns":0,"result":"","stop_reason":null,"session_id":"sess-1","total_cost_usd":0.0008,"permission_denials":[],"origin":{"kind":"task-notification"},"uuid":"0c1e"})"_s;
    // The second run prints two results for one prompt: first the CLI's own turn with its empty
    // result, then, after another init, the real answer. The session has to stay running across
    // the first of them.
    h.fake->setScript(2, {kWaitUser, out(notification), out(R::init()), out(ownResult), out(R::init()),
                          out(R::delta(u"The survey stopped."_s)), out(R::result(u"The survey stopped."_s))});
    h.chat->send(u"Survey in the background."_s);
    ASSERT_TRUE(h.waitIdle());
    ASSERT_TRUE(h.chat->hasRunningBackgroundTask());
    h.chat->stop();
    ASSERT_TRUE(TestWait::until([&] { return h.fake->ended(1); }));

    QStringList ends;
    QObject watching;
    // Connected after the first turn and the stop, so it sees only the second turn. It records the
    // last row at the moment the turn ends, which exposes a turn that ended on the empty result
    // even if the answer filled the row later.
    QObject::connect(h.chat.get(), &ProjectChat::isRunningChanged, &watching, [&] {
        if (!h.chat->isRunning())
            ends << h.rows().last();
    });
    // Called before the second send, so that runFinished gains this turn's report next to the
    // first turn's and reaches a size of 2.
    h.armRunFinished();
    h.chat->send(u"And now?"_s);
    ASSERT_TRUE(TestWait::until([&] { return h.runFinished.size() == 2; }, TestWait::childTimeoutMs));
    EXPECT_EQ(ends, QStringList{u"assistant:The survey stopped."_s}) << "the turn ended before its answer";
    EXPECT_EQ(h.rows().mid(2), (QStringList{u"user:And now?"_s, u"assistant:The survey stopped."_s}));
    EXPECT_EQ(h.runFinished.last(), true);
    for (const ChatMessage& m : h.chat->messages())
        EXPECT_FALSE(m.isError) << m.text.toStdString();
}

// The counterpart of the listening interactive child: the same unfinished task, but the turn comes
// from sendProgrammatic, so the input is closed after the result in spite of the task.
TEST(ProjectChatTurn, NonInteractiveChildIsClosedEvenWithABackgroundTask)
{
    ChatHarness h;
    h.fake->setScript(
        {kWaitUser, out(R::taskRecord(u"t1"_s, u"task_started"_s)), out(R::result(u"first"_s))});
    h.chat->sendProgrammatic(u"one"_s);
    ASSERT_TRUE(h.waitIdle());
    EXPECT_TRUE(TestWait::until([&] { return h.fake->stdinEnded(1); }));
}

// A remote send arriving while a local interactive child listens starts a second child. The first one must
// get end of input at once, be ended if it lingers, and nothing it prints later may reach the new turn:
// not its result, and not its permission request, which would otherwise be answered on the new child.
TEST(ProjectChatTurn, ReplacedChildIsClosedEndedAndSilenced)
{
    struct Case {
        const char* name;
        // What the first child goes on to do after its own turn has ended, while the second child
        // takes over.
        QStringList oldTail;
    };
    const Case cases[] = {
        {"old child prints a stale prompt and result after its input closed",
         {u"sleep 300"_s, out(R::permissionRequest(u"stale-req"_s)), out(R::result(u"stale"_s)),
          u"wait never"_s}},
        {"old child ignores end of input and termination",
         {u"ignore-term"_s, u"sleep 300"_s, out(R::permissionRequest(u"stale-req"_s)),
          out(R::result(u"stale"_s)), u"sleep 60000"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        // The started task keeps the first child listening after "local done". Without it the
        // child would be closed at once and there would be nothing left to replace.
        h.fake->setScript(1, QStringList{kWaitUser, out(R::taskRecord(u"t1"_s, u"task_started"_s)),
                                         out(R::result(u"local done"_s))} +
                                 c.oldTail);
        // The new turn lasts until the test lets it end.
        h.fake->setScript(2, {kWaitUser, FakeClaude::waitForTheTest(), out(R::result(u"remote done"_s))});
        h.chat->send(u"local"_s);
        ASSERT_TRUE(h.waitIdle());
        h.armRunFinished();
        h.chat->sendRemote(u"from slack"_s);
        ASSERT_TRUE(TestWait::until([&] { return h.fake->stdinLines(2).size() == 1; }));
        // The single line is the local prompt the first child had already received.
        EXPECT_EQ(h.fake->stdinLines(1).size(), 1) << "the remote prompt must not reach the local child";
        EXPECT_TRUE(TestWait::until([&] { return h.fake->stdinEnded(1); }));
        // Everything the old child printed has been read once it is gone (at the end of its input, or killed
        // after the grace).
        const qint64 oldPid = h.fake->pid(1);
        // The second case ignores both end of input and termination, so it ends only after the
        // grace has passed. The timeout therefore adds the grace to the usual wait.
        EXPECT_TRUE(
            TestWait::until([&] { return TestProcess::ended(oldPid); },
                            ProjectChatChildLink::kReplacedChildGraceMs + TestWait::defaultTimeoutMs));
        // Lets events that are still queued from the old child be handled, since the next checks
        // claim that its output had no effect.
        TestWait::spin(300);
        EXPECT_TRUE(h.chat->isRunning()) << "the old child's result must not end the new turn";
        EXPECT_FALSE(h.chat->pendingPermission());
        // The checks above need the new turn to be still open, so it is let go only here, just
        // before the wait for idle.
        ASSERT_TRUE(h.fake->inputCaughtUp(h.chat->process(), 2));
        ASSERT_TRUE(h.waitIdle());
        EXPECT_EQ(h.rows().last(), u"assistant:remote done"_s);
        EXPECT_EQ(h.fake->stdinLines(2).size(), 1) << "no answer to the old child's prompt on the new input";
        EXPECT_EQ(h.completions, (QStringList{u"local done"_s, u"remote done"_s}));
        EXPECT_EQ(h.runFinished, (QList<bool>{true, true})) << "one report per turn";
        // Signal 0 delivers nothing and only asks whether the process exists. An exited child that
        // nobody has collected still counts as existing, so this also requires the old child to be
        // reaped.
        EXPECT_TRUE(
            TestWait::until([&] { return ::kill(static_cast<pid_t>(oldPid), 0) != 0; },
                            ProjectChatChildLink::kReplacedChildGraceMs + TestWait::defaultTimeoutMs));
    }
}

TEST(ProjectChatTurn, StopEndsEveryChildOfTheSession)
{
    ChatHarness h;
    // The started task keeps run 1 alive for the remote send to replace, and ignore-term with a
    // long sleep keeps it lingering after that. Stop then has two children to end, one of which
    // does not react to termination.
    h.fake->setScript(1, {kWaitUser, out(R::taskRecord(u"t1"_s, u"task_started"_s)), out(R::result(u"ok"_s)),
                          u"ignore-term"_s, u"sleep 60000"_s});
    h.fake->setScript(2, {kWaitUser, u"sleep 60000"_s});
    h.chat->send(u"local"_s);
    ASSERT_TRUE(h.waitIdle());
    h.chat->sendRemote(u"remote"_s);
    ASSERT_TRUE(TestWait::until([&] { return h.fake->stdinLines(2).size() == 1; }));
    h.chat->stop();
    for (int run : {1, 2}) {
        const qint64 pid = h.fake->pid(run);
        EXPECT_TRUE(TestWait::until([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; })) << run;
    }
}

TEST(ProjectChatTurn, DroppingASessionEndsItsChildren)
{
    ChatHarness h;
    h.fake->setScript(1, {kWaitUser, out(R::taskRecord(u"t1"_s, u"task_started"_s)), out(R::result(u"ok"_s)),
                          u"wait never"_s});
    h.fake->setScript(2, {kWaitUser, u"sleep 60000"_s});
    h.chat->send(u"local"_s);
    ASSERT_TRUE(h.waitIdle());
    h.chat->sendRemote(u"remote"_s);
    ASSERT_TRUE(TestWait::until([&] { return h.fake->stdinLines(2).size() == 1; }));
    h.dropSession();
    for (int run : {1, 2}) {
        const qint64 pid = h.fake->pid(run);
        EXPECT_TRUE(TestWait::until([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; })) << run;
    }
}

// Unlike send, which queues, the three other ways of sending are dropped while a turn runs: they
// leave no row and no queue entry. The empty assistant row belongs to the running turn.
TEST(ProjectChatTurn, SendPanelActionWhileRunningDoesNothing)
{
    ChatHarness h;
    h.fake->setScript({kWaitUser, u"wait never"_s});
    h.chat->send(u"a"_s);
    h.chat->sendPanelAction(u"commit please"_s);
    h.chat->sendProgrammatic(u"scheduled"_s);
    h.chat->sendRemote(u"remote"_s);
    EXPECT_EQ(h.rows(), (QStringList{u"user:a"_s, u"assistant:"_s}));
    EXPECT_TRUE(h.chat->pendingLocalSends().isEmpty());
}

TEST(ProjectChatTurn, AttachmentOnlyFirstSendTitlesFromTheFileAndSendsTheBlock)
{
    ChatHarness h;
    h.fake->setScript({kWaitUser, u"wait never"_s});
    const QString file = h.home.writeFile(u"docs/design notes.md"_s, "x");
    ASSERT_TRUE(h.chat->addAttachment(file));
    // Blank text alone is trimmed to nothing, and the attachment is what makes this a message. The
    // title is then the file name without its directory, with the space in it kept.
    h.chat->send(u"   "_s);
    EXPECT_EQ(h.chat->title(), u"design notes.md"_s);
    EXPECT_TRUE(h.chat->attachments().isEmpty());
    // The row keeps empty text and lists the file separately. The block that names the attachments
    // exists only in what is written to the child.
    EXPECT_EQ(h.chat->messages().front().text, QString());
    EXPECT_EQ(h.chat->messages().front().attachments, QStringList{file});
    ASSERT_TRUE(TestWait::until([&] { return h.fake->stdinLines(1).size() == 1; }));
    EXPECT_EQ(contentOf(h.fake->stdinRecords(1).front()), u"첨부 파일:\n- "_s + file);
    // The path already begins with a slash, so the permission rule has two: a file /tmp/x gives
    // Read(//tmp/x).
    EXPECT_TRUE(h.fake->args(1).contains(u"Read(/"_s + file + u')'));
}

TEST(ProjectChatTurn, AddAttachmentAcceptsOnlyPlainExistingFiles)
{
    ChatHarness h;
    const QString file = h.home.writeFile(u"a.txt"_s, "x");
    const QString comma = h.home.writeFile(u"a,b.txt"_s, "x");
    struct Case {
        QString path;
        bool accepted;
    };
    // The first four paths are spellings of one file: adding it again, through the tilde or
    // through "..", is accepted each time but leaves a single entry. Directories, missing files
    // and names with a comma are refused.
    const Case cases[] = {
        {file, true},           {file, true},
        {u"~/a.txt"_s, true},   {h.home.path() + u"/sub/../a.txt"_s, true},
        {h.home.path(), false}, {h.home.path() + u"/missing.txt"_s, false},
        {comma, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.chat->addAttachment(c.path), c.accepted) << c.path.toStdString();
    EXPECT_EQ(h.chat->attachments(), QStringList{file});
    h.chat->removeAttachment(file);
    EXPECT_TRUE(h.chat->attachments().isEmpty());
}
