// Rebuilding a conversation from transcripts written the way the CLI writes them.

#include <agent/transcripts/ClaudeSessionHistory.h>
#include <core/process/Clock.h>

#include "agent/QtPrinters.h"
#include "agent/TranscriptWriter.h"
#include "support/TempHome.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Role = ChatMessage::Role;

namespace {

// A fixed moment in UTC, so expected times can be written as offsets and do not depend on the
// machine's time zone.
const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// Reduces the rows to their kinds, so a single comparison checks both their number and their
// order.
QList<Role> roles(const QList<ChatMessage>& rows)
{
    QList<Role> out;
    for (const auto& r : rows)
        out << r.role;
    return out;
}

// Rows without text, such as tool rows, stay in the result as empty strings, so positions match
// those of the rows.
QStringList texts(const QList<ChatMessage>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.text;
    return out;
}

// The order of the members matters: root is built from home and the writer from root, and members
// are initialised in the order they are declared. They are destroyed in reverse, so the temporary
// home outlives the writer.
struct LoadingTest : ::testing::Test {
    TempHome home;
    QString root = home.path() + u"/.claude/projects"_s;
    TranscriptWriter t{root, u"/src/my app"_s, u"s1"_s};
};

} // namespace

TEST_F(LoadingTest, TextAndToolRowsWithResults)
{
    // The two texts of the first reply are joined by a line feed into one row. The second reply
    // holds only a tool call, so no text row separates the two calls and both land in one tools
    // row. The meta and compact_boundary records leave no row, which gives four rows in all.
    t.snapshot()
        .user(u"What do the notes say?"_s, t0)
        .meta(u"Base directory for this skill: /x"_s)
        .assistant({TranscriptWriter::text(u"First."_s), TranscriptWriter::text(u"Second."_s),
                    TranscriptWriter::toolUse(u"toolu_1"_s, u"Read"_s,
                                              {{u"file_path"_s, u"/src/my app/notes.txt"_s}})},
                   t0.addSecs(1))
        .toolResult(u"toolu_1"_s, u"1\thello notes\n"_s, false, t0.addSecs(3))
        .assistant({TranscriptWriter::toolUse(u"toolu_2"_s, u"Bash"_s, {{u"command"_s, u"make"_s}})},
                   t0.addSecs(4))
        .toolResult(u"toolu_2"_s,
                    QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"error: one"_s}},
                               QJsonObject{{u"type"_s, u"image"_s}},
                               QJsonObject{{u"type"_s, u"other"_s}, {u"text"_s, u"two"_s}}},
                    true, t0.addSecs(9))
        .raw(R"({"type":"system","subtype":"compact_boundary","content":"x"})")
        .assistant({TranscriptWriter::text(u"  The notes say hello.  "_s)}, t0.addSecs(10));

    const auto rows = ClaudeSessionHistory::loadMessages(t.path(), 80, true);
    ASSERT_EQ(roles(rows), (QList<Role>{Role::user, Role::assistant, Role::tools, Role::assistant}));
    EXPECT_EQ(texts(rows), (QStringList{u"What do the notes say?"_s, u"First.\nSecond."_s, QString(),
                                        u"The notes say hello."_s}));
    // Results are matched to calls by id: the first call starts with its assistant record at
    // second 1 and finishes with its result at second 3.
    const auto& tools = rows[2].tools;
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0].id, u"toolu_1"_s);
    EXPECT_EQ(tools[0].name, u"Read"_s);
    EXPECT_TRUE(tools[0].summary.contains(u"notes.txt"_s)) << tools[0].summary.toStdString();
    EXPECT_EQ(tools[0].outcome, ToolActivity::Outcome::ok);
    // The line feed at the end is trimmed, but the tab inside the output stays.
    EXPECT_EQ(tools[0].output, u"1\thello notes"_s);
    EXPECT_EQ(tools[0].startedAt, t0.addSecs(1));
    EXPECT_EQ(tools[0].finishedAt, t0.addSecs(3));
    EXPECT_EQ(tools[1].outcome, ToolActivity::Outcome::failed);
    // Blocks that carry a text field are joined by a line feed whatever their type, and the image,
    // which has none, is passed over.
    EXPECT_EQ(tools[1].output, u"error: one\ntwo"_s);
    EXPECT_EQ(tools[1].finishedAt, t0.addSecs(9));
    // Rows rebuilt from a file are finished: none is still streaming or marked as an error, and
    // each has an id.
    for (const auto& r : rows)
        EXPECT_FALSE(r.streaming || r.isError || r.id.isNull());
}

TEST_F(LoadingTest, RecordsWithoutTimesStartAtLoadingAndShowNoFinish)
{
    // The clock stands five days after t0, so a start time taken from it cannot be confused with a
    // time from the records.
    ManualClock clock(t0.addDays(5));
    Clock::setInstance(&clock);
    // The last result names an id that no call used. It must be dropped without adding a tool or
    // changing one of the two calls.
    t.user(u"go"_s)
        .assistant({TranscriptWriter::toolUse(u"a"_s, u"Bash"_s, {{u"command"_s, u"ls"_s}}),
                    TranscriptWriter::toolUse(u"b"_s, u"Bash"_s, {{u"command"_s, u"pwd"_s}})})
        .toolResult(u"a"_s, u"done"_s)
        .toolResult(u"unknown-id"_s, u"ignored"_s);
    const auto rows = ClaudeSessionHistory::loadMessages(t.path(), 80, true);
    // The clock is a local object, so it is taken out before the first assertion that can leave
    // the test. Otherwise later code would use a pointer to a destroyed clock.
    Clock::setInstance(nullptr);
    // A call whose result never came: the turn was cut, and says so after its tools.
    ASSERT_EQ(roles(rows), (QList<Role>{Role::user, Role::tools, Role::activity}));
    const auto& tools = rows[1].tools;
    ASSERT_EQ(tools.size(), 2);
    // The start falls back to the time of loading, but the finish stays empty. A made-up finish
    // would show a duration that nobody measured.
    EXPECT_EQ(tools[0].startedAt, t0.addDays(5));
    EXPECT_EQ(tools[0].outcome, ToolActivity::Outcome::ok);
    EXPECT_EQ(tools[0].finishedAt, std::nullopt);
    EXPECT_EQ(tools[1].outcome, ToolActivity::Outcome::running) << "a call without a result stays running";
}

TEST_F(LoadingTest, WithoutToolsOnlyTextRows)
{
    t.user(u"q"_s, t0)
        .assistant({TranscriptWriter::text(u"a"_s), TranscriptWriter::toolUse(u"x"_s, u"Read"_s, {})}, t0)
        .toolResult(u"x"_s, u"out"_s, false, t0)
        .assistant({TranscriptWriter::text(u"b"_s)}, t0);
    // Passing false leaves out the tool rows altogether. The replies before and after the call
    // remain two rows and are not merged.
    const auto rows = ClaudeSessionHistory::loadMessages(t.path(), 40, false);
    EXPECT_EQ(roles(rows), (QList<Role>{Role::user, Role::assistant, Role::assistant}));
}

// A background task that ends hands the agent a notice the CLI records as a user turn (newer CLIs name its
// origin, older ones only wrap it in its tag): the resumed conversation tells it as the notice it is, not as
// something the user typed, and it never titles the session. A user who writes the tag is still the user.
TEST_F(LoadingTest, ATaskNotificationIsToldAsWhatItIsNotAsTheUsersWords)
{
    // The notice carries ids, a file path and a sentence for the agent, but just the text inside
    // the summary tag is expected in the conversation.
    const QString notice =
        u"<task-notification>\n<task-id>bx1y2z</task-id>\n<tool-use-id>b1</tool-use-id>\n"
        u"<output-file>/tmp/tasks/bx1y2z.output</output-file>\n<status>completed</status>\n"
        u"<summary>Background command \"npm test\" completed (exit code 0)</summary>\n"
        u"</task-notification>\nRead the output file to retrieve the result: "
        u"/tmp/tasks/bx1y2z.output"_s;
    // Built by hand so that the origin can be chosen. An undefined value leaves the key out, as in
    // the older records, which is not the same as writing it as null.
    const auto userRecord = [](const QString& text, const QJsonValue& origin) {
        QJsonObject record{{u"type"_s, u"user"_s},
                           {u"message"_s, QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, text}}}};
        if (!origin.isUndefined())
            record.insert(u"origin"_s, origin);
        return QJsonDocument(record).toJson(QJsonDocument::Compact);
    };
    const QJsonObject fromTask{{u"kind"_s, u"task-notification"_s}, {u"producer"_s, u"session-task"_s}};
    // A notice stands before the first typed words on purpose: if it counted as user text,
    // firstUserMessage would return it.
    t.raw(userRecord(notice, fromTask))
        .user(u"npm test를 백그라운드로 돌려줘"_s, t0)
        .assistant({TranscriptWriter::text(u"돌리는 중입니다."_s)}, t0)
        .raw(userRecord(notice, fromTask))
        .raw(userRecord(u"<task-notification>\n<task-id>b2</task-id>\n<status>failed</status>\n"
                        u"</task-notification>"_s,
                        QJsonValue::Undefined))
        .raw(userRecord(u"<task-notification> 이 태그가 뭐야?"_s, QJsonObject{{u"kind"_s, u"human"_s}}))
        .assistant({TranscriptWriter::text(u"테스트가 통과했습니다."_s)}, t0);

    const auto rows = ClaudeSessionHistory::loadMessages(t.path(), 80, true);
    EXPECT_EQ(roles(rows), (QList<Role>{Role::activity, Role::user, Role::assistant, Role::activity,
                                        Role::activity, Role::user, Role::assistant}));
    EXPECT_EQ(
        texts(rows).at(0),
        u"ℹ️ 백그라운드 작업 알림 — Background command \"npm test\" completed (exit code 0)"_s);
    // This notice has no origin and no summary. It is recognised by its tag, and its status
    // "failed" supplies the wording instead.
    EXPECT_EQ(texts(rows).at(4), u"ℹ️ 백그라운드 작업 알림 — 실패"_s);
    // The text opens with the same tag, but its origin says human, so it stays a user row with its
    // words unchanged.
    EXPECT_EQ(texts(rows).at(5), u"<task-notification> 이 태그가 뭐야?"_s);
    for (const ChatMessage& row : rows)
        EXPECT_FALSE(row.role == Role::user && row.text.contains(u"<task-id>"_s)) << row.text.toStdString();
    EXPECT_EQ(ClaudeSessionHistory::firstUserMessage(t.path()), u"npm test를 백그라운드로 돌려줘"_s);
    // The notices are not turns of the conversation: a cap of one keeps the last reply and what follows
    // the user's row before it.
    EXPECT_EQ(roles(ClaudeSessionHistory::loadMessages(t.path(), 1, true)), (QList<Role>{Role::assistant}));
}

TEST_F(LoadingTest, TrimmingKeepsTheLastTextRowsAndTheToolsBetween)
{
    // The text rows are u1, a1, u2 and a2, and tool rows do not count towards the cap. With a cap
    // of 2 the result starts at u2: the call before it is dropped and the one between u2 and a2 is
    // kept, which gives three rows.
    t.user(u"u1"_s)
        .assistant({TranscriptWriter::text(u"a1"_s)})
        .assistant({TranscriptWriter::toolUse(u"x"_s, u"Read"_s, {})})
        .user(u"u2"_s)
        .assistant({TranscriptWriter::toolUse(u"y"_s, u"Read"_s, {})})
        .assistant({TranscriptWriter::text(u"a2"_s)});
    const auto all = ClaudeSessionHistory::loadMessages(t.path(), 80, true);
    EXPECT_EQ(roles(all), (QList<Role>{Role::user, Role::assistant, Role::tools, Role::user, Role::tools,
                                       Role::assistant}));
    const auto two = ClaudeSessionHistory::loadMessages(t.path(), 2, true);
    EXPECT_EQ(roles(two), (QList<Role>{Role::user, Role::tools, Role::assistant}));
    EXPECT_EQ(texts(two).first(), u"u2"_s);
    EXPECT_EQ(ClaudeSessionHistory::loadMessages(t.path(), 0, true).size(), 1) << "a cap below 1 keeps one";
}

// The CLI writes a reply only as it comes: a turn whose child was ended ends with the prompt, a call whose
// result never came, or a result no reply followed. Such a turn is said to be stopped, as the chat says it of
// a turn the user stopped; a turn that ended in a reply, or a record of no turn, is not.
TEST_F(LoadingTest, ATurnCutBeforeItsReplyEndsSaidToBeStopped)
{
    // Each case writes just the end of a transcript and says whether it should read as stopped. In
    // the last one a title and a meta record follow the reply, and neither may reopen the finished
    // turn.
    const struct {
        const char* name;
        std::function<void(TranscriptWriter&)> last;
        bool cut;
    } cases[] = {
        {"the prompt alone", [](TranscriptWriter& w) { w.user(u"go"_s, t0); }, true},
        {"a call without its result",
         [](TranscriptWriter& w) {
             w.user(u"go"_s, t0).assistant({TranscriptWriter::toolUse(u"c"_s, u"Bash"_s, {})}, t0);
         },
         true},
        {"a result no reply followed",
         [](TranscriptWriter& w) {
             w.user(u"go"_s, t0)
                 .assistant({TranscriptWriter::toolUse(u"c"_s, u"Bash"_s, {})}, t0)
                 .toolResult(u"c"_s, u"ok"_s, false, t0);
         },
         true},
        {"a reply",
         [](TranscriptWriter& w) { w.user(u"go"_s, t0).assistant({TranscriptWriter::text(u"done"_s)}, t0); },
         false},
        {"a reply, then a title and a note of the skill",
         [](TranscriptWriter& w) {
             w.user(u"go"_s, t0)
                 .assistant({TranscriptWriter::text(u"done"_s)}, t0)
                 .aiTitle(u"t"_s)
                 .meta(u"m"_s);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes the file name, with blanks turned into hyphens, under a root of
        // its own. Each case therefore gets a fresh file.
        TranscriptWriter w(home.path() + u"/cut"_s, u"/p"_s, QString::fromLatin1(c.name).replace(u' ', u'-'));
        // An earlier reply is put first, so the verdict has to come from the last turn and not
        // from the mere presence of a reply in the file.
        w.assistant({TranscriptWriter::text(u"earlier"_s)}, t0);
        c.last(w);
        // The verdict must not depend on whether tools are shown. Without them the last row before
        // the note is the prompt, although the records go on with a call or its result.
        for (const bool tools : {true, false}) {
            const auto rows = ClaudeSessionHistory::loadMessages(w.path(), 80, tools);
            ASSERT_FALSE(rows.isEmpty());
            // Both the role and the text are compared, because notices about background tasks are
            // activity rows too.
            EXPECT_EQ(rows.last().role == Role::activity &&
                          rows.last().text == ChatMessage::stoppedTurnText(),
                      c.cut)
                << rows.last().text.toStdString();
        }
    }
}

TEST_F(LoadingTest, LineSeparatorInsideATextDoesNotSplitTheRecord)
{
    // A record ends at a line feed alone. A reader that also split at U+2028 or at a carriage
    // return would break this record in two and lose the question.
    t.user(u"one\u2028two\rthree"_s).assistant({TranscriptWriter::text(u"ok"_s)});
    const auto rows = ClaudeSessionHistory::loadMessages(t.path(), 80, true);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].text, u"one\u2028two\rthree"_s);
}

TEST_F(LoadingTest, OverTheCapTheNewestWholeLinesLoadAfterANote)
{
    // These two records come first, so they lie outside the part that is read once the file has
    // outgrown the cap.
    t.user(u"the oldest question"_s, t0)
        .assistant({TranscriptWriter::toolUse(u"early"_s, u"Read"_s, {})}, t0);
    const QString bulk(8000, u'x');
    // The extra 512 KiB are about 65 records of 8000 characters, so the opening question is well
    // outside the window and not just at its edge.
    for (int i = 0; QFileInfo(t.path()).size() < ClaudeSessionHistory::kMaxReadBytes + 512 * 1024; ++i)
        t.assistant({TranscriptWriter::text(u"step %1 "_s.arg(i) + bulk)}, t0);
    // The call this result answers is no longer in the window. With nothing to attach to, it must
    // not produce a tool row.
    t.toolResult(u"early"_s, u"result of a call that lies before the window"_s, false, t0)
        .user(u"the newest question"_s, t0)
        .assistant({TranscriptWriter::text(u"the newest answer"_s)}, t0);
    ASSERT_GT(QFileInfo(t.path()).size(), ClaudeSessionHistory::kMaxReadBytes);

    const auto rows = ClaudeSessionHistory::loadMessages(t.path(), 80, true);
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows.first().role, Role::activity);
    // The note tells the reader that the conversation does not start here. It stands in front of
    // the rows and is not counted against the cap.
    EXPECT_EQ(rows.first().text, ClaudeSessionHistory::olderHistoryOmittedNote());
    EXPECT_TRUE(rows.first().text.startsWith(u"ℹ️"_s));
    EXPECT_EQ(rows.last().text, u"the newest answer"_s);
    EXPECT_EQ(rows[rows.size() - 2].text, u"the newest question"_s);
    EXPECT_FALSE(texts(rows).contains(u"the oldest question"_s));
    // The 80 text rows are the last 78 steps, the newest question and the newest answer, and the
    // note makes 81.
    EXPECT_EQ(rows.size(), 81) << "the note, then the last 80 text rows";
    // Beyond the note there are text rows alone, which shows that the result without its call left
    // nothing behind.
    for (const auto& r : rows.mid(1))
        EXPECT_TRUE(r.role == Role::user || r.role == Role::assistant);
}

TEST_F(LoadingTest, UnreadableInputGivesNothing)
{
    EXPECT_TRUE(ClaudeSessionHistory::loadMessages(home.path() + u"/missing.jsonl"_s, 80, true).isEmpty());
    // C3 opens a two-byte UTF-8 sequence, but 28 cannot continue it. One such line makes the whole
    // file unreadable, so the good first line is not shown either.
    const QString bad =
        home.writeFile(u"bad.jsonl"_s, "{\"type\":\"user\",\"message\":{\"content\":\"hi\"}}\n\xc3\x28\n");
    EXPECT_TRUE(ClaudeSessionHistory::loadMessages(bad, 80, true).isEmpty());
    const QString empty = home.writeFile(u"empty.jsonl"_s, "");
    EXPECT_TRUE(ClaudeSessionHistory::loadMessages(empty, 80, true).isEmpty());
    // Unlike wrong bytes, lines that are merely not usable records are skipped one by one: plain
    // text, an array, and an object whose type is a number. The good record after them still
    // loads.
    const QString junk =
        home.writeFile(u"junk.jsonl"_s, "not json\n[1]\n{\"type\":3}\n{\"type\":\"user\",\"message\":"
                                        "{\"content\":\"kept\"}}\n");
    // The prompt no reply followed is a cut turn, and said to be one.
    EXPECT_EQ(texts(ClaudeSessionHistory::loadMessages(junk, 80, true)),
              (QStringList{u"kept"_s, ChatMessage::stoppedTurnText()}));
}
