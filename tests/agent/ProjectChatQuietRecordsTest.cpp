// Records the real CLI prints in normal operation that a session does not show: they are known, so they
// never count as dropped lines, never raise an operator note, and never set off the stream warning.

#include "ChatHarness.h"
#include "StreamRecords.h"

#include <agent/StreamLine.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

// One raw line and the kind it must decode to. `name` becomes the suffix of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct KindCase {
    const char* name;
    const char* line;
    StreamLine::Kind kind;
};

class QuietRecordKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(QuietRecordKind, DecodesToItsOwnKind)
{
    const auto decoded = StreamLine::decode(QString::fromUtf8(GetParam().line));
    // Even the unknown subtype must decode to a value; an empty result would mean the line was not
    // understood as a record at all. The assertion also guards the dereference below.
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->kind(), GetParam().kind);
}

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
        KindCase{"control_cancel_request", R"({"type":"control_cancel_request","request_id":"r-1"})",
                 StreamLine::Kind::controlCancelRequest},
        KindCase{"other_system_subtype", R"({"type":"system","subtype":"brand_new"})",
                 StreamLine::Kind::unknown}),
    [](const auto& info) { return std::string(info.param.name); });

// The records go straight to `handleLine` while the child stays silent, so the counts checked at
// the end come from these lines alone.
TEST(ProjectChatQuietRecords, ThinkingEstimatesAmongAReplyAreNeitherDroppedNorNoted)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    const QString estimate =
        uR"({"type":"system","subtype":"thinking_tokens","estimated_tokens":4,"estimated_tokens_delta":4})"_s;
    // Thirty rounds put sixty records without visible text ahead of the reply, enough to show that
    // they do not add up to a warning.
    for (int i = 0; i < 30; ++i) {
        h.chat->handleLine(R::thinking());
        h.chat->handleLine(estimate);
    }
    h.chat->handleLine(uR"({"type":"system","subtype":"background_tasks_changed","tasks":[]})"_s);
    h.chat->handleLine(R::delta(u"Decided."_s));
    // The result record ends the turn; without it `waitIdle` would time out, because the child
    // never finishes by itself.
    h.chat->handleLine(R::result(u"Decided."_s));
    ASSERT_TRUE(h.waitIdle());

    EXPECT_TRUE(h.chat->streamObservation().unknownCounts.isEmpty());
    EXPECT_EQ(h.chat->streamObservation().droppedLines(), 0);
    EXPECT_TRUE(h.notes.isEmpty()) << h.notes.join(u'\n').toStdString();
    // The reply's delta and its result carry the same text, yet it must appear as one row, and the
    // thinking must leave none.
    EXPECT_EQ(h.rows(), (QStringList{u"user:go"_s, u"assistant:Decided."_s}));
}

} // namespace
