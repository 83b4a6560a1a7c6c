/*
 * Checks the short context line and its bar: the wording, the figures, the colours and the widths
 * they derive from a ContextGauge. Most tests call static functions with a table of cases; a few
 * build the widget to see that set() and the constructor apply the same results. The level worked
 * out by the gauge ties the views together, since the line, the bar and the detail each turn it
 * into a colour of their own. The widgets are not shown, so their parts are checked with
 * isHidden() rather than isVisible().
 */
#include <agent/context/ContextGauge.h>
#include <ui/kit/ViewStyle.h>
#include <ui/session/ContextBar.h>
#include <ui/session/ContextBudgetDetail.h>
#include <ui/session/ContextBudgetLine.h>

#include <QLabel>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ViewStyle::TintRole;

namespace {

// With both flags left out the figure is a live one; isBaseline marks the size of a fresh session
// and isRestored one read from a saved conversation.
ContextGauge gauge(qint64 used, std::optional<qint64> window, std::optional<qint64> compactAt,
                   bool isBaseline = false, bool isRestored = false)
{
    return ContextGauge{used, window, compactAt, isBaseline, isRestored};
}

} // namespace

TEST(ContextBudgetLine, HelpTextNamesTheKindOfFigureTheWindowAndTheRoomLeft)
{
    struct Case {
        std::optional<ContextGauge> gauge;
        QString expected;
    };
    // The room left is the compaction point less the used figure: 155200 - 45200 = 110000 gives
    // 110k, and 167000 - 18000 gives 149k. Without a compaction point that part is dropped, even
    // when the window is known.
    const Case cases[] = {
        {std::nullopt, u"컨텍스트 창 — 눌러서 무엇이 자리를 차지하는지 봅니다"_s},
        {gauge(45200, 200000, 155200),
         u"지금 컨텍스트 45.2k · 창 200k · 자동 압축까지 110k — 눌러서 자세히"_s},
        {gauge(18000, 200000, 167000, true),
         u"새 세션이 입력 전에 싣는 크기 18k · 창 200k · 자동 압축까지 149k — 눌러서 자세히"_s},
        {gauge(98000, 200000, std::nullopt, false, true),
         u"이전 대화 포함 98k(저장된 기록 기준) · 창 200k — 눌러서 자세히"_s},
        // Past the compaction point the room left is 0, never negative.
        {gauge(160000, 200000, 155200), u"지금 컨텍스트 160k · 창 200k · 자동 압축까지 0 — 눌러서 자세히"_s},
        // No window, or one below 1: the window part is left out.
        {gauge(950, std::nullopt, std::nullopt), u"지금 컨텍스트 950 — 눌러서 자세히"_s},
        {gauge(950, 0, std::nullopt), u"지금 컨텍스트 950 — 눌러서 자세히"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContextBudgetLine::helpText(c.gauge), c.expected);
}

TEST(ContextBudgetLine, FigureShowsUsedOverWindowOrUsedAlone)
{
    EXPECT_EQ(ContextBudgetLine::figureText(gauge(45200, 200000, 155200)), u"45.2k / 200k"_s);
    // More than the window is shown as it is, unlike the bar, which stops at its full width.
    EXPECT_EQ(ContextBudgetLine::figureText(gauge(250000, 200000, std::nullopt)), u"250k / 200k"_s);
    EXPECT_EQ(ContextBudgetLine::figureText(gauge(12300, std::nullopt, std::nullopt)), u"12.3k"_s);
    // A negative count is no usable figure and becomes a dash, while the window beside it stays.
    EXPECT_EQ(ContextBudgetLine::figureText(gauge(-5, 200000, std::nullopt)), u"— / 200k"_s);
}

TEST(ContextBudgetLine, PlaceholderWithoutGaugeSaysWhetherItMeasures)
{
    // The second argument says whether a measurement is running. While it is, the symbol stands
    // where the bar will be.
    ContextBudgetLine line(std::nullopt, true);
    EXPECT_EQ(line.textLabel()->text(), u"컨텍스트 확인 중…"_s);
    EXPECT_FALSE(line.symbol()->isHidden());
    EXPECT_TRUE(line.bar()->isHidden());
    line.set(std::nullopt, false);
    EXPECT_EQ(line.textLabel()->text(), u"컨텍스트 —"_s);
    // A gauge swaps the two: the bar appears, the symbol goes and the text becomes the figure.
    line.set(gauge(45200, 200000, 155200), false);
    EXPECT_EQ(line.textLabel()->text(), u"45.2k / 200k"_s);
    EXPECT_TRUE(line.symbol()->isHidden());
    EXPECT_FALSE(line.bar()->isHidden());
}

// The level is judged against the compaction point when known, else the window: warning from 0.7, critical
// from 0.9. Each view has its own colour for normal.
TEST(ContextBudgetLine, ColoursFollowTheLevelThresholds)
{
    struct Case {
        qint64 used;
        std::optional<qint64> window;
        std::optional<qint64> compactAt;
        ContextGauge::Level level;
    };
    // Both limits are inclusive: 70 of 100 is already a warning and 90 is critical. The same holds
    // against the compaction point, where 155500 * 0.7 = 108850 is a warning and one token less is
    // normal.
    const Case cases[] = {
        {69, 100, std::nullopt, ContextGauge::Level::normal},
        {70, 100, std::nullopt, ContextGauge::Level::warning},
        {89, 100, std::nullopt, ContextGauge::Level::warning},
        {90, 100, std::nullopt, ContextGauge::Level::critical},
        {250, 100, std::nullopt, ContextGauge::Level::critical},
        // 140k of a 200k window is 0.7 of the window but 0.9 of a compaction point at 155.5k.
        {140000, 200000, 155500, ContextGauge::Level::critical},
        {108850, 200000, 155500, ContextGauge::Level::warning},
        {108849, 200000, 155500, ContextGauge::Level::normal},
        // No denominator of at least 1.
        {5000, std::nullopt, std::nullopt, ContextGauge::Level::normal},
        {5000, 0, std::nullopt, ContextGauge::Level::normal},
    };
    for (const Case& c : cases) {
        const ContextGauge g = gauge(c.used, c.window, c.compactAt);
        // Fatal, because the colours below are looked up by this level and a wrong one would fail
        // them for the wrong reason.
        ASSERT_EQ(g.level(), c.level) << c.used;
        // Called on the spot so that all three expected colours can be const. Warning and critical
        // use one colour across the views; normal leaves the switch and gets a different one for
        // each.
        const auto [line, fill, detail] = [&]() -> std::tuple<QColor, QColor, QColor> {
            switch (c.level) {
            case ContextGauge::Level::warning:
                return {ViewStyle::tint(TintRole::orange), ViewStyle::tint(TintRole::orange),
                        ViewStyle::tint(TintRole::orange)};
            case ContextGauge::Level::critical:
                return {ViewStyle::tint(TintRole::red), ViewStyle::tint(TintRole::red),
                        ViewStyle::tint(TintRole::red)};
            case ContextGauge::Level::normal:
                break;
            }
            return {ViewStyle::tint(TintRole::secondary), ViewStyle::tint(TintRole::accent),
                    ViewStyle::tint(TintRole::primary)};
        }();
        EXPECT_EQ(ContextBudgetLine::figureColor(g.level()), line) << c.used;
        EXPECT_EQ(ContextBar::fillColor(g.level()), fill) << c.used;
        EXPECT_EQ(ContextBudgetDetail::levelColor(g.level()), detail) << c.used;
    }
    // One pass through a real widget shows that the colour reaches the label's palette, not just
    // the static function.
    ContextBudgetLine shown(gauge(95, 100, std::nullopt), false);
    EXPECT_EQ(shown.textLabel()->palette().color(QPalette::WindowText), ViewStyle::tint(TintRole::red));
}

TEST(ContextBar, FillIsNeverNarrowerThanTheBarHeightNorWiderThanTheBar)
{
    struct Case {
        ContextGauge gauge;
        qreal width;
        int height;
        std::optional<qreal> fill;
    };
    // 150 of 200000 on a bar 44 wide is 0.033, raised to the height of 5, and even 0 used fills
    // one height. 100000 gives 22, and 300000 would give 66 but is cut to 44. An empty result
    // means no fill at all, which differs from a fill of width 0.
    const Case cases[] = {
        {gauge(150, 200000, std::nullopt), 44, 5, 5.0},
        {gauge(100000, 200000, std::nullopt), 44, 5, 22.0},
        {gauge(300000, 200000, std::nullopt), 44, 5, 44.0},
        {gauge(0, 200000, std::nullopt), 300, 10, 10.0},
        // Without a window of at least 1 only the track is drawn.
        {gauge(150, std::nullopt, 100), 44, 5, std::nullopt},
        {gauge(150, 0, 100), 44, 5, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContextBar::fillWidth(c.gauge, c.width, c.height), c.fill) << c.gauge.used;
}

TEST(ContextBar, CompactionMarkStaysInsideTheBar)
{
    // A mark at the full window would start at 44, outside the bar, so it is held 1.5 short of the
    // end. The point of 250000 below would land on 55 and is held at the same place.
    EXPECT_EQ(ContextBar::markerOffset(gauge(10, 200000, 200000), 44), 44 - 1.5);
    EXPECT_EQ(ContextBar::markerOffset(gauge(10, 200000, 250000), 44), 44 - 1.5);
    // Half the window lands at half the bar, 22, with no correction.
    EXPECT_EQ(ContextBar::markerOffset(gauge(10, 200000, 100000), 44), 22.0);
    // The mark needs both the compaction point and the window; either one missing leaves it out.
    EXPECT_EQ(ContextBar::markerOffset(gauge(10, 200000, std::nullopt), 44), std::nullopt);
    EXPECT_EQ(ContextBar::markerOffset(gauge(10, std::nullopt, 100000), 44), std::nullopt);
}

TEST(ContextBar, IsDrawnFourPointsTallerThanItsHeight)
{
    // The height passed in is that of the bar itself, so a layout has to allow 10 + 4 = 14 for the
    // widget.
    ContextBar bar(gauge(1, 2, std::nullopt), 10);
    EXPECT_EQ(bar.height(), 14);
}
