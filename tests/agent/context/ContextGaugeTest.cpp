/*
 * Checks the steps that turn raw token figures into the context gauge. A live reading carries
 * tokens and perhaps a model and a window, and can be recovered from the end of a transcript.
 * ContextGauge::make combines it with the start-up baseline, which supplies a window and a
 * compaction point when the two agree, or stands in as the figure when there is no live reading.
 * The gauge then yields a level from its fill, and ContextFormat turns token counts into short
 * text.
 */
#include <agent/context/ContextFormat.h>
#include <agent/context/ContextGauge.h>
#include <agent/context/ContextLive.h>

#include "agent/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

ContextBaseline baseline(std::optional<QString> model, qint64 window, std::optional<qint64> buffer)
{
    ContextBaseline b;
    b.modelRaw = std::move(model);
    b.used = 20000;
    b.window = window;
    b.autocompactBuffer = buffer;
    return b;
}

// The last field marks a reading as restored from a transcript; readings built here count as live
// until a test sets it.
ContextLive liveReading(qint64 tokens, std::optional<QString> model,
                        std::optional<qint64> window = std::nullopt)
{
    return ContextLive{tokens, std::move(model), window, false};
}

} // namespace

TEST(ContextLive, StripSuffix)
{
    EXPECT_EQ(ContextLive::stripSuffix(QStringLiteral("claude-opus-4-1[1m]")),
              QStringLiteral("claude-opus-4-1"));
    EXPECT_EQ(ContextLive::stripSuffix(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(ContextLive::stripSuffix(QString()), QString());
    // The result is the first non-empty piece between opening brackets, not simply what stands
    // before the first one. "[1m]" therefore keeps "1m]", and "[[a[b" gives "a".
    EXPECT_EQ(ContextLive::stripSuffix(QStringLiteral("[1m]")), QStringLiteral("1m]"));
    EXPECT_EQ(ContextLive::stripSuffix(QStringLiteral("[[a[b")), QStringLiteral("a"));
}

TEST(ContextLive, WindowForAModel)
{
    // Names are compared without their bracket suffix. If no name matches, a map with a single
    // entry still supplies its window, even for "other"; with two entries the choice would be
    // ambiguous, so the result is empty.
    const QMap<QString, qint64> two{{QStringLiteral("claude-x"), 200000},
                                    {QStringLiteral("claude-y"), 100000}};
    const QMap<QString, qint64> one{{QStringLiteral("claude-z[1m]"), 1000000}};
    EXPECT_EQ(ContextLive::windowFor(QStringLiteral("claude-x[1m]"), two), 200000);
    EXPECT_EQ(ContextLive::windowFor(QStringLiteral("claude-y"), two), 100000);
    EXPECT_EQ(ContextLive::windowFor(std::nullopt, one), 1000000);
    EXPECT_EQ(ContextLive::windowFor(std::nullopt, two), std::nullopt);
    EXPECT_EQ(ContextLive::windowFor(QStringLiteral("other"), two), std::nullopt);
    EXPECT_EQ(ContextLive::windowFor(QStringLiteral("other"), one), 1000000);
    EXPECT_EQ(ContextLive::windowFor(QStringLiteral("claude-z"), {}), std::nullopt);
}

TEST(ContextLive, RestoredFromTheEndOfATranscript)
{
    const QByteArray early =
        R"({"type":"assistant","message":{"model":"m1","usage":{"input_tokens":10,"output_tokens":5}}})";
    const QByteArray boundary = R"({"type":"system","subtype":"compact_boundary"})";
    // The tokens of a message are the sum of its four usage fields: 100 + 20 + 3 + 7 = 130.
    const QByteArray main =
        R"({"type":"assistant","message":{"model":"m2","usage":{"input_tokens":100,)"
        R"("cache_read_input_tokens":20,"cache_creation_input_tokens":3,"output_tokens":7}}})";
    // Usage of a sidechain belongs to another conversation, so the search skips this line and goes
    // on to the one before it.
    const QByteArray side =
        R"({"type":"assistant","isSidechain":true,"message":{"usage":{"input_tokens":999}}})";
    const QByteArray zero = R"({"type":"assistant","message":{"usage":{"output_tokens":0}}})";
    // Valid JSON, but the space after the colon keeps it from being recognised as an assistant
    // line.
    const QByteArray spaced = R"({"type": "assistant","message":{"usage":{"input_tokens":5}}})";
    const QByteArray user = R"({"type":"user","message":{"content":"hi"}})";

    // The search runs back from the end and stops at a compaction boundary, because figures from
    // before it no longer describe the context.
    EXPECT_EQ(ContextLive::restored({early, boundary}), std::nullopt);
    EXPECT_EQ(ContextLive::restored({early, boundary, main, user}),
              (ContextLive{130, QStringLiteral("m2"), std::nullopt, true}));
    EXPECT_EQ(ContextLive::restored({main, side}),
              (ContextLive{130, QStringLiteral("m2"), std::nullopt, true}));
    // A message whose usage adds up to 0 is passed over, which leaves 10 + 5 = 15 from the earlier
    // one.
    EXPECT_EQ(ContextLive::restored({early, zero}),
              (ContextLive{15, QStringLiteral("m1"), std::nullopt, true}));
    // The last line contains the text of an assistant entry but does not parse; it is skipped
    // without ending the search, as is the spaced one.
    EXPECT_EQ(ContextLive::restored({early, spaced, "not json \"type\":\"assistant\""})->tokens, 15);
    EXPECT_EQ(ContextLive::restored({}), std::nullopt);
}

TEST(ContextGauge, WindowAndCompactionPointFromTheBaseline)
{
    const auto b = baseline(QStringLiteral("m"), 200000, 45000);
    // "m[1m]" and "m" count as the same model, so the baseline's window applies. Compaction is
    // expected at the window less the buffer: 200000 - 45000 = 155000.
    const auto g = ContextGauge::make(liveReading(1000, QStringLiteral("m[1m]")), b);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->window, 200000);
    EXPECT_EQ(g->compactAt, 155000);
    EXPECT_FALSE(g->isBaseline);

    const auto other = ContextGauge::make(liveReading(1000, QStringLiteral("n")), b);
    EXPECT_EQ(other->window, std::nullopt);
    EXPECT_EQ(other->compactAt, std::nullopt);

    // A live figure without a model takes the baseline's window; one with a model needs the baseline's.
    EXPECT_EQ(ContextGauge::make(liveReading(1, std::nullopt), b)->compactAt, 155000);
    EXPECT_EQ(ContextGauge::make(liveReading(1, QStringLiteral("m")), baseline(std::nullopt, 200000, 45000))
                  ->window,
              std::nullopt);
    // Windows compared, not models: a live window that differs gets no compaction point.
    EXPECT_EQ(ContextGauge::make(liveReading(1, QStringLiteral("m"), 1000000), b)->compactAt, std::nullopt);
    EXPECT_EQ(ContextGauge::make(liveReading(1, QStringLiteral("x"), 200000), b)->compactAt, 155000);

    // With no live reading the gauge shows the baseline's own 20000 tokens and is marked as a
    // baseline.
    const auto onlyBaseline = ContextGauge::make(std::nullopt, b);
    EXPECT_EQ(onlyBaseline, (ContextGauge{20000, 200000, 155000, true, false}));
    EXPECT_EQ(ContextGauge::make(std::nullopt, std::nullopt), std::nullopt);
    ContextLive restored = liveReading(5, std::nullopt);
    restored.isRestored = true;
    EXPECT_TRUE(ContextGauge::make(restored, std::nullopt)->isRestored);
}

TEST(ContextGauge, LevelsAtTheBoundaries)
{
    using L = ContextGauge::Level;
    struct Case {
        ContextGauge gauge;
        L level;
    };
    // The fill is measured against the compaction point if there is one, else against the window.
    // Warning starts at 0.7 and critical at 0.9, both inclusive: 0.7 of 155000 is 108500 and 0.9
    // is 139500, while for a bare window of 200000 they are 140000 and 180000. An unknown or zero
    // window stays normal.
    const Case cases[] = {
        {{108500, 200000, 155000, false, false}, L::warning},
        {{108499, 200000, 155000, false, false}, L::normal},
        {{139500, 200000, 155000, false, false}, L::critical},
        {{139499, 200000, 155000, false, false}, L::warning},
        {{140000, 200000, std::nullopt, false, false}, L::warning},
        {{180000, 200000, std::nullopt, false, false}, L::critical},
        {{999999, std::nullopt, std::nullopt, false, false}, L::normal},
        {{5, 0, std::nullopt, false, false}, L::normal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.gauge.level(), c.level) << c.gauge.used;
}

TEST(ContextFormat, Tokens)
{
    // The unit is chosen before rounding, so 999999 becomes "1000k" and not "1M". Below 100000 one
    // decimal is shown unless the count is an exact multiple of 1000: 12000 gives "12k", but 99950
    // rounds to "100.0k". From 100000 on, thousands have no decimal. A negative count shows a
    // dash.
    const std::pair<qint64, const char*> cases[] = {
        {-1, "—"},        {0, "0"},          {999, "999"},      {1000, "1k"},     {1050, "1.1k"},
        {12345, "12.3k"}, {99950, "100.0k"}, {100000, "100k"},  {123456, "123k"}, {999999, "1000k"},
        {1000000, "1M"},  {1234567, "1.2M"}, {1500000, "1.5M"}, {2000000, "2M"},  {12000, "12k"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(ContextFormat::tokens(n), QString::fromUtf8(text)) << n;
}
