/*
 * Pins the order, labels and Korean wording used for usage-limit windows. The tests build their
 * data with a small helper and hand it to the sorter, the label and percent methods, or the
 * formatter. The formatter calls get the current time and the zone as arguments, so the expected
 * strings hold on a machine with another clock or time zone. The tables list the values on both
 * sides of a change of wording, and most of the risk in an edit lies at those edges.
 */
#include "agent/QtPrinters.h"

#include <agent/limits/RateLimitFormat.h>
#include <agent/limits/RateLimitStatus.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Window = RateLimitStatus::Window;

namespace {

// The calendar strings in the tables are worked out from this noon, so moving it changes rows such
// as "3/6 12:00", one day later.
const QDateTime kNow = QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
const QTimeZone kUtc = QTimeZone::utc();

// Leaves the label override empty, so a label comes from the key unless the test sets an override
// afterwards.
Window window(const QString& key, double utilization = 0.5, std::optional<QDateTime> resetsAt = {})
{
    return {key, utilization, resetsAt, {}, {}};
}

QStringList keys(const QList<Window>& windows)
{
    QStringList result;
    for (const Window& w : windows)
        result.append(w.keyRaw);
    return result;
}

} // namespace

TEST(RateLimitStatus, WindowOrder)
{
    // The keys go in scrambled. The expected order is plain key order: "f" before "s" before "w",
    // then haiku before opus.
    const QList<Window> sorted =
        RateLimitStatus::sorted({window(u"seven_day"_s), window(u"weekly_scoped:opus"_s),
                                 window(u"five_hour"_s), window(u"weekly_scoped:haiku"_s)});
    EXPECT_EQ(keys(sorted), (QStringList{u"five_hour"_s, u"seven_day"_s, u"weekly_scoped:haiku"_s,
                                         u"weekly_scoped:opus"_s}));
    // Code-point order: U+1F600 sorts after U+FF01, though its UTF-16 form starts lower.
    EXPECT_EQ(keys(RateLimitStatus::sorted({window(u"\U0001F600"_s), window(u"\uFF01"_s), window(u"B"_s)})),
              (QStringList{u"B"_s, u"\uFF01"_s, u"\U0001F600"_s}));
}

TEST(RateLimitStatus, LabelsAndPercents)
{
    // An override wins over the key: this five_hour window is labelled as a weekly Opus limit.
    Window opus = window(u"five_hour"_s);
    opus.labelOverride = u"Opus"_s;
    EXPECT_EQ(opus.longLabel(), u"Opus 주간 한도"_s);
    EXPECT_EQ(window(u"five_hour"_s).longLabel(), u"5시간 한도"_s);
    EXPECT_EQ(window(u"seven_day"_s).longLabel(), u"주간(7일) 한도"_s);
    // A key without a wording of its own is shown raw, followed by the word for limit.
    EXPECT_EQ(window(u"weekly_scoped:opus"_s).longLabel(), u"weekly_scoped:opus 한도"_s);

    // The share is multiplied by 100 and rounded half away from zero: 0.004 gives 0, 0.005 gives 1
    // and -0.005 gives -1. Values above 100% stay as they are, a huge one stops at the largest
    // signed 64-bit number, and NaN reads as 0%.
    const std::pair<double, QString> percents[] = {
        {0.5, u"50%"_s},         {0.004, u"0%"_s},   {0.005, u"1%"_s},
        {1.2, u"120%"_s},        {-0.005, u"-1%"_s}, {1e300, u"9223372036854775807%"_s},
        {std::nan(""), u"0%"_s},
    };
    for (const auto& [utilization, text] : percents)
        EXPECT_EQ(window(u"k"_s, utilization).percentText(), text) << utilization;
}

TEST(RateLimitFormat, ResetTable)
{
    // Seconds until the reset. Zero and below count as reset, under a minute is "soon", and
    // minutes round down, so 3599 gives 59. A zero minute part is left out (3600), and from 86400
    // on a date appears. Thirty days and 65 seconds after 5 March is 4 April 12:01, with the
    // seconds dropped.
    const std::pair<qint64, std::optional<QString>> cases[] = {
        {-10, u"초기화됨"_s},
        {0, u"초기화됨"_s},
        {59, u"곧 초기화"_s},
        {60, u"1분 뒤 초기화"_s},
        {3599, u"59분 뒤 초기화"_s},
        {3600, u"1시간 뒤 초기화"_s},
        {5400, u"1시간 30분 뒤 초기화"_s},
        {7260, u"2시간 1분 뒤 초기화"_s},
        {86399, u"23시간 59분 뒤 초기화"_s},
        {86400, u"3/6 12:00 초기화"_s},
        {86400 * 30 + 65, u"4/4 12:01 초기화"_s},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(RateLimitFormat::reset(kNow.addSecs(seconds), kNow, kUtc), text) << seconds;
    EXPECT_EQ(RateLimitFormat::reset(std::nullopt, kNow, kUtc), std::nullopt);
    // The calendar form follows the zone: 12:00 UTC is 21:00 in Seoul.
    EXPECT_EQ(RateLimitFormat::reset(kNow.addDays(2), kNow, QTimeZone("Asia/Seoul")), u"3/7 21:00 초기화"_s);
}

TEST(RateLimitFormat, SinceTable)
{
    // Seconds since the event. A negative value, a time still ahead of now, reads as "just now".
    // Unlike the reset text, hours drop their minutes: 23:59 shows as 23 hours.
    const std::pair<qint64, QString> cases[] = {
        {-600, u"방금"_s},
        {0, u"방금"_s},
        {59, u"방금"_s},
        {60, u"1분 전"_s},
        {59 * 60, u"59분 전"_s},
        {3600, u"1시간 전"_s},
        {23 * 3600 + 59 * 60, u"23시간 전"_s},
        {2 * 86400, u"3/3 12:00"_s},
    };
    for (const auto& [ago, text] : cases)
        EXPECT_EQ(RateLimitFormat::since(kNow.addSecs(-ago), kNow, kUtc), text) << ago;
    // New York is still five hours behind UTC on 3 March, so noon becomes 07:00.
    EXPECT_EQ(RateLimitFormat::since(kNow.addDays(-2), kNow, QTimeZone("America/New_York")), u"3/3 07:00"_s);
}

TEST(RateLimitFormat, TooltipAndResetLines)
{
    const QString checked = u"마지막 확인: 5분 전 · 그 뒤로 늘었을 수 있습니다"_s;
    const QString refresh = u"API 턴이 돌 때마다 갱신됩니다"_s;
    const QString resetFive = u"5시간 한도 — 창이 초기화됐습니다(한 턴 돌면 다시 잽니다)"_s;
    struct Case {
        const char* what;
        RateLimitStatus status;
        QStringList tooltip;
        QStringList resetLines;
    };
    const QDateTime observed = kNow.addSecs(-300);
    // A lone window that has reset vanishes, but beside a running one it gets its own line. The
    // reset lines omit the percentage and skip windows without a reset time.
    const Case cases[] = {
        {"only window reset an hour ago",
         {u"allowed"_s, {}, {}, {}, {window(u"five_hour"_s, 0.9, kNow.addSecs(-3600))}, observed},
         {checked, refresh},
         {}},
        {"one reset, one running",
         {u"allowed"_s,
          {},
          {},
          {},
          {window(u"five_hour"_s, 0.9, kNow.addSecs(-1)), window(u"seven_day"_s, 0.25, kNow.addSecs(5400))},
          observed},
         {resetFive, u"주간(7일) 한도 25% 사용 — 1시간 30분 뒤 초기화"_s, checked, refresh},
         {resetFive, u"주간(7일) 한도 — 1시간 30분 뒤 초기화"_s}},
        {"window without reset time",
         {u"allowed"_s, {}, {}, {}, {window(u"weekly_scoped:opus"_s, 0.123)}, observed},
         {u"weekly_scoped:opus 한도 12% 사용"_s, checked, refresh},
         {}},
        {"status, overage in use and a reason that hides the overage status",
         {u"rejected"_s, u"rejected"_s, u"out_of_credits"_s, true, {}, observed},
         {u"한도 상태: rejected"_s, u"추가 사용량으로 돌고 있습니다"_s, u"추가 사용량 꺼짐: out_of_credits"_s,
          checked, refresh},
         {}},
        {"overage status without a reason",
         {u"allowed"_s, u"allowed_warning"_s, {}, false, {}, observed},
         {u"추가 사용량: allowed_warning"_s, checked, refresh},
         {}},
        {"allowed overage adds nothing",
         {u"allowed"_s, u"allowed"_s, {}, {}, {}, observed},
         {checked, refresh},
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RateLimitFormat::tooltip(c.status, kNow, kUtc), c.tooltip.join(u'\n')) << c.what;
        EXPECT_EQ(RateLimitFormat::resetLines(c.status, kNow, kUtc), c.resetLines) << c.what;
    }
}

TEST(RateLimitStatus, DisplayWindowsHideAllOnceEveryWindowReset)
{
    RateLimitStatus status;
    // A reset time equal to now already counts as reset.
    status.windows = {window(u"five_hour"_s, 0.5, kNow), window(u"seven_day"_s, 0.5, kNow.addSecs(-5))};
    EXPECT_TRUE(status.displayWindows(kNow).isEmpty());
    // A window without a reset time counts as not reset, and that one window brings the two reset
    // ones back as well.
    status.windows.append(window(u"x"_s));
    EXPECT_EQ(status.displayWindows(kNow).size(), 3);
    status.windows = {};
    EXPECT_TRUE(status.displayWindows(kNow).isEmpty());
}
