/*
 * Exercises the rate-limit display, from the rules for one gauge row up to the detail sheet and
 * its close path. The first two tests pass a fixed time to static helpers, so their expected
 * figures are exact. The later ones start a Runtime through StatusUiFixture and drive real widgets
 * against its account service on the real clock. There a cached status has to be stored before the
 * Runtime is made, because it is published at start; newer readings come from the scripted fake or
 * from noteRateLimit.
 */
#include "StatusUiFixture.h"

#include <core/process/Clock.h>
#include <ui/status/RateLimitGaugeRow.h>
#include <ui/status/RateLimitIndicator.h>
#include <ui/status/RateLimitLoginPrompt.h>
#include <ui/status/RateLimitRows.h>
#include <ui/status/UsageDetailBody.h>
#include <ui/status/UsageDetailSheet.h>

#include "support/Wait.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ViewStyle::TintRole;

namespace {

// Both the reset times built by window() and the time handed to the helpers come from this
// instant, so whether a window has reset never depends on when the test runs.
const QDateTime kNow = QDateTime(QDate(2026, 12, 1), QTime(10, 30), Qt::UTC);

// resetIn counts seconds from kNow: the default lies an hour ahead, zero or a negative number
// makes a window that has already reset, and nullopt leaves the reset time unknown.
RateLimitStatus::Window window(const QString& key, double used, std::optional<qint64> resetIn = 3600)
{
    return {key, used, resetIn ? std::optional(kNow.addSecs(*resetIn)) : std::nullopt, std::nullopt,
            std::nullopt};
}

QStringList keys(const QList<RateLimitStatus::Window>& windows)
{
    QStringList out;
    for (const auto& w : windows)
        out.append(w.keyRaw);
    return out;
}

// Reads the keys back from the row widgets rather than from the status, so a strip that failed to
// rebuild its rows shows up as a mismatch.
QStringList rowKeys(const RateLimitIndicator& indicator)
{
    QStringList out;
    for (const RateLimitGaugeRow* row : indicator.gaugeRows())
        out.append(row->window().keyRaw);
    return out;
}

} // namespace

TEST(RateLimitGaugeRow, ColoursValuesAndFillAtTheThresholds)
{
    // The colour follows the raw utilization, not the rounded text: 0.749 and 0.75 both read 75%,
    // but only the second is orange, and 0.8999 reads 90% while staying below the red step at 0.9.
    // A reset time equal to now already counts as passed, which turns the row into a grey dash; a
    // missing reset time keeps the figure.
    const struct {
        RateLimitStatus::Window window;
        TintRole color;
        QString value;
        // Expected bar width on a track of 100. It is capped at the track, so 1.3 fills 100
        // although the text says 130%, and a tiny non-zero use is raised to a visible minimum:
        // 0.001 would be 0.1 but gives 2, while exactly 0 stays 0.
        qreal fillOn100;
        QString spoken;
    } cases[] = {
        {window(u"five_hour"_s, 0.749), TintRole::accent, u"75%"_s, 74.9, u"5시간 한도 75%"_s},
        {window(u"five_hour"_s, 0.75), TintRole::orange, u"75%"_s, 75, u"5시간 한도 75%"_s},
        {window(u"seven_day"_s, 0.8999), TintRole::orange, u"90%"_s, 89.99, u"주간(7일) 한도 90%"_s},
        {window(u"seven_day"_s, 0.9), TintRole::red, u"90%"_s, 90, u"주간(7일) 한도 90%"_s},
        {window(u"five_hour"_s, 1.3), TintRole::red, u"130%"_s, 100, u"5시간 한도 130%"_s},
        {window(u"five_hour"_s, 0.001), TintRole::accent, u"0%"_s, 2, u"5시간 한도 0%"_s},
        {window(u"five_hour"_s, 0), TintRole::accent, u"0%"_s, 0, u"5시간 한도 0%"_s},
        {window(u"five_hour"_s, 0.95, 0), TintRole::secondary, u"—"_s, 0, u"5시간 한도 알 수 없음"_s},
        {window(u"five_hour"_s, 0.95, -60), TintRole::secondary, u"—"_s, 0, u"5시간 한도 알 수 없음"_s},
        {window(u"five_hour"_s, 0.95, std::nullopt), TintRole::red, u"95%"_s, 95, u"5시간 한도 95%"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.utilization);
        EXPECT_EQ(RateLimitGaugeRow::colorRole(c.window, kNow), c.color);
        EXPECT_EQ(RateLimitGaugeRow::valueText(c.window, kNow), c.value);
        EXPECT_NEAR(RateLimitGaugeRow::fillWidth(c.window, kNow, 100), c.fillOn100, 1e-9);
        EXPECT_EQ(RateLimitGaugeRow::accessibleText(c.window, kNow), c.spoken);
        // The built widget has to agree with the static helpers, so its label text and palette are
        // compared with the same expected values.
        const RateLimitGaugeRow row(c.window, kNow);
        EXPECT_EQ(row.value()->text(), c.value);
        EXPECT_EQ(row.value()->palette().color(QPalette::WindowText), ViewStyle::tint(c.color));
    }
    // A key with no built-in label is shown raw until labelOverride replaces it. The seven_day
    // label is shorter than its spoken form above.
    RateLimitStatus::Window named = window(u"weekly_scoped:Opus"_s, 0.2);
    EXPECT_EQ(RateLimitGaugeRow::labelText(named), u"weekly_scoped:Opus"_s);
    named.labelOverride = u"Opus"_s;
    EXPECT_EQ(RateLimitGaugeRow::labelText(named), u"Opus"_s);
    EXPECT_EQ(RateLimitGaugeRow::labelText(window(u"seven_day"_s, 0)), u"7일"_s);
}

TEST(RateLimitRows, TheLeadWindowAndTheFoldedOutRows)
{
    // The five_hour window leads wherever it stands in the status; without one the first window
    // does. Collapsed, the lead is the trailing row and nothing precedes it. Expanded, the lead
    // comes first, the others keep their order and the last one becomes trailing: five_hour, a, b
    // gives leading five_hour, a and trailing b.
    const struct {
        QStringList windows;
        bool expanded;
        QStringList leading;
        QString trailing;
        // True whenever there are two or more windows, expanded or not, since the toggle is also
        // needed to fold the rows back in.
        bool more;
    } cases[] = {
        {{u"seven_day"_s}, false, {}, u"seven_day"_s, false},
        {{u"seven_day"_s, u"five_hour"_s}, false, {}, u"five_hour"_s, true},
        {{u"seven_day"_s, u"five_hour"_s}, true, {u"five_hour"_s}, u"seven_day"_s, true},
        {{u"five_hour"_s, u"a"_s, u"b"_s}, true, {u"five_hour"_s, u"a"_s}, u"b"_s, true},
        {{u"five_hour"_s, u"a"_s, u"b"_s}, false, {}, u"five_hour"_s, true},
        {{u"a"_s, u"b"_s}, true, {u"a"_s}, u"b"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows.join(u',').toStdString() + (c.expanded ? " expanded" : " collapsed"));
        RateLimitStatus status;
        for (const QString& key : c.windows)
            status.windows.append(window(key, 0.3));
        const auto rows = RateLimitRows::make(status, kNow, c.expanded);
        ASSERT_TRUE(rows);
        EXPECT_EQ(keys(rows->leading), c.leading);
        EXPECT_EQ(rows->trailing.keyRaw, c.trailing);
        EXPECT_EQ(rows->hasMoreToShow, c.more);
    }
    // Resets at exactly now and ten seconds ago both count as passed, so no window is left to take
    // the trailing row and make() returns no value.
    RateLimitStatus passed;
    passed.windows = {window(u"five_hour"_s, 0.5, 0), window(u"seven_day"_s, 0.5, -10)};
    EXPECT_FALSE(RateLimitRows::make(passed, kNow, true)) << "every window has reset: nothing to draw";
}

TEST(RateLimitIndicator, ShowsTheCachedStatusFoldsOutAndFollowsThePreference)
{
    StatusUiFixture f;
    // The indicator is not given a time, so the status has to be dated from the real clock instead
    // of kNow.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    f.cacheStatus(statusWith({{u"seven_day"_s, 0.81}, {u"five_hour"_s, 0.93}}, now.addSecs(-300)),
                  std::nullopt);
    Runtime& runtime = f.make();
    ASSERT_TRUE(runtime.accountService().rateLimit())
        << "the default folder's cached status is published at start";

    RateLimitIndicator indicator(runtime.accountService(), *f.preferences);
    // A second strip on the same preferences object, used below to show that expanding one expands
    // the other.
    RateLimitIndicator other(runtime.accountService(), *f.preferences);
    indicator.resize(260, 60);
    indicator.show();
    EXPECT_TRUE(indicator.isVisible());
    EXPECT_EQ(rowKeys(indicator), QStringList{u"five_hour"_s}) << "collapsed: the five-hour window leads";
    EXPECT_EQ(indicator.gaugeRows().first()->rowColor(), ViewStyle::tint(TintRole::red));
    EXPECT_TRUE(indicator.minuteTimerActive()) << "a reset lies ahead";
    ASSERT_NE(indicator.expandToggle(), nullptr);
    EXPECT_EQ(indicator.expandToggle()->toolTip(), u"다른 한도 줄 펼치기"_s);
    // Either window may open the tooltip; the test does not fix their order, only the wording and
    // the closing line.
    EXPECT_TRUE(indicator.gaugesToolTip().startsWith(u"5시간 한도 93% 사용"_s) ||
                indicator.gaugesToolTip().startsWith(u"주간(7일) 한도 81% 사용"_s))
        << indicator.gaugesToolTip().toStdString();
    EXPECT_TRUE(indicator.gaugesToolTip().endsWith(u"API 턴이 돌 때마다 갱신됩니다"_s));

    indicator.expandToggle()->click();
    EXPECT_TRUE(f.preferences->boolean(RateLimitIndicator::expandedKey()));
    // The preference is written during the click, but the rows may follow later, hence the waiting
    // form of the comparison.
    EXPECT_EQ_SOON(rowKeys(indicator), (QStringList{u"five_hour"_s, u"seven_day"_s}));
    EXPECT_EQ_SOON(rowKeys(other), (QStringList{u"five_hour"_s, u"seven_day"_s}))
        << "every strip shares the choice";
    EXPECT_EQ(indicator.gaugeRows().last()->rowColor(), ViewStyle::tint(TintRole::orange));
    EXPECT_EQ(indicator.expandToggle()->toolTip(), u"한도 줄 접기"_s);
    StatusUiFixture::gallery(&indicator, u"rate-limit-indicator-expanded"_s);

    // A status without reset times draws once, without the minute timer.
    RateLimitStatus timeless = statusWith({{u"five_hour"_s, 0.2}}, now);
    timeless.windows.first().resetsAt.reset();
    // The strip has to follow this call at once, as the checks below do not wait. The expanded
    // preference is still on, so the missing toggle comes from the single window alone.
    runtime.accountService().noteRateLimit(timeless, std::nullopt);
    EXPECT_EQ(rowKeys(indicator), QStringList{u"five_hour"_s});
    EXPECT_FALSE(indicator.minuteTimerActive());
    EXPECT_EQ(indicator.expandToggle(), nullptr) << "one window: nothing to fold out";
}

TEST(RateLimitIndicator, NoStatusDrawsNothing)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    RateLimitIndicator indicator(runtime.accountService(), *f.preferences);
    indicator.show();
    // Holds even after show(): without a status the strip keeps itself hidden.
    EXPECT_FALSE(indicator.isVisible());
    EXPECT_TRUE(indicator.gaugeRows().isEmpty());
    EXPECT_EQ(indicator.loginPrompt(), nullptr);
}

TEST(RateLimitIndicator, ALoggedOutAccountShowsTheLoginPromptAndTheSheetChecksAgain)
{
    StatusUiFixture f;
    // The fake answers the first fetch with this refusal, while the cached status still holds a
    // window that could be drawn.
    f.fake.setScript({u"out Usage unavailable for this account"_s});
    f.cacheStatus(statusWith({{u"five_hour"_s, 0.4}}, QDateTime::currentDateTimeUtc()), std::nullopt);
    Runtime& runtime = f.make();
    QWidget host;
    RateLimitIndicator indicator(runtime.accountService(), *f.preferences, &host);
    host.show();

    indicator.moreButton()->click();
    ASSERT_NE(indicator.detailSheet(), nullptr);
    EXPECT_TRUE(indicator.detailSheet()->isVisible());
    // The fetch must finish before the prompt is checked. A run count of one also shows that
    // neither the start nor building the strip asked for a reading.
    ASSERT_TRUE(f.fetchEnds());
    EXPECT_EQ(f.fake.runCount(), 1) << "opening the sheet asked for a fresh reading";
    const QString error = u"구독 사용량을 읽지 못했습니다 — 이 계정이 로그인돼 있는지 확인하세요"_s;
    ASSERT_NE(indicator.loginPrompt(), nullptr);
    EXPECT_EQ(indicator.loginPrompt()->label()->text(), u"로그인이 필요합니다."_s);
    EXPECT_EQ(indicator.loginPrompt()->toolTip(), error);
    EXPECT_TRUE(indicator.gaugeRows().isEmpty()) << "the prompt stands in for every window";

    // The same sheet object is kept through the next check, so this pointer shows it updating in
    // place rather than being reopened.
    UsageDetailSheet* sheet = indicator.detailSheet();
    EXPECT_TRUE(sheet->body()->shownTexts().contains(u"로그인이 필요합니다."_s));
    EXPECT_TRUE(sheet->body()->findChildren<RateLimitGaugeRow*>().isEmpty());
    EXPECT_TRUE(sheet->lastChecked()->isVisible()) << "the older status still tells its age";
    EXPECT_EQ(sheet->checkButton()->text(), u"지금 확인"_s);
    StatusUiFixture::gallery(sheet, u"usage-sheet-login"_s);

    // Logged in meanwhile: the sheet's check brings the figures and what uses them.
    f.fake.setScript(StatusUiFixture::usageReport);
    sheet->checkButton()->click();
    // Checked before fetchEnds() waits, while the reading is still under way; the disabled button
    // keeps a second click from starting another.
    EXPECT_EQ(sheet->checkButton()->text(), u"확인 중…"_s);
    EXPECT_FALSE(sheet->checkButton()->isEnabled());
    ASSERT_TRUE(f.fetchEnds());
    EXPECT_EQ(sheet->checkButton()->text(), u"지금 확인"_s);
    EXPECT_EQ(indicator.loginPrompt(), nullptr);
    EXPECT_FALSE(indicator.gaugeRows().isEmpty());
    const QStringList shown = sheet->body()->shownTexts();
    EXPECT_TRUE(shown.contains(u"Opus · 60%"_s)) << shown.join(u" | "_s).toStdString();
    EXPECT_TRUE(shown.contains(u"Long sessions"_s));
    EXPECT_EQ(sheet->body()->findChildren<RateLimitGaugeRow*>().size(), 2);
    EXPECT_EQ(sheet->lastChecked()->text(), u"마지막 확인: 방금"_s);
    StatusUiFixture::gallery(sheet, u"usage-sheet"_s);

    // Escape is the close button: the presenter's action closes it; the sheet never closes itself.
    sheet->reject();
    EXPECT_EQ_SOON(indicator.detailSheet(), nullptr);
}

TEST(RateLimitIndicator, TheSheetClosesAfterItsStripIsGone)
{
    StatusUiFixture f;
    f.cacheStatus(statusWith({{u"five_hour"_s, 0.4}}, QDateTime::currentDateTimeUtc()), std::nullopt);
    // Started without the CLI, so opening the sheet has nothing to ask and no fetch interferes
    // with the teardown.
    Runtime& runtime = f.make(false);
    QWidget host;
    // On the heap so that it can be deleted while its host window lives on.
    auto* indicator = new RateLimitIndicator(runtime.accountService(), *f.preferences, &host);
    host.show();
    indicator->moreButton()->click();
    // QPointer turns null when the sheet is destroyed, which lets the test tell a hidden sheet
    // from a deleted one.
    const QPointer<UsageDetailSheet> sheet = indicator->detailSheet();
    ASSERT_TRUE(sheet);
    // The sheet belongs to the window; the strip that presented it is rebuilt away first.
    delete indicator;
    ASSERT_TRUE(sheet);
    sheet->reject();
    EXPECT_TRUE(sheet->isHidden());
    // Closing hides the sheet at once but leaves its deletion to a posted event. No event loop is
    // running here, so that event is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
}

TEST(UsageDetailSheet, BeforeAnyCheckAndWithoutTheCli)
{
    StatusUiFixture f;
    Runtime& runtime = f.make(false);
    // Stands in for the presenter: the callback only counts, so anything that hides the sheet
    // would have to come from the sheet itself.
    int closes = 0;
    UsageDetailSheet sheet(runtime.accountService(), [&] { ++closes; });
    sheet.show();
    const QStringList shown = sheet.body()->shownTexts();
    EXPECT_TRUE(shown.contains(u"아직 확인하지 않았습니다"_s));
    EXPECT_TRUE(
        shown.contains(u"아직 확인하지 않았습니다 — 아래 ‘지금 확인’을 누르면 `claude`에게 물어봅니다."_s));
    EXPECT_FALSE(sheet.lastChecked()->isVisible());
    EXPECT_EQ(sheet.checkButton()->text(), u"지금 확인"_s);
    EXPECT_FALSE(sheet.checkButton()->isEnabled()) << "no CLI: nothing to ask";
    sheet.closeButton()->click();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(sheet.isVisible()) << "closing is the presenter's business";
}
