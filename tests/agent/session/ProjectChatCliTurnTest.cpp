// Turns the CLI takes by itself on a listening child (to report background work) against the stand-in CLI:
// where a composer send goes in each state of the session, and what becomes of background tasks whose
// child has ended.

#include "agent/ChatHarness.h"
#include "agent/StreamRecords.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

// The record that makes the session count a background task as running; the task ends with
// taskDone for the same id.
QString taskStarted(const QString& id)
{
    return out(R::taskRecord(id, u"task_started"_s, {{"is_backgrounded", true}}));
}

QString taskDone(const QString& id)
{
    return out(R::taskRecord(id, u"task_notification"_s, {{"status", "completed"}}));
}

// The report turn: the CLI's own init, the report streamed in two pieces with a pause between, its result.
QStringList reportTurn()
{
    // The 400 ms pause keeps the row at "assistant:Rep" long enough for a test to act in the
    // middle of the turn.
    return {out(R::init()), out(R::delta(u"Rep"_s)), u"sleep 400"_s, out(R::delta(u"ort"_s)),
            out(R::result(u"Report"_s))};
}

// The order in which the session went running, went idle and completed replies.
QStringList watchTurns(ProjectChat& chat, QStringList& log)
{
    // The handlers hold the log by reference, so it has to outlive the chat. They read isRunning()
    // when the signal arrives, which is what puts "done:" before "idle" in the expected lists.
    QObject::connect(&chat, &ProjectChat::isRunningChanged, &chat,
                     [&] { log << (chat.isRunning() ? u"run"_s : u"idle"_s); });
    chat.onAssistantComplete = [&](const QString& text) { log << u"done:"_s + text; };
    return log;
}

// One state of the session at the moment of the second send, with the scripts that lead there and
// everything that must follow from it.
struct SendCase {
    const char* name;
    // What the first child plays; run2 is for a second child and stays empty where the first one
    // must take both messages.
    QStringList run1;
    QStringList run2;
    // Holds when the second message is to be sent.
    std::function<bool(ChatHarness&)> sendNow;
    // Whether a turn is in progress when "two" is sent. In this table it equals queued: a message
    // waits locally exactly when a turn is running.
    bool runningAtSend;
    bool queued;
    // Which child reads the second message.
    int childOfSecond;
    QStringList rows;
    QStringList turns;
};

bool rowIs(ChatHarness& h, qsizetype at, const QString& row)
{
    // The size check comes first because this is polled before the row exists.
    const QStringList rows = h.rows();
    return rows.size() > at && rows[at] == row;
}

} // namespace

TEST(ProjectChatCliTurn, SendWaitsForEveryRunningTurnAndGoesToTheChildThatCanTakeIt)
{
    const QStringList answer{kWaitUser, out(R::result(u"answer"_s))};
    const QStringList plainTurns{u"run"_s, u"done:first"_s, u"idle"_s, u"run"_s, u"done:answer"_s, u"idle"_s};
    // The report turn has its own run, done and idle between the user's two turns, so a queued
    // message that jumped ahead of it would change this order.
    const QStringList reportTurns{u"run"_s,  u"done:first"_s, u"idle"_s,        u"run"_s, u"done:Report"_s,
                                  u"idle"_s, u"run"_s,        u"done:answer"_s, u"idle"_s};
    const QStringList plainRows{u"user:one"_s, u"assistant:first"_s, u"user:two"_s, u"assistant:answer"_s};
    const QStringList reportRows{u"user:one"_s, u"assistant:first"_s, u"assistant:Report"_s, u"user:two"_s,
                                 u"assistant:answer"_s};
    const SendCase cases[] = {
        {"idle without child",
         {kWaitUser, out(R::result(u"first"_s))},
         answer,
         [](ChatHarness& h) { return !h.chat->isRunning() && h.fake->exitCode(1).has_value(); },
         false,
         false,
         2,
         plainRows,
         plainTurns},
        {"idle, child listening for its task",
         QStringList{kWaitUser, taskStarted(u"t1"_s), out(R::result(u"first"_s))} + answer,
         {},
         [](ChatHarness& h) { return !h.chat->isRunning() && h.chat->hasRunningBackgroundTask(); },
         false,
         false,
         1,
         plainRows,
         plainTurns},
        {"the user's turn",
         {kWaitUser, out(R::delta(u"fir"_s)), u"sleep 400"_s, out(R::result(u"first"_s))},
         answer,
         [](ChatHarness& h) { return rowIs(h, 1, u"assistant:fir"_s); },
         true,
         true,
         2,
         plainRows,
         plainTurns},
        {"a turn the CLI took to report its finished task",
         QStringList{kWaitUser, taskStarted(u"t1"_s), out(R::result(u"first"_s)), u"sleep 100"_s,
                     taskDone(u"t1"_s)} +
             reportTurn(),
         answer, [](ChatHarness& h) { return rowIs(h, 2, u"assistant:Rep"_s); }, true, true, 2, reportRows,
         reportTurns},
        {"a report turn while another task still runs",
         QStringList{kWaitUser, taskStarted(u"t1"_s), taskStarted(u"t2"_s), out(R::result(u"first"_s)),
                     u"sleep 100"_s, taskDone(u"t1"_s)} +
             reportTurn() + answer,
         {},
         [](ChatHarness& h) { return rowIs(h, 2, u"assistant:Rep"_s); },
         true,
         true,
         1,
         reportRows,
         reportTurns},
    };
    // Each case gets a fresh harness, since run counts and recorded input are numbered from its
    // first child.
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the harness so that it is destroyed after the chat whose handlers write
        // to it.
        QStringList turns;
        ChatHarness h;
        watchTurns(*h.chat, turns);
        h.fake->setScript(1, c.run1);
        if (!c.run2.isEmpty())
            h.fake->setScript(2, c.run2);
        h.chat->send(u"one"_s);
        // The scripted CLI's turn: a child's deadline.
        ASSERT_TRUE(TestWait::until([&] { return c.sendNow(h); }, TestWait::childTimeoutMs))
            << h.rows().join(u" | "_s).toStdString();
        // Confirms the state the case is named for before the second message is sent into it.
        EXPECT_EQ(h.chat->isRunning(), c.runningAtSend);

        h.chat->send(u"two"_s);
        EXPECT_EQ(h.chat->pendingLocalSends().size(), c.queued ? 1 : 0);
        if (c.queued) {
            // The child must have read all that was written to it before its lines are counted;
            // otherwise a message wrongly sent could still be on its way and the count of 1 would
            // prove nothing.
            ASSERT_TRUE(h.fake->inputCaughtUp(h.chat->process(), 1));
            EXPECT_EQ(h.fake->stdinLines(1).size(), 1) << "the message went into a running turn";
        }
        // Waits for the number of entries and not for their content, so a wrong order ends the
        // wait and shows up in the comparison below.
        ASSERT_TRUE(TestWait::until([&] { return turns.size() == c.turns.size(); }))
            << turns.join(u' ').toStdString();
        // Gives a surplus turn time to appear; without the pause an extra "run" just after the
        // last "idle" would go unnoticed.
        TestWait::spin(100);
        EXPECT_EQ(turns, c.turns);
        EXPECT_EQ_SOON(h.rows(), c.rows);
        EXPECT_TRUE(h.chat->pendingLocalSends().isEmpty());
        // Children are numbered from 1, so this count also tells whether a second one was started:
        // 1 means the listening child was used again, 2 means a new one.
        EXPECT_EQ(h.fake->runCount(), c.childOfSecond);
        const QList<QJsonObject> second = h.fake->stdinRecords(c.childOfSecond);
        ASSERT_FALSE(second.isEmpty());
        // The last record is the one to look at, because a child that took both messages has "one"
        // recorded before it.
        EXPECT_EQ(second.last().value(u"message"_s).toObject().value(u"content"_s).toString(), u"two"_s);
        for (const ChatMessage& m : h.chat->messages())
            EXPECT_FALSE(m.streaming);
    }
}

TEST(ProjectChatCliTurn, EscInterruptsATurnTheCliTookByItself)
{
    ChatHarness h;
    // t1 finishes and sets off the report turn, while t2 is left running. The script then stops
    // after "Rep" until an interrupt arrives, and answers it with an error result.
    h.fake->setScript({kWaitUser, out(R::init()), taskStarted(u"t1"_s), taskStarted(u"t2"_s),
                       out(R::result(u"first"_s)), u"sleep 100"_s, taskDone(u"t1"_s), out(R::init()),
                       out(R::delta(u"Rep"_s)), u"wait interrupt"_s,
                       out(R::result(QString(), true, u"error_during_execution"_s))});
    h.chat->send(u"one"_s);
    ASSERT_TRUE(TestWait::until([&] { return rowIs(h, 2, u"assistant:Rep"_s); }));
    ASSERT_TRUE(h.chat->isRunning());
    // The interrupt has to be accepted although no message of the user began this turn.
    EXPECT_TRUE(h.chat->softInterrupt());
    ASSERT_TRUE(h.waitIdle());
    // The text streamed so far stays as a row, and the interruption is added as an activity row
    // after it.
    EXPECT_EQ(h.rows(),
              (QStringList{u"user:one"_s, u"assistant:first"_s, u"assistant:Rep"_s, u"activity:(중단됨)"_s}));
    // The error result is the CLI's answer to the interrupt, so it must not count as a failed run.
    EXPECT_FALSE(h.chat->lastRunHadErrorResult());
}

TEST(ProjectChatCliTurn, TasksOfAnEndedChildNoLongerRun)
{
    struct Case {
        const char* name;
        // Played after the first turn's result, and decides how the child ends: it waits until it
        // is stopped, or exits with 0.
        QStringList script;
        bool stop;
    };
    const Case cases[] = {
        {"stopped by the user", {u"wait never"_s}, true},
        {"the child exits by itself", {u"exit 0"_s}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        // t2 completes within the turn and t1 does not, so when the child ends there is one task
        // of each kind.
        h.fake->setScript(QStringList{kWaitUser, taskStarted(u"t1"_s), taskStarted(u"t2"_s),
                                      taskDone(u"t2"_s), out(R::result(u"first"_s))} +
                          c.script);
        h.chat->send(u"one"_s);
        ASSERT_TRUE(h.waitIdle());
        // Checked for the stopped child alone: the other may already have exited by now, taking
        // its running task with it.
        if (c.stop) {
            ASSERT_TRUE(h.chat->hasRunningBackgroundTask());
            h.chat->stop();
            EXPECT_FALSE(h.chat->hasRunningBackgroundTask()) << "at once, not when the child is reaped";
        }
        // process() turning null marks the end of the child, and the task list must outlast it.
        ASSERT_TRUE(TestWait::until([&] { return !h.chat->process(); }));
        ASSERT_EQ(h.chat->backgroundTasks().size(), 2);
        // The task still running when its child ended becomes failed, while the one that had
        // completed keeps its status.
        EXPECT_EQ(h.chat->backgroundTasks()[0].status, BackgroundTask::Status::failed);
        EXPECT_EQ(h.chat->backgroundTasks()[1].status, BackgroundTask::Status::completed);
        EXPECT_FALSE(h.chat->hasRunningBackgroundTask());
        EXPECT_FALSE(h.chat->isRunning());
    }
}
