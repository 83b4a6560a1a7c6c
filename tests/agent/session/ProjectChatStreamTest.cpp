// What each stream record does to a running session: streamed text, results, tool rows, tasks, context,
// rate limits and stream health. Lines go straight to the dispatch while a stand-in child holds the turn
// open.

#include "agent/ChatHarness.h"
#include "agent/StreamRecords.h"

#include <agent/session/ProjectChatTasks.h>

#include "support/Wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

// A session whose turn is open and whose child only listens.
struct LiveTurn : ChatHarness {
    // EXPECT_ rather than ASSERT_, because a fatal assertion returns from the function and a
    // constructor cannot take that form. A turn that fails to open is therefore recorded, and the
    // test body still runs.
    explicit LiveTurn() { EXPECT_TRUE(openTurn()); }
    // Lines go in one after another with no event loop pass between them, so a timer-driven batch
    // of deltas cannot end in the middle of one feed().
    void feed(const QStringList& lines)
    {
        for (const QString& line : lines)
            chat->dispatch().handleLine(line);
    }
    // Row 0 is the user's "go" message left by openTurn(), so the reply or the first tools row is
    // found at index 1. The index must be in range, which is why several tests check rows() first.
    const ChatMessage& row(qsizetype i) const { return chat->messages().at(i); }
};

// Gives a nested brace list the type QJsonObject, so that it enters an outer pair as an object
// value. Without a named type the compiler would have to choose what the inner braces mean.
QJsonObject obj(std::initializer_list<QPair<QString, QJsonValue>> pairs)
{
    return QJsonObject(pairs);
}

} // namespace

// Deltas are collected first and written to the reply row together when the batch ends. Ten
// deltas, "0" to "9", must give one text and one dataChanged, not ten.
TEST(ProjectChatStream, DeltasWithinOneBatchChangeTheRowOnce)
{
    LiveTurn t;
    QSignalSpy changed(t.chat->conversation(), &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 10; ++i)
        t.chat->dispatch().handleLine(R::delta(QString::number(i)));
    // The loop above has not gone back to the event loop, so the text still sits in the buffer and
    // the row that waits for it is empty.
    EXPECT_EQ(t.row(1).text, QString()) << "nothing is shown before the batch ends";
    ASSERT_TRUE(TestWait::until([&] { return !t.row(1).text.isEmpty(); }));
    EXPECT_EQ(t.row(1).text, u"0123456789"_s);
    EXPECT_EQ(changed.count(), 1);
    // The row is updated in place. A model reset would make attached views drop their selection
    // and scroll state during streaming.
    EXPECT_EQ(t.modelResets, 0);
}

// The delta is still buffered when the tool call arrives. It has to be written out before the
// tools row is added, or "Let me look." would end up below the call it introduces.
TEST(ProjectChatStream, AssistantRecordShowsBufferedTextBeforeItsToolRow)
{
    LiveTurn t;
    t.feed({R::delta(u"Let me look."_s),
            R::assistant({R::toolUse(u"t1"_s, u"Read"_s, obj({{"file_path", "/a/b/c.txt"}}))})});
    // Each entry is the row's kind, a colon and its text. A tools row keeps its calls in a list
    // and has no text, hence "tools:". The empty reply row at the end is where text after the call
    // will go.
    EXPECT_EQ(t.rows(),
              (QStringList{u"user:go"_s, u"assistant:Let me look."_s, u"tools:"_s, u"assistant:"_s}));
    EXPECT_EQ(t.row(2).tools.front().name, u"Read"_s);
    EXPECT_EQ(t.row(2).tools.front().outcome, ToolActivity::Outcome::running);
    // While a call runs, the activity line is that call's own summary, so both places show the
    // same words.
    EXPECT_EQ(t.chat->currentActivity(), t.row(2).tools.front().summary);
}

TEST(ProjectChatStream, EmptyDeltaChangesNoRowButStartsANewToolGroup)
{
    LiveTurn t;
    t.feed({R::assistant({R::toolUse(u"t1"_s, u"Bash"_s, obj({{"command", "ls"}}))})});
    ASSERT_TRUE(t.chat->currentActivity());
    QSignalSpy changed(t.chat->conversation(), &QAbstractItemModel::dataChanged);
    t.feed({R::delta(QString())});
    // The activity goes away as soon as the delta is handled, without waiting for a batch to end,
    // although the delta brought no text.
    EXPECT_FALSE(t.chat->currentActivity());
    // Runs the event loop for a while, so that a row change put off to the end of a batch would
    // have happened and been counted.
    TestWait::spin(100);
    EXPECT_EQ(changed.count(), 0);
    // Two calls in a row would normally share one tools row, as the next test shows. The empty
    // delta between them closed the first group, so "pwd" gets a row of its own, while the empty
    // reply row stays last.
    t.feed({R::assistant({R::toolUse(u"t2"_s, u"Bash"_s, obj({{"command", "pwd"}}))})});
    EXPECT_EQ(t.rows(), (QStringList{u"user:go"_s, u"tools:"_s, u"tools:"_s, u"assistant:"_s}));
}

TEST(ProjectChatStream, ToolRowsAndReplySegmentsKeepTheOrderOfArrival)
{
    LiveTurn t;
    t.feed({R::assistant({R::toolUse(u"a"_s, u"Bash"_s, obj({{"command", "ls"}}))}),
            R::assistant({R::toolUse(u"b"_s, u"Bash"_s, obj({{"command", "pwd"}}))})});
    EXPECT_EQ(t.rows(), (QStringList{u"user:go"_s, u"tools:"_s, u"assistant:"_s}))
        << "consecutive calls share one tools row above the reused reply row";
    EXPECT_EQ(t.row(1).tools.size(), 2);
    // "Between." fills the reply row, so that row can no longer be moved below the next call: call
    // c opens a second tools row after it, and "After." starts a new reply row. The result text
    // belongs to the last segment alone and leaves "Between." as it was.
    t.feed({R::toolResult(u"a"_s, u"file"_s), R::delta(u"Between."_s),
            R::assistant({R::toolUse(u"c"_s, u"Grep"_s, obj({{"pattern", "x"}}))}), R::delta(u"After."_s),
            R::result(u"After."_s)});
    EXPECT_EQ(t.rows(), (QStringList{u"user:go"_s, u"tools:"_s, u"assistant:Between."_s, u"tools:"_s,
                                     u"assistant:After."_s}));
    // Once the result has ended the turn there is no activity at all, which differs from the
    // thinking text shown between steps of an open turn.
    EXPECT_EQ(t.chat->currentActivity(), std::nullopt);
}

// Tool calls with missing parts must still give usable entries: no name falls back to "도구", an
// input that is not an object leaves the name as the summary, and a missing id is replaced by a
// generated one.
TEST(ProjectChatStream, ToolCallFallbacksAndResults)
{
    LiveTurn t;
    QJsonObject nameless{{"type", "tool_use"}, {"id", "n1"}};
    QJsonObject stringInput{{"type", "tool_use"}, {"id", "s1"}, {"name", "Odd"}, {"input", "just text"}};
    QJsonObject idless{{"type", "tool_use"}, {"name", "Bash"}, {"input", QJsonObject{{"command", "x"}}}};
    t.feed({R::assistant({nameless, stringInput, idless})});
    // A copy of the list, so the checks below look at the state before the results arrive. The
    // second copy, done, holds the state after them.
    const QList<ToolActivity> calls = t.row(1).tools;
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].name, u"도구"_s);
    EXPECT_EQ(calls[0].summary, u"도구"_s);
    EXPECT_EQ(calls[1].summary, u"Odd"_s);
    EXPECT_FALSE(calls[2].id.isEmpty());
    // Array content is joined with line breaks, and a part without a "type" still counts if it has
    // text, so the two parts become "A\nB". The result for "unknown" matches no call and changes
    // none of the three.
    t.feed({R::toolResult(u"n1"_s, QJsonArray{obj({{"type", "text"}, {"text", "A"}}), obj({{"text", "B"}})}),
            R::toolResult(u"s1"_s, u"bad"_s, true), R::toolResult(u"unknown"_s, u"x"_s)});
    const QList<ToolActivity> done = t.row(1).tools;
    EXPECT_EQ(done[0].outcome, ToolActivity::Outcome::ok);
    EXPECT_EQ(done[0].output, u"A\nB"_s);
    EXPECT_EQ(done[1].outcome, ToolActivity::Outcome::failed);
    EXPECT_EQ(done[2].outcome, ToolActivity::Outcome::running);
    // The call without an id is still running here, yet the activity line has gone back to the
    // thinking text after the results.
    EXPECT_EQ(t.chat->currentActivity(), u"생각 중…"_s);
}

// When the same id occurs in two tools rows, the result goes to the newer one. The text "x"
// between the calls is what puts them in separate rows, so row 3 finishes and row 1 stays running.
TEST(ProjectChatStream, ToolResultFinishesTheCallInTheLatestRow)
{
    LiveTurn t;
    t.feed({R::assistant({R::toolUse(u"dup"_s, u"Bash"_s, obj({{"command", "a"}}))}), R::delta(u"x"_s),
            R::assistant({R::toolUse(u"dup"_s, u"Bash"_s, obj({{"command", "b"}}))}),
            R::toolResult(u"dup"_s, u"out"_s)});
    ASSERT_EQ(t.rows(),
              (QStringList{u"user:go"_s, u"tools:"_s, u"assistant:x"_s, u"tools:"_s, u"assistant:"_s}));
    EXPECT_EQ(t.row(1).tools.front().outcome, ToolActivity::Outcome::running);
    EXPECT_EQ(t.row(3).tools.front().outcome, ToolActivity::Outcome::ok);
}

// The result text is the final wording and replaces what was streamed: "The answ" becomes "The
// answer is 42." instead of being extended by it. The same text is reported once as the
// completion.
TEST(ProjectChatStream, ResultReplacesStreamedTextAndReportsTheReply)
{
    LiveTurn t;
    t.feed({R::delta(u"The answ"_s), R::result(u"The answer is 42."_s)});
    EXPECT_EQ(t.rows(), (QStringList{u"user:go"_s, u"assistant:The answer is 42."_s}));
    EXPECT_EQ(t.completions, QStringList{u"The answer is 42."_s});
    // No wait comes before this check, so the turn must end while the result record is being
    // handled.
    EXPECT_FALSE(t.chat->isRunning());
}

// An error result with no text keeps what was already streamed and marks that row, while one with
// text shows that text as the marked row. Neither is reported as a completion, so listeners do not
// take an error for a reply.
TEST(ProjectChatStream, ErrorResultsMarkTheRow)
{
    LiveTurn empty;
    empty.feed({R::delta(u"partial"_s), R::result(QString(), true, u"error_max_turns"_s)});
    EXPECT_EQ(empty.rows(), (QStringList{u"user:go"_s, u"assistant:partial"_s}));
    EXPECT_TRUE(empty.row(1).isError);
    EXPECT_TRUE(empty.chat->lastRunHadErrorResult());
    EXPECT_EQ(empty.chat->lastRunErrorSubtype(), u"error_max_turns"_s);
    EXPECT_TRUE(empty.completions.isEmpty());

    LiveTurn texted;
    texted.feed({R::result(u"API Error: overloaded"_s, true, u"error_during_execution"_s)});
    EXPECT_EQ(texted.rows(), (QStringList{u"user:go"_s, u"assistant:API Error: overloaded"_s}));
    EXPECT_TRUE(texted.row(1).isError);
    EXPECT_TRUE(texted.completions.isEmpty());
}

// The same error record that marks a row in the test above must be read differently after an
// interrupt was asked for: the partial text stays an ordinary reply, an activity row says it was
// stopped, and the run does not count as failed.
TEST(ProjectChatStream, InterruptedTurnWithPartialTextIsMarkedInterrupted)
{
    LiveTurn t;
    // interruptAvailable() follows the capabilities named in init records, so one is fed before
    // softInterrupt() is called.
    t.feed({R::init()});
    t.feed({R::delta(u"slow piece 1 of 40. "_s)});
    ASSERT_TRUE(t.chat->softInterrupt());
    t.feed({R::result(QString(), true, u"error_during_execution"_s)});
    EXPECT_EQ(t.rows(),
              (QStringList{u"user:go"_s, u"assistant:slow piece 1 of 40. "_s, u"activity:(중단됨)"_s}));
    EXPECT_FALSE(t.row(1).isError);
    EXPECT_FALSE(t.chat->lastRunHadErrorResult());
}

TEST(ProjectChatStream, ResultCarriesCostTokensDenialsAndWindows)
{
    LiveTurn t;
    // The live context is the sum of all four usage figures of the assistant record: 100 + 2000 +
    // 50 + 10 = 2160. The token counts in the result's modelUsage do not go into it.
    t.feed({R::line(obj({{"type", "assistant"},
                         {"message", obj({{"model", "claude-x[1m]"},
                                          {"content", QJsonArray()},
                                          {"usage", obj({{"input_tokens", 100},
                                                         {"cache_read_input_tokens", 2000},
                                                         {"cache_creation_input_tokens", 50},
                                                         {"output_tokens", 10}})}})}})),
            R::line(obj({{"type", "result"},
                         {"result", "ok"},
                         {"total_cost_usd", 0.25},
                         {"modelUsage", obj({{"claude-x", obj({{"inputTokens", 5},
                                                               {"cacheReadInputTokens", 7},
                                                               {"contextWindow", 200000}})},
                                             {"claude-y", obj({{"outputTokens", 3}})}})},
                         {"permission_denials", QJsonArray{obj({{"tool_name", "Bash"}}), 5, obj({})}}}))});
    EXPECT_EQ(t.chat->lastCostUSD(), 0.25);
    // Session tokens are added up over the models in modelUsage: input 5 and cache read 7 come
    // from claude-x, output 3 from claude-y, and the figure neither model gives stays 0.
    EXPECT_EQ(t.chat->sessionTokens(), (SessionTokenUsage{5, 3, 7, 0}));
    ASSERT_TRUE(t.chat->contextLive());
    EXPECT_EQ(t.chat->contextLive()->tokens, 2160);
    // The message names the model "claude-x[1m]" but the result lists its window under "claude-x".
    // The lookup has to match the two, or the window would stay unknown.
    EXPECT_EQ(t.chat->contextLive()->window, 200000);
    // Each element of the array counts as a denial, even the bare 5 and the empty object. Those
    // two have no tool name and get the fallback "도구".
    EXPECT_EQ(t.chat->lastDenials(), 3);
    EXPECT_EQ(t.chat->lastDeniedTools(), (QStringList{u"Bash"_s, u"도구"_s, u"도구"_s}));
    // The tally puts the larger count first, although Bash was denied before the other two.
    EXPECT_EQ(t.chat->deniedToolTally(), u"도구 2 · Bash 1"_s);
}

// No turn is open here: the delta itself opens one and adds a streaming reply row. If no text has
// arrived by the time of the result, that row is removed, so an empty bubble does not stay in the
// conversation.
TEST(ProjectChatStream, StreamOpenedTurnThatStaysEmptyLeavesNoRow)
{
    ChatHarness h;
    h.chat->dispatch().handleLine(R::delta(QString()));
    ASSERT_EQ(h.rows(), QStringList{u"assistant:"_s});
    EXPECT_TRUE(h.chat->messages().front().streaming);
    h.chat->dispatch().handleLine(R::result(QString()));
    EXPECT_TRUE(h.rows().isEmpty());
}

// The session asked for Accept edits and the child answers with "default", so a note must tell the
// user which mode is really in force. Repeated slash commands are listed once, in the order of
// their first appearance.
TEST(ProjectChatStream, SystemInitConfiguresTheSession)
{
    LiveTurn t;
    QJsonObject init{{"type", "system"},
                     {"subtype", "init"},
                     {"session_id", "abc"},
                     {"permissionMode", "default"},
                     {"capabilities", QJsonArray{"interrupt_receipt_v1"}},
                     {"slash_commands", QJsonArray{"review", "init", "review"}}};
    t.feed({R::line(init)});
    EXPECT_EQ(t.chat->sessionId(), u"abc"_s);
    EXPECT_TRUE(t.chat->interruptAvailable());
    EXPECT_EQ(t.chat->slashCommands(), (QStringList{u"review"_s, u"init"_s}));
    EXPECT_EQ(
        t.rows().last(),
        u"activity:ℹ️ Claude가 Accept edits 권한 모드를 안 받았습니다 — 이 세션은 Manual로 돕니다."_s);
    init.remove(u"capabilities"_s);
    t.feed({R::line(init)});
    EXPECT_TRUE(t.chat->interruptAvailable()) << "absent capabilities change nothing";
    // A list that is present but lacks the interrupt entry does switch the feature off, unlike a
    // missing list, which leaves the last known value.
    init.insert(u"capabilities"_s, QJsonArray{"other"});
    t.feed({R::line(init)});
    EXPECT_FALSE(t.chat->interruptAvailable());
    // The three rows are the user's message, the empty reply and the note. All three init records
    // report the same mode, yet the note was added for the first alone.
    EXPECT_EQ(t.rows().size(), 3) << "one refusal note per child";
}

// Bad input is counted in full but quoted in the notes only up to a limit, so a broken stream
// cannot flood the log. The counters therefore go on rising after the notes have stopped.
TEST(ProjectChatStream, StreamHealthNotesAreCappedAndTheDropWarningComesOnce)
{
    LiveTurn t;
    for (int i = 0; i < 5; ++i)
        t.chat->dispatch().handleLine(i == 0 ? QString() : u"not json "_s + QString::number(i));
    // A subtype that is a number makes this record undecodable. It adds the sixth failure to the
    // five lines of the loop above, and no permission request may come of it.
    t.feed({R::line(obj({{"type", "control_request"}, {"subtype", 3}}))});
    t.feed({R::line(obj({{"type", "system"}, {"subtype", "compact_boundary"}})),
            R::line(obj({{"type", "system"}, {"subtype", "compact_boundary"}})),
            R::line(obj({{"type", "result"}, {"parent_tool_use_id", "p"}, {"result", "sub"}}))});
    for (int i = 0; i < 22; ++i)
        t.chat->dispatch().handleStderrLine(i == 3 ? u"   "_s : u"warn "_s + QString::number(i));
    const StreamObservation& seen = t.chat->streamObservation();
    EXPECT_EQ(seen.decodeFailures, 6);
    EXPECT_EQ(seen.unknownCounts.value(u"system/compact_boundary"_s), 2);
    EXPECT_EQ(seen.stderrLines, 21);
    // The empty line is failure #1 and "not json 1" is #2. The fourth failure gives the cap note,
    // and the fifth and sixth leave no note of their own.
    const QStringList expectedNotes{
        u"[proj] 스트림 디코드 실패 #1: "_s,
        u"[proj] 스트림 디코드 실패 #2: not json 1"_s,
        u"[proj] 스트림 디코드 실패 #3: not json 2"_s,
        u"[proj] 스트림 디코드 실패가 3건을 넘었습니다 — 이후로는 원문 없이 개수만 셉니다"_s,
        u"[proj] 모르는 스트림 이벤트 system/compact_boundary"_s,
    };
    EXPECT_EQ(t.notes.mid(0, 5), expectedNotes);
    EXPECT_EQ(t.notes.count(u"[proj] claude stderr: warn 0"_s), 1);
    EXPECT_EQ(t.notes.filter(u"claude stderr: "_s).size(), 20);
    EXPECT_EQ(t.notes.last(),
              u"[proj] claude stderr가 20줄을 넘었습니다 — 이후로는 내용 없이 개수만 셉니다"_s);
    EXPECT_EQ(t.rows(), (QStringList{u"user:go"_s, u"assistant:"_s})) << "too few lines for the drop warning";
    EXPECT_FALSE(t.chat->pendingPermission());
    EXPECT_TRUE(t.chat->isRunning()) << "a subagent's result never ends the turn";

    // Twenty more undecodable lines take the failures from 6 to 26. The warning appears once in
    // the conversation, and it stays the last note because the failures after it are counted
    // silently.
    for (int i = 0; i < 20; ++i)
        t.chat->dispatch().handleLine(u"{"_s);
    const QStringList warnings = t.rows().filter(u"ℹ️ 이 세션 스트림의 "_s);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(t.notes.last().startsWith(u"[proj] ℹ️ 이 세션 스트림의 "_s));
}

// The id of the call that launches a subagent identifies its task: later calls name it as their
// parent, and the tool result that answers it finishes the task.
TEST(ProjectChatStream, SubagentsRegisterLogAndFinish)
{
    LiveTurn t;
    // One task comes from these two calls. The lowercase name "task" does not register call2.
    t.feed({R::assistant(
        {R::toolUse(u"call1"_s, u"Task"_s, obj({{"subagent_type", "Explore"}, {"prompt", "find it"}})),
         R::toolUse(u"call2"_s, u"task"_s, obj({}))})});
    ASSERT_EQ(t.chat->backgroundTasks().size(), 1);
    BackgroundTask task = t.chat->backgroundTasks().front();
    EXPECT_EQ(task.id, u"call1"_s);
    EXPECT_EQ(task.type, u"Explore"_s);
    EXPECT_EQ(task.description, u"find it"_s);
    EXPECT_EQ(task.status, BackgroundTask::Status::running);
    // A repeated call with a known id updates the task instead of adding one. With no
    // subagent_type the type becomes the default "agent", while the missing prompt leaves the
    // description alone.
    t.feed({R::assistant({R::toolUse(u"call1"_s, u"Agent"_s, obj({}))})});
    EXPECT_EQ(t.chat->backgroundTasks().front().type, u"agent"_s);
    EXPECT_EQ(t.chat->backgroundTasks().front().description, u"find it"_s);

    // The two calls under call1 add one line to its log. The call whose parent "nobody" is not a
    // known task is dropped, and it is not counted as an unknown event either.
    t.feed(
        {R::assistant({R::toolUse(u"s1"_s, u"Grep"_s, obj({{"pattern", "foo"}})),
                       R::toolUse(u"s2"_s, u"Read"_s, obj({}))},
                      obj({{"parent_tool_use_id", "call1"}})),
         R::assistant({R::toolUse(u"s3"_s, u"Read"_s, obj({}))}, obj({{"parent_tool_use_id", "nobody"}}))});
    EXPECT_EQ(t.chat->backgroundTasks().front().activityLog.size(), 1);
    EXPECT_EQ(t.rows().size(), 3) << "subagent output never reaches the conversation";
    EXPECT_TRUE(t.chat->streamObservation().unknownCounts.isEmpty());

    // The summary is trimmed before it is stored. The first result is an error and the second is
    // not, so the order of the two decides the final status.
    t.feed({R::toolResult(u"call1"_s, u"  the summary  "_s, true), R::toolResult(u"call1"_s, u"other"_s)});
    task = t.chat->backgroundTasks().front();
    EXPECT_EQ(task.status, BackgroundTask::Status::completed) << "the second result sets the status again";
    EXPECT_EQ(task.summary, u"the summary"_s) << "but keeps the first summary";
}

TEST(ProjectChatStream, TaskRecordsBuildAndFinishTasksThatNeverRunAgain)
{
    LiveTurn t;
    // With nothing but an id, the record still makes a task: type "agent", an empty description,
    // status running.
    t.feed({R::taskRecord(u"b1"_s, u"task_started"_s)});
    BackgroundTask task = t.chat->backgroundTasks().front();
    EXPECT_EQ(task.type, u"agent"_s);
    EXPECT_EQ(task.description, QString());
    EXPECT_EQ(task.status, BackgroundTask::Status::running);
    // Usage is merged figure by figure. The second record carries total_tokens alone, so the total
    // becomes 99, while tool uses stay at 2 and the duration at 300.
    t.feed({R::taskRecord(u"b1"_s, u"task_progress"_s,
                          obj({{"usage", obj({{"total_tokens", 10}, {"tool_uses", 2}, {"duration_ms", 300}})},
                               {"last_tool_name", "Bash"},
                               {"task_description", ""},
                               {"description", "build"}})),
            R::taskRecord(u"b1"_s, u"task_progress"_s, obj({{"usage", obj({{"total_tokens", 99}})}}))});
    task = t.chat->backgroundTasks().front();
    EXPECT_EQ(task.description, QString()) << "a present but empty task_description wins and changes nothing";
    EXPECT_EQ(task.totalTokens, 99);
    EXPECT_EQ(task.toolUses, 2);
    EXPECT_EQ(task.durationMs, 300);
    EXPECT_EQ(task.activityLog, QStringList{u"Bash"_s});
    // The summary is one character over the limit: 4000 of the 4001 are kept and the added line
    // says that 1 was left out. A notification without a status counts as completed.
    t.feed({R::taskRecord(u"b1"_s, u"task_notification"_s, obj({{"summary", u"가"_s.repeated(4001)}}))});
    task = t.chat->backgroundTasks().front();
    EXPECT_EQ(task.status, BackgroundTask::Status::completed);
    EXPECT_EQ(task.summary, u"가"_s.repeated(4000) + u"\n… (이후 1자 생략)"_s);

    // A late progress record must not revive the task: the child's input would stay open for it.
    t.feed({R::taskRecord(u"b1"_s, u"task_progress"_s, obj({{"description", "still"}}))});
    EXPECT_EQ(t.chat->backgroundTasks().front().status, BackgroundTask::Status::completed);
    EXPECT_EQ(t.chat->backgroundTasks().front().description, u"still"_s);
    EXPECT_FALSE(t.chat->hasRunningBackgroundTask());
    // A status named outright still applies to a finished task, so completed can become failed.
    // What must not happen is a return to running.
    t.feed({R::taskRecord(u"b1"_s, u"task_progress"_s, obj({{"status", "failed"}}))});
    EXPECT_EQ(t.chat->backgroundTasks().front().status, BackgroundTask::Status::failed);

    // The empty task_description wins over "d" in a start record too, as it does in a progress
    // record. The workflow_progress array becomes the task's progress, here with one phase.
    t.feed({R::taskRecord(
        u"w1"_s, u"task_started"_s,
        obj({{"task_description", ""},
             {"description", "d"},
             {"workflow_name", "wf"},
             {"task_type", "local_workflow"},
             {"workflow_progress",
              QJsonArray{obj({{"type", "workflow_phase"}, {"index", 0}, {"title", "Plan"}})}}}))});
    const BackgroundTask workflow = t.chat->backgroundTasks().last();
    EXPECT_EQ(workflow.description, QString());
    EXPECT_EQ(workflow.workflowName, u"wf"_s);
    EXPECT_EQ(workflow.taskTypeRaw, u"local_workflow"_s);
    ASSERT_TRUE(workflow.progress);
    EXPECT_EQ(workflow.progress->phases.size(), 1);
}

TEST(ProjectChatStream, SubagentStatusWords)
{
    using S = BackgroundTask::Status;
    // Each case is a record subtype, a status word and the expected status. Where a word is given
    // it fits the outcome, so "error" fails even without a subtype. Without a word the subtype
    // decides: a notification means completed, and nothing at all means running.
    const std::tuple<std::optional<QString>, std::optional<QString>, S> cases[] = {
        {u"task_progress"_s, u"success"_s, S::completed},
        {u"task_progress"_s, u"done"_s, S::completed},
        {std::nullopt, u"error"_s, S::failed},
        {u"task_notification"_s, u"Completed"_s, S::completed},
        {u"task_notification"_s, std::nullopt, S::completed},
        {u"task_progress"_s, u"running"_s, S::running},
        {std::nullopt, std::nullopt, S::running},
    };
    for (const auto& [subtype, status, expected] : cases)
        EXPECT_EQ(ProjectChatTasks::subagentStatus(subtype, status), expected);
}

TEST(ProjectChatStream, ContextFollowsMainChainUsage)
{
    LiveTurn t;
    // Without a model the key is left out of the message entirely, which is how the test reaches
    // the case of a record that does not name its model.
    const auto usage = [](const std::optional<QString>& model, qint64 input, qint64 output = 0) {
        QJsonObject message{{"content", QJsonArray()},
                            {"usage", QJsonObject{{"input_tokens", input}, {"output_tokens", output}}}};
        if (model)
            message.insert(u"model"_s, *model);
        return R::line(QJsonObject{{"type", "assistant"}, {"message", message}});
    };
    const auto windows = [](const QJsonObject& models) {
        return R::line(QJsonObject{{"type", "result"}, {"modelUsage", models}});
    };
    t.chat->seedRestoredContext(ContextLive{500, u"m1"_s, 1000, true});
    EXPECT_TRUE(t.chat->contextLive()->isRestored);
    t.feed({usage(u"m1"_s, 0, 0)});
    EXPECT_TRUE(t.chat->contextLive()->isRestored) << "a zero usage changes nothing";
    // The first real figure replaces the restored 500 and clears the restored mark. The window of
    // 1000 is kept because the model is still m1.
    t.feed({usage(u"m1"_s, 700)});
    EXPECT_EQ(t.chat->contextLive(), (ContextLive{700, u"m1"_s, 1000, false}));
    t.chat->seedRestoredContext(ContextLive{1, u"old"_s, 5, true});
    EXPECT_EQ(t.chat->contextLive()->tokens, 700) << "a known figure is never overwritten by a restored one";
    // A record without a model is taken to belong to the last known one, so both m1 and its window
    // stay.
    t.feed({usage(std::nullopt, 800)});
    EXPECT_EQ(t.chat->contextLive(), (ContextLive{800, u"m1"_s, 1000, false}));
    // A window belongs to one model. On the change to m2 the 1000 of m1 no longer applies, and the
    // window is unknown until a result gives one.
    t.feed({usage(u"m2"_s, 900)});
    EXPECT_EQ(t.chat->contextLive(), (ContextLive{900, u"m2"_s, std::nullopt, false}));
    t.feed({usage(u"m2"_s, 950, 0),
            R::line(QJsonObject{{"type", "assistant"},
                                {"parent_tool_use_id", "sub"},
                                {"message", QJsonObject{{"usage", QJsonObject{{"input_tokens", 5}}}}}})});
    EXPECT_EQ(t.chat->contextLive()->tokens, 950) << "subagent usage is not the session's context";
    // A window of 0 is treated as no figure, so the window stays unset and cannot become a zero
    // divisor for a fill level.
    t.feed({windows(QJsonObject{{"m2", QJsonObject{{"contextWindow", 0}}}})});
    EXPECT_FALSE(t.chat->contextLive()->window);
    LiveTurn fresh;
    fresh.feed({windows(QJsonObject{{"m2", QJsonObject{{"contextWindow", 100}}}})});
    EXPECT_FALSE(fresh.chat->contextLive()) << "windows alone are not stored";
}

TEST(ProjectChatStream, RateLimitEventsBecomeTheSessionStatus)
{
    LiveTurn t;
    const auto event = [](const QJsonObject& info) {
        return R::line(QJsonObject{{"type", "rate_limit_event"}, {"rate_limit_info", info}});
    };
    // None of these three makes a status: "allowed" without windows has nothing to report, the
    // second has a blank status and a negative utilization, and the third has no info object.
    t.feed({event({{"status", "allowed"}}),
            event({{"status", "  "},
                   {"unifiedWindows", QJsonObject{{"x", QJsonObject{{"utilization", -0.1}}}}}}),
            R::line(QJsonObject{{"type", "rate_limit_event"}})});
    EXPECT_FALSE(t.chat->rateLimit());
    EXPECT_TRUE(t.rateLimits.isEmpty());

    // Texts are trimmed, and an overageStatus that is then empty counts as absent, while an
    // explicit false for isUsingOverage is kept. The window "none" has no utilization and is
    // dropped, which leaves three of four.
    t.feed({event({{"status", " allowed_warning "},
                   {"overageStatus", "  "},
                   {"isUsingOverage", false},
                   {"unifiedWindows",
                    QJsonObject{{"seven_day", QJsonObject{{"utilization", 0.5}, {"resetsAt", 4000000000.0}}},
                                {"five_hour", QJsonObject{{"utilization", 0.2}, {"resetsAt", 999999999.0}}},
                                {"opus", QJsonObject{{"utilization", 1.3}, {"resetsAt", 1000000000}}},
                                {"none", QJsonObject{{"resetsAt", 1000000000}}}}}})});
    ASSERT_TRUE(t.chat->rateLimit());
    const RateLimitStatus s = *t.chat->rateLimit();
    EXPECT_EQ(s.statusRaw, u"allowed_warning"_s);
    EXPECT_FALSE(s.overageStatusRaw);
    EXPECT_EQ(s.isUsingOverage, false);
    ASSERT_EQ(s.windows.size(), 3);
    // The windows do not come in key order, which would put opus before seven_day: five_hour is
    // first, seven_day second, and opus follows.
    EXPECT_EQ(s.windows[0].keyRaw, u"five_hour"_s);
    // A reset time of 999999999 is thrown out while 1000000000 is accepted for opus below, so
    // these two values pin the lower limit. The usage of that window is kept without its time.
    EXPECT_FALSE(s.windows[0].resetsAt);
    EXPECT_EQ(s.windows[1].keyRaw, u"seven_day"_s);
    EXPECT_EQ(s.windows[1].resetsAt, QDateTime::fromSecsSinceEpoch(4000000000LL, Qt::UTC));
    EXPECT_EQ(s.windows[2].keyRaw, u"opus"_s);
    // Utilization above 1 is kept as sent and not cut to 1, so use beyond the limit stays visible.
    EXPECT_EQ(s.windows[2].utilization, 1.3);
    EXPECT_EQ(s.windows[2].resetsAt, QDateTime::fromSecsSinceEpoch(1000000000LL, Qt::UTC));
    EXPECT_EQ(t.rateLimits, QList<RateLimitStatus>{s});

    // Unlike a bare "allowed", a bare "rejected" is worth a status even without windows. It also
    // drops the three windows of the earlier event.
    t.feed({event({{"status", "rejected"}})});
    EXPECT_TRUE(t.chat->rateLimit()->windows.isEmpty()) << "a new status replaces the old one whole";
    EXPECT_EQ(t.rateLimits.size(), 2);
}

TEST(ProjectChatStream, LinesFedWithoutAChildMakeATurnOfTheirOwn)
{
    // No CLI is installed and no child starts: the dispatch alone opens, fills and ends the turn.
    ChatHarness h(false);
    ProjectChatDispatch& dispatch = h.chat->dispatch();
    // The init record alone opens the turn and sets the session id, with no user message before
    // it, which is why the rows checked below start with the reply.
    dispatch.handleLine(R::init());
    EXPECT_TRUE(h.chat->isRunning());
    EXPECT_EQ(h.chat->sessionId().value_or(QString()), u"sess-1"_s);
    dispatch.handleLine(R::delta(u"Hel"_s));
    dispatch.handleLine(R::delta(u"lo"_s));
    // The two deltas may still be in the buffer at this point. The result must settle the row as
    // "Hello", with no leftover text added and the streaming mark cleared.
    dispatch.handleLine(R::result(u"Hello"_s));
    EXPECT_FALSE(h.chat->isRunning());
    EXPECT_EQ(h.chat->process(), nullptr);
    EXPECT_EQ(h.rows(), QStringList{u"assistant:Hello"_s});
    EXPECT_FALSE(h.chat->messages().front().streaming);
    EXPECT_EQ(h.completions, QStringList{u"Hello"_s});
    // The run is reported as finished and successful once, on the result record alone, since there
    // is no process whose exit could end it.
    EXPECT_EQ(h.runFinished, QList<bool>{true});
    // Each line handled counts, whatever its kind: one init, two deltas and one result.
    EXPECT_EQ(h.chat->streamObservation().totalLines, 4);
}

// While the model's service is unreachable or overloaded the CLI tries again and says so on its stream; the
// session shows each attempt instead of "시작 중…" for minutes, and the reply takes over once it comes.
TEST(ProjectChatStream, ApiRetriesAreShownWhileTheTurnWaits)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    const struct {
        QString line;
        QString shown;
    } cases[] = {
        // As the CLI prints it when no answer came at all.
        {uR"({"type":"system","subtype":"api_retry","attempt":3,"max_retries":10,"retry_delay_ms":2180,"error_status":null,"error":"unknown","session_id":"s","uuid":"u3"})"_s,
         u"API 재시도 3/10 … 응답 없음"_s},
        {uR"({"type":"system","subtype":"api_retry","attempt":4,"max_retries":10,"retry_delay_ms":4882,"error_status":529,"error":"overloaded_error","session_id":"s","uuid":"u4"})"_s,
         u"API 재시도 4/10 … HTTP 529"_s},
    };
    // The text is built from attempt and max_retries, as in "3/10". A null error_status means that
    // no answer came, and a number is shown as the HTTP status.
    for (const auto& c : cases) {
        h.chat->dispatch().handleLine(c.line);
        EXPECT_EQ(h.chat->currentActivity(), c.shown);
    }
    // Retry records are a known kind, so a long outage must not raise the unknown or failure
    // counts that stand for a damaged stream.
    EXPECT_TRUE(h.chat->streamObservation().unknownCounts.isEmpty());
    EXPECT_EQ(h.chat->streamObservation().decodeFailures, 0);
    h.chat->dispatch().handleLine(R::delta(u"Back."_s));
    // The first piece of the reply takes the retry text away at once, before the result ends the
    // turn.
    EXPECT_NE(h.chat->currentActivity(), cases[1].shown);
    h.chat->dispatch().handleLine(R::result(u"Back."_s));
    ASSERT_TRUE(h.waitIdle());
    // A late retry record of an idle session shows nothing.
    h.chat->dispatch().handleLine(cases[0].line);
    EXPECT_EQ(h.chat->currentActivity(), std::nullopt);
}
