/*
 * Checks small value types of a session on their own, without a chat or a child process: the
 * bounded activity log and status names of a background task, the one-line summary of a question
 * request, equality of chat messages, and removal of duplicates from a string list. The tests
 * share no state and can run in any order.
 */
#include "agent/QtPrinters.h"

#include <agent/session/BackgroundTask.h>
#include <agent/session/ChatMessage.h>
#include <agent/session/QuestionRequest.h>
#include <agent/text/OrderedUnique.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(BackgroundTask, RepeatedActivityLineIsLoggedOnce)
{
    BackgroundTask task;
    task.appendActivity(u"Read a.c"_s);
    task.appendActivity(u"Read a.c"_s);
    task.appendActivity(u"Bash ls"_s);
    task.appendActivity(u"Read a.c"_s);
    // Just a repeat of the newest line is dropped: the last "Read a.c" is kept because "Bash ls"
    // came between.
    EXPECT_EQ(task.activityLog, (QStringList{u"Read a.c"_s, u"Bash ls"_s, u"Read a.c"_s}));
    EXPECT_EQ(task.activityOverflow, 0);
}

TEST(BackgroundTask, ActivityLogKeepsNewest200AndCountsDropped)
{
    // Lines appended and lines expected to be dropped. With 201 appended, "0" falls out, the log
    // runs from "1" to "200" and the overflow is 1.
    const std::pair<int, int> cases[] = {{200, 0}, {201, 1}, {250, 50}};
    for (const auto& [appended, overflow] : cases) {
        BackgroundTask task;
        for (int i = 0; i < appended; ++i)
            task.appendActivity(QString::number(i));
        EXPECT_EQ(task.activityLog.size(), 200) << appended;
        EXPECT_EQ(task.activityOverflow, overflow) << appended;
        EXPECT_EQ(task.activityLog.constFirst(), QString::number(appended - 200));
        EXPECT_EQ(task.activityLog.constLast(), QString::number(appended - 1));
    }
}

TEST(BackgroundTask, StatusRawValues)
{
    using S = BackgroundTask::Status;
    for (const auto& [status, raw] :
         {std::pair{S::running, u"running"_s}, {S::completed, u"completed"_s}, {S::failed, u"failed"_s}}) {
        EXPECT_EQ(BackgroundTask::statusRawValue(status), raw);
        EXPECT_EQ(BackgroundTask::statusFromRawValue(raw), status);
    }
    // Matching is case-sensitive, and an unknown name gives no status instead of a default one.
    EXPECT_EQ(BackgroundTask::statusFromRawValue(u"Running"_s), std::nullopt);
}

TEST(QuestionRequest, SummaryTakesHeaderElseQuestion)
{
    QuestionRequest request;
    EXPECT_EQ(request.summary(), QString());
    // The first question has a header, which stands for it; the second has an empty one, so its
    // question text is used.
    request.questions = {{0, u"Which colour?"_s, u"Colour"_s, {}, false},
                         {1, u"Which size?"_s, QString(), {}, true}};
    EXPECT_EQ(request.summary(), u"Colour \u00B7 Which size?"_s);
}

TEST(ChatMessage, EqualityIsFieldByFieldNotById)
{
    // The copy shares the id, so each inequality below comes from the one field that was changed.
    ChatMessage a{QUuid::createUuid(), ChatMessage::Role::assistant, u"hi"_s, true, false, {}, {}};
    ChatMessage b = a;
    EXPECT_EQ(a, b);
    b.text = u"hi there"_s;
    EXPECT_NE(a, b);
    b = a;
    b.tools.append(
        ToolActivity{u"t1"_s, u"Bash"_s, u"Bash · ls"_s, {}, ToolActivity::Outcome::running, {}, {}});
    EXPECT_NE(a, b);
}

TEST(OrderedUnique, KeepsFirstOccurrences)
{
    EXPECT_EQ(orderedUnique({u"b"_s, u"a"_s, u"b"_s}), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(orderedUnique({u"x"_s, u"x"_s, u"y"_s, u"x"_s, u"z"_s, u"y"_s}),
              (QStringList{u"x"_s, u"y"_s, u"z"_s}));
    EXPECT_EQ(orderedUnique({}), QStringList());
}
