/*
 * Pins down how a StreamObservation counts stream lines that could not be used and how it words
 * them. The tests either fill its counters directly or feed it through noteUnknown, then compare
 * the warning, the summary line and the detail text built from those numbers. Two static helpers,
 * name and rawPreview, are checked by table, because they turn raw stream input into short text.
 */
#include "agent/QtPrinters.h"

#include <agent/stream/StreamObservation.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(StreamObservation, UnknownNamesAreCappedAt32)
{
    StreamObservation o;
    for (int i = 0; i < 32; ++i)
        o.noteUnknown(u"kind"_s + QString::number(i));
    // The map already holds 32 names, so a new one goes to the overflow counter, while kind0 is
    // known and still counts up to 2. Dropped lines are 33 counted by name plus 1 overflow, 34 in
    // all.
    o.noteUnknown(u"kind33"_s);
    o.noteUnknown(u"kind0"_s);
    EXPECT_EQ(o.unknownCounts.size(), 32);
    EXPECT_EQ(o.unknownOverflow, 1);
    EXPECT_EQ(o.unknownCounts.value(u"kind0"_s), 2);
    EXPECT_EQ(o.droppedLines(), 34);
}

TEST(StreamObservation, WarningThresholds)
{
    struct Case {
        qint64 total, failures;
        std::optional<QString> warning;
    };
    const auto text = [](int percent) {
        return u"ℹ️ 이 세션 스트림의 "_s + QString::number(percent) +
               u"%를 Vorn가 못 읽고 버렸습니다 — Claude CLI가 바뀌었을 수 있습니다(자세한 내용은 감사 로그)."_s;
    };
    // Too few lines give no warning, even when 19 of 19 fail. At 20 lines, 4 failures (20%) stay
    // quiet and 5 (25%) warn. The percentage is rounded: 27 of 40 is 67.5, shown as 68.
    const Case cases[] = {
        {19, 19, std::nullopt}, {20, 4, std::nullopt}, {20, 5, text(25)},
        {40, 27, text(68)},     {0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        StreamObservation o;
        o.totalLines = c.total;
        o.decodeFailures = c.failures;
        EXPECT_EQ(o.warningLine(), c.warning) << c.total << "/" << c.failures;
    }
}

TEST(StreamObservation, SummaryAndDetailTexts)
{
    const QString header = u"Vorn가 못 읽고 버린 스트림 줄 — 자세한 내용은 감사 로그(audit.log)"_s;
    StreamObservation fresh;
    EXPECT_EQ(fresh.summaryLine(), std::nullopt);
    EXPECT_EQ(fresh.detailText(), QString());

    StreamObservation stderrOnly;
    stderrOnly.totalLines = 10;
    stderrOnly.stderrLines = 2;
    EXPECT_EQ(stderrOnly.summaryLine(), u"stderr 2줄"_s);
    EXPECT_EQ(stderrOnly.detailText(), header + u"\nCLI stderr 2줄 — 내용은 감사 로그에"_s);

    StreamObservation mixed;
    mixed.totalLines = 40;
    mixed.decodeFailures = 1;
    mixed.stderrLines = 2;
    mixed.unknownCounts = {{u"a"_s, 1}};
    mixed.unknownOverflow = 1;
    // One decode failure, one named line and one overflow line make 3 of 40, 7.5% rounded to 8.
    // The stderr lines are told apart and not added to the 3.
    EXPECT_EQ(mixed.summaryLine(), u"못 읽은 줄 3/40 (8%) · stderr 2줄"_s);
    EXPECT_EQ(
        mixed.detailText(),
        header + u"\n디코드 실패 1줄\na 1줄\n이름을 못 담은 줄 1(종류 상한 32)\nCLI stderr 2줄 — 내용은 감사 "
                 u"로그에"_s);

    // Larger counts come first and equal counts go by name. The total is still zero here, so the
    // percentage must come out as 0 and not divide by it.
    StreamObservation ordered;
    ordered.unknownCounts = {{u"a"_s, 2}, {u"b"_s, 5}, {u"c"_s, 2}};
    EXPECT_EQ(ordered.detailText(), header + u"\nb 5줄\na 2줄\nc 2줄"_s);
    EXPECT_EQ(ordered.summaryLine(), u"못 읽은 줄 9/0 (0%)"_s);
}

TEST(StreamObservation, NameTable)
{
    // A part longer than 32 characters, or holding a character such as a blank, a slash or Hangul,
    // becomes a question mark. An empty subtype is treated like a missing one, without a trailing
    // slash.
    const std::tuple<QString, std::optional<QString>, QString> cases[] = {
        {u"system"_s, u"task_progress"_s, u"system/task_progress"_s},
        {u"system"_s, QString(), u"system"_s},
        {u"system"_s, std::nullopt, u"system"_s},
        {QString(), std::nullopt, u"?"_s},
        {u"x y"_s, u"done"_s, u"?/done"_s},
        {QString(33, u'a'), std::nullopt, u"?"_s},
        {QString(32, u'a'), u"v1.2-b_c"_s, QString(32, u'a') + u"/v1.2-b_c"_s},
        {u"한글"_s, u"a/b"_s, u"?/?"_s},
    };
    for (const auto& [type, subtype, name] : cases)
        EXPECT_EQ(StreamObservation::name(type, subtype), name);
}

TEST(StreamObservation, RawPreviewTable)
{
    // Line breaks and tabs turn into one blank, with CR LF counted once, and other control
    // characters vanish. The row ending in a Hangul syllable is 200 UTF-16 units long yet is cut:
    // in UTF-8 it takes 199 + 3 = 202 bytes, and the syllable is dropped whole.
    const std::pair<QString, QString> cases[] = {
        {QString(300, u'x'), QString(200, u'x') + u"…"_s},
        {QString(200, u'x'), QString(200, u'x')},
        {u"a\nb"_s, u"a b"_s},
        {u"a\r\nb"_s, u"a b"_s},
        {u"a\tb\u2028c\u0085d"_s, u"a b c d"_s},
        {u"a\u0001b\u007Fc"_s, u"abc"_s},
        {u"\n  {\"type\":1}  \r\n"_s, u"{\"type\":1}"_s},
        {QString(199, u'x') + u"한"_s, QString(199, u'x') + u"…"_s},
    };
    for (const auto& [raw, preview] : cases)
        EXPECT_EQ(StreamObservation::rawPreview(raw), preview);
}
