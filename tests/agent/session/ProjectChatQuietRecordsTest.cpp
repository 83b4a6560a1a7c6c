// Records the real CLI prints in normal operation that a session does not show: they are known, so they
// never count as dropped lines, never raise an operator note, and never set off the stream warning.

#include "agent/ChatHarness.h"
#include "agent/StreamRecords.h"

#include <agent/stream/StreamLine.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

// Quiet records are checked at two levels. The parameterised test decodes one raw line at a time
// and compares the resulting kind, so a record that falls back to unknown is caught by name. The
// session tests then mix such records into an ordinary reply and check that the observation
// counters, the operator notes and the visible rows look as if they had never arrived.
struct KindCase {
    const char* name;
    const char* line;
    StreamLine::Kind kind;
};

// Has no set-up of its own; it exists to bind the table of cases to the test body.
class QuietRecordKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(QuietRecordKind, DecodesToItsOwnKind)
{
    const auto decoded = StreamLine::decode(QString::fromUtf8(GetParam().line));
    // Decoding yields an optional, so this must stop the test before the kind is read. An
    // unfamiliar subtype still has to decode to a value.
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->kind(), GetParam().kind);
}

// The two hook records share one kind, while the last row is the counterpart to the rest: a
// subtype nobody lists must come out as unknown, which shows that the others are matched by name.
// The case name becomes part of the test name, so it has to be unique and limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    RealShapes, QuietRecordKind,
    ::testing::Values(
        KindCase{
            "thinking_tokens",
            R"({"type":"system","subtype":"thinking_tokens","estimated_tokens":4,"estimated_tokens_delta":4,"session_id":"s","uuid":"u"})",
            StreamLine::Kind::systemThinkingTokens},
        KindCase{
            "background_tasks_changed",
            R"({"type":"system","subtype":"background_tasks_changed","tasks":[{"task_id":"a1","task_type":"local_agent","description":"Survey","start_time":1}],"session_id":"s"})",
            StreamLine::Kind::systemBackgroundTasks},
        // As the CLI prints them around a SessionStart hook of the user's or the project's settings.
        KindCase{
            "hook_started",
            R"({"type":"system","subtype":"hook_started","hook_id":"6245de6e-4a95-44d3-8c00-99d1bc7a9a6b","hook_name":"SessionStart:startup","hook_event":"SessionStart","uuid":"9cf1aaa3-546f-4d6a-9685-d5d09c1b4078","session_id":"s","written_at":"2026-12-13T16:02:54.210Z"})",
            StreamLine::Kind::systemHook},
        KindCase{
            "hook_response",
            R"({"type":"system","subtype":"hook_response","hook_id":"6245de6e-4a95-44d3-8c00-99d1bc7a9a6b","hook_name":"SessionStart:startup","hook_event":"SessionStart","output":"","stdout":"","stderr":"","exit_code":0,"outcome":"success","uuid":"db265cce-5dd3-4c2d-8036-e6e9b220666d","session_id":"s","written_at":"2026-12-13T16:02:54.290Z"})",
            StreamLine::Kind::systemHook},
        KindCase{"control_cancel_request", R"({"type":"control_cancel_request","request_id":"r-1"})",
                 StreamLine::Kind::controlCancelRequest},
        // As the CLI prints it when a deny rule refuses a shell command's redirection.
        KindCase{
            "permission_denied",
            R"({"decision_reason_type":"subcommandResults","message":"Permission to use Bash with command printf x > CLAUDE.md has been denied.","session_id":"s","subtype":"permission_denied","tool_name":"Bash","tool_use_id":"toolu_1","type":"system","uuid":"f39c3e61-fa04-42f6-9e13-b9d04c00da81","written_at":"2026-12-14T07:34:22.443Z"})",
            StreamLine::Kind::systemPermissionDenied},
        // Sent about every 30 s while a background job runs.
        KindCase{"keep_alive", R"({"type":"keep_alive"})", StreamLine::Kind::keepAlive},
        KindCase{"other_system_subtype", R"({"type":"system","subtype":"brand_new"})",
                 StreamLine::Kind::unknown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectChatQuietRecords, ThinkingEstimatesAmongAReplyAreNeitherDroppedNorNoted)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    const QString estimate =
        uR"({"type":"system","subtype":"thinking_tokens","estimated_tokens":4,"estimated_tokens_delta":4})"_s;
    // Alternating the two puts an estimate after every thinking record, so a long run of them
    // lands in the middle of one reply. A single estimate treated as unknown would already fail
    // the checks below.
    for (int i = 0; i < 30; ++i) {
        h.chat->dispatch().handleLine(R::thinking());
        h.chat->dispatch().handleLine(estimate);
    }
    h.chat->dispatch().handleLine(uR"({"type":"system","subtype":"background_tasks_changed","tasks":[]})"_s);
    h.chat->dispatch().handleLine(uR"({"type":"keep_alive"})"_s);
    // The delta and the result carry the same text, and the rows below expect it once: the result
    // must not add a second assistant row.
    h.chat->dispatch().handleLine(R::delta(u"Decided."_s));
    h.chat->dispatch().handleLine(R::result(u"Decided."_s));
    // Rows and notes are read only after the session has gone idle, when the turn is fully closed.
    ASSERT_TRUE(h.waitIdle());

    EXPECT_TRUE(h.chat->streamObservation().unknownCounts.isEmpty());
    EXPECT_EQ(h.chat->streamObservation().droppedLines(), 0);
    EXPECT_TRUE(h.notes.isEmpty()) << h.notes.join(u'\n').toStdString();
    // Compares the whole list, so an extra row from thinking, estimates, tasks or keep-alives
    // would fail too.
    EXPECT_EQ(h.rows(), (QStringList{u"user:go"_s, u"assistant:Decided."_s}));
}

// Sends a start and response pair for each outcome within one turn and expects no trace of them in
// counters, notes or rows.
TEST(ProjectChatQuietRecords, HookRecordsOfEveryTurnAreNeitherDroppedNorNoted)
{
    // A user whose own settings hold hooks gets these on every turn; a failed hook's output included.
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    // Only the outcome text differs between the passes, so a failed hook must stay as quiet as a
    // successful one.
    for (const QString& outcome : {u"success"_s, u"error"_s}) {
        h.chat->dispatch().handleLine(
            uR"({"type":"system","subtype":"hook_started","hook_id":"h1","hook_name":"Stop","hook_event":"Stop"})"_s);
        // The raw pieces stop just after the opening quote of the outcome value; the loop variable
        // fills it in and the final piece closes the string and the object.
        h.chat->dispatch().handleLine(
            uR"({"type":"system","subtype":"hook_response","hook_id":"h1","hook_name":"Stop",)"_s
            uR"("hook_event":"Stop","output":"","stdout":"","stderr":"no such file",)"_s
            uR"("exit_code":1,"outcome":")"_s +
            outcome + u"\"}"_s);
    }
    h.chat->dispatch().handleLine(R::delta(u"Done."_s));
    h.chat->dispatch().handleLine(R::result(u"Done."_s));
    ASSERT_TRUE(h.waitIdle());

    // On failure the observation's detail text is printed, which helps to find the record that was
    // not recognised.
    EXPECT_TRUE(h.chat->streamObservation().unknownCounts.isEmpty())
        << h.chat->streamObservation().detailText().toStdString();
    EXPECT_EQ(h.chat->streamObservation().droppedLines(), 0);
    // No summary line means that the stream warning has nothing to report.
    EXPECT_FALSE(h.chat->streamObservation().summaryLine());
    EXPECT_TRUE(h.notes.isEmpty()) << h.notes.join(u'\n').toStdString();
    EXPECT_EQ(h.rows(), (QStringList{u"user:go"_s, u"assistant:Done."_s}));
}

} // namespace
