// Task records in the shape the real CLI prints them: they name the subagent's tool call as "tool_use_id"
// and say whether it runs in the background. One subagent must stay one task, and the launch answer of a
// background subagent must not finish it.

#include "agent/ChatHarness.h"
#include "agent/StreamRecords.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

struct LinkCase {
    const char* name;
    bool backgrounded;
    // The tool result that answers the call right after the task started.
    const char* launchAnswer;
    BackgroundTask::Status afterLaunchAnswer;
};

class ProjectChatTaskLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ProjectChatTaskLink, SubagentCallAndItsTaskRecordsAreOneTask)
{
    const LinkCase& c = GetParam();
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    h.chat->dispatch().handleLine(R::assistant({R::toolUse(u"toolu_1"_s, u"Agent"_s,
                                                           QJsonObject{{"description", "Slow survey"},
                                                                       {"subagent_type", "general-purpose"},
                                                                       {"prompt", "Survey."}})}));
    h.chat->dispatch().handleLine(R::taskRecord(u"a77"_s, u"task_started"_s,
                                                QJsonObject{{"tool_use_id", "toolu_1"},
                                                            {"description", "Slow survey"},
                                                            {"subagent_type", "general-purpose"},
                                                            {"is_backgrounded", c.backgrounded}}));
    ASSERT_EQ(h.chat->backgroundTasks().size(), 1);
    EXPECT_EQ(h.chat->backgroundTasks()[0].id, u"a77"_s) << "the task takes the CLI's task id";
    EXPECT_EQ(h.chat->backgroundTasks()[0].toolUseId, u"toolu_1"_s);

    h.chat->dispatch().handleLine(R::toolResult(u"toolu_1"_s, QString::fromUtf8(c.launchAnswer)));
    ASSERT_EQ(h.chat->backgroundTasks().size(), 1);
    EXPECT_EQ(h.chat->backgroundTasks()[0].status, c.afterLaunchAnswer);
    EXPECT_EQ(h.chat->hasRunningBackgroundTask(), c.backgrounded);

    // Later records carry only the task id.
    h.chat->dispatch().handleLine(R::taskRecord(
        u"a77"_s, u"task_updated"_s, QJsonObject{{"patch", QJsonObject{{"status", "completed"}}}}));
    h.chat->dispatch().handleLine(R::taskRecord(
        u"a77"_s, u"task_notification"_s,
        QJsonObject{{"tool_use_id", "toolu_1"}, {"status", "completed"}, {"summary", "Survey done."}}));
    ASSERT_EQ(h.chat->backgroundTasks().size(), 1);
    const BackgroundTask task = h.chat->backgroundTasks()[0];
    EXPECT_EQ(task.status, BackgroundTask::Status::completed);
    EXPECT_EQ(task.description, u"Slow survey"_s);
    EXPECT_FALSE(h.chat->hasRunningBackgroundTask());
    EXPECT_EQ(task.summary, u"Survey done."_s);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProjectChatTaskLink,
                         ::testing::Values(LinkCase{"foreground", false, "Counted three files.",
                                                    BackgroundTask::Status::completed},
                                           LinkCase{"background", true, "Async agent launched successfully.",
                                                    BackgroundTask::Status::running}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectChatTaskLinkRecords, TaskRecordWithOnlyAToolUseIdStartsATaskLinkedToThatCall)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    h.chat->dispatch().handleLine(R::taskRecord(
        u"a9"_s, u"task_started"_s, QJsonObject{{"tool_use_id", "toolu_9"}, {"description", "Bg"}}));
    ASSERT_EQ(h.chat->backgroundTasks().size(), 1);
    EXPECT_EQ(h.chat->backgroundTasks()[0].toolUseId, u"toolu_9"_s);
    // The answer to that call finishes it (it was not launched in the background).
    h.chat->dispatch().handleLine(R::toolResult(u"toolu_9"_s, u"report"_s));
    EXPECT_EQ(h.chat->backgroundTasks()[0].status, BackgroundTask::Status::completed);
}

} // namespace

namespace {

// The task update that says a command was moved may come on either side of the answer to its call, and
// names the task by its task id alone; either way the command runs until the CLI says it ended.
TEST(ProjectChatTaskLinkRecords, ACommandMovedToTheBackgroundRunsOnWhicheverSideOfItsAnswerTheMoveComes)
{
    const QString movedText =
        u"Command did not complete within its 3s timeout and was moved to the background "
        u"(ID: b1). Output is being written to: /tmp/t/tasks/b1.output."_s;
    for (const bool moveFirst : {true, false}) {
        SCOPED_TRACE(moveFirst ? "move, then answer" : "answer, then move");
        ChatHarness h;
        ASSERT_TRUE(h.openTurn());
        h.chat->dispatch().handleLine(R::taskRecord(u"b1"_s, u"task_started"_s,
                                                    QJsonObject{{"tool_use_id", "toolu_7"},
                                                                {"description", "Slow build"},
                                                                {"is_backgrounded", false}}));
        const QString move = R::taskRecord(u"b1"_s, u"task_updated"_s,
                                           QJsonObject{{"patch", QJsonObject{{"is_backgrounded", true}}}});
        const QString answer = R::toolResult(u"toolu_7"_s, movedText);
        h.chat->dispatch().handleLine(moveFirst ? move : answer);
        h.chat->dispatch().handleLine(moveFirst ? answer : move);
        ASSERT_EQ(h.chat->backgroundTasks().size(), 1);
        EXPECT_EQ(h.chat->backgroundTasks()[0].status, BackgroundTask::Status::running);
        EXPECT_TRUE(h.chat->hasRunningBackgroundTask());

        h.chat->dispatch().handleLine(R::taskRecord(
            u"b1"_s, u"task_updated"_s,
            QJsonObject{
                {"patch", QJsonObject{{"status", "completed"}, {"output_file", "/tmp/t/tasks/b1.output"}}}}));
        EXPECT_EQ(h.chat->backgroundTasks()[0].status, BackgroundTask::Status::completed);
        EXPECT_EQ(h.chat->backgroundTasks()[0].outputFile, u"/tmp/t/tasks/b1.output"_s);
        EXPECT_FALSE(h.chat->hasRunningBackgroundTask());
    }
}

} // namespace
