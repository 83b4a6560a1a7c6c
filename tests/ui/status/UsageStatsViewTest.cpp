/*
 * Checks the usage statistics first as plain functions (range starts, version wording, grouping,
 * bar lengths) and then through the view over a real SQLite store. The view tests record events at
 * chosen ages and versions, roll the older ones up, and compare the rows, menu and footer with the
 * totals. The view loads in the background, so each step notes loadCount() before it acts and
 * waits for the number to grow before it looks at the widgets.
 */
#include "StatusUiFixture.h"

#include <core/usage/UsageStore.h>
#include <ui/status/UsageStatsSections.h>
#include <ui/status/UsageStatsView.h>

#include "support/Wait.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace Sections = UsageStatsSections;

namespace {

// Finds a row by object name, under the prefix for known signals or the one for old names. A
// result of -1 means that no row exists, which keeps a missing signal apart from one that shows 0.
int countIn(const UsageStatsView& view, const QString& name)
{
    const QWidget* list = view.list();
    QWidget* row = list ? list->findChild<QWidget*>(u"signalRow:"_s + name) : nullptr;
    if (!row)
        row = list ? list->findChild<QWidget*>(u"oldNameRow:"_s + name) : nullptr;
    return row ? row->findChild<QLabel*>(u"count"_s)->text().toInt() : -1;
}

QStringList sectionTitles(const QList<Sections::Section>& sections)
{
    QStringList titles;
    for (const auto& s : sections)
        titles.append(s.title);
    return titles;
}

// The caller must read `before` ahead of the action that starts the load, or a quick load could be
// missed; 0 waits for the first load of a new view.
bool reloaded(UsageStatsView& view, int before)
{
    return TestWait::until([&] { return view.loadCount() > before; });
}

} // namespace

TEST(UsageStatsSections, RangesVersionsSectionsAndBars)
{
    const QDateTime at = QDateTime(QDate(2026, 12, 1), QTime(10, 30), Qt::UTC);
    // Keys are cut to the hour: one day before 1 December 10:30 is 30 November 10:30, written as
    // T10. The month goes back 30 days, to 1 November, and `all` has no lower bound.
    EXPECT_EQ(Sections::startKey(Sections::Range::day, at), u"2026-11-30T10"_s);
    EXPECT_EQ(Sections::startKey(Sections::Range::week, at), u"2026-11-24T10"_s);
    EXPECT_EQ(Sections::startKey(Sections::Range::month, at), u"2026-11-01T10"_s);
    EXPECT_EQ(Sections::startKey(Sections::Range::all, at), std::nullopt);
    // Each range must survive being turned into its raw value and back; unknown text gives no
    // range instead of a default.
    for (Sections::Range range : Sections::allRanges())
        EXPECT_EQ(Sections::rangeFromRawValue(Sections::rawValue(range)), range);
    EXPECT_EQ(Sections::rangeFromRawValue(u"1년"_s), std::nullopt);

    EXPECT_EQ(Sections::versionDisplay(u""_s), u"버전 모름"_s);
    EXPECT_EQ(Sections::versionDisplay(u"unknown"_s), u"버전 모름"_s);
    EXPECT_EQ(Sections::versionDisplay(u"1.2.0 (45)"_s), u"1.2.0 (45)"_s);

    const QList<UsageRollup::Count> totals = {{u"message_sent"_s, 10}, {u"account_switched"_s, 7},
                                              {u"legacy_thing"_s, 6},  {u"session_started"_s, 5},
                                              {u"issue_created"_s, 5}, {u"app_launched"_s, 5},
                                              {u"old_unused"_s, 1}};
    const QList<Sections::Section> sections = Sections::group(totals);
    // Sections keep a fixed order and are not sorted by size: issues with 5 stand before accounts
    // with 7.
    EXPECT_EQ(sectionTitles(sections), (QStringList{u"세션"_s, u"이슈"_s, u"프로젝트·계정"_s, u"옛 이름"_s}));
    // Rows run from the highest count down, and the two signals tied at 5 keep the order they had
    // in the totals.
    EXPECT_EQ(sections[0].rows,
              (QList<UsageRollup::Count>{
                  {u"message_sent"_s, 10}, {u"session_started"_s, 5}, {u"app_launched"_s, 5}}));
    // Names that belong to no known area are gathered in the last section, which has no surface.
    EXPECT_EQ(sections[3].rows, (QList<UsageRollup::Count>{{u"legacy_thing"_s, 6}, {u"old_unused"_s, 1}}));
    EXPECT_EQ(sections[3].surface, std::nullopt);
    EXPECT_DOUBLE_EQ(Sections::barFraction(10, 10), 1.0);
    EXPECT_DOUBLE_EQ(Sections::barFraction(5, 10), 0.5);
    // With a maximum of 0 the result is 0, not a division by zero.
    EXPECT_DOUBLE_EQ(Sections::barFraction(0, 0), 0.0);
}

TEST(UsageStatsView, ListsTheCountsOfARealStoreByAreaVersionAndRange)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    UsageStore store(f.statePath(u"usage.sqlite"_s));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Six days ago lies inside the week but outside the day, so the range buttons below give
    // different results; the event from 40 days ago falls outside the week as well.
    const QDateTime lastWeek = now.addDays(-6);
    for (int i = 0; i < 10; ++i)
        store.record(u"message_sent"_s, lastWeek, u"1.3.0 (40)"_s);
    for (int i = 0; i < 5; ++i)
        store.record(u"session_started"_s, lastWeek, u"1.3.0 (40)"_s);
    // An event without a version, which the menu and the filter later treat as "unknown".
    store.record(u"permission_denied"_s, lastWeek, QString());
    store.record(u"schedule_saved"_s, now.addDays(-40), u"1.2.0 (31)"_s);
    store.record(u"legacy_toggle_used"_s, lastWeek, u"1.2.0 (31)"_s);
    EXPECT_GE(store.rollUp(now), 1);
    // Recorded this hour: not folded yet, counted all the same.
    store.record(u"message_sent"_s, now, u"1.4.0 (52)"_s);
    store.record(u"account_switched"_s, now, u"1.4.0 (52)"_s);

    UsageStatsView view(runtime.usageService(), &store);
    view.resize(560, 620);
    view.show();
    ASSERT_TRUE(reloaded(view, 0));
    EXPECT_FALSE(view.showsEmptyState());
    // Ten rolled-up events and the one recorded afterwards add up to 11.
    EXPECT_EQ(countIn(view, u"message_sent"_s), 11);
    EXPECT_EQ(countIn(view, u"session_started"_s), 5);
    EXPECT_EQ(countIn(view, u"permission_denied"_s), 1);
    EXPECT_EQ(countIn(view, u"schedule_saved"_s), 1);
    EXPECT_EQ(countIn(view, u"account_switched"_s), 1);
    EXPECT_EQ(countIn(view, u"legacy_toggle_used"_s), 1) << "an old name is still listed";
    // The two events recorded after rollUp() are pending, and they add a third footer line to the
    // two that an empty store shows.
    EXPECT_EQ(view.pending(), 2);
    EXPECT_EQ(view.footerLines().size(), 3);
    EXPECT_TRUE(view.footerLines().last().contains(u"최근 2건이 포함돼 있습니다."_s));
    ASSERT_TRUE(view.versionMenuButton()->isVisibleTo(&view)) << "several versions: the menu shows";
    EXPECT_EQ(view.versionMenuButton()->text(), u"모든 버전"_s);
    QStringList menuItems;
    for (const QAction* action : view.versionMenuButton()->menu()->actions())
        menuItems.append(action->isSeparator() ? u"—"_s : action->text());
    // Versions are ordered by their totals: 10 + 5 = 15 for 1.3.0, 1 + 1 = 2 for both 1.2.0 and
    // 1.4.0, and 1 for the event with no version.
    EXPECT_EQ(menuItems, (QStringList{u"모든 버전"_s, u"—"_s, u"1.3.0 (40)  (15)"_s, u"1.2.0 (31)  (2)"_s,
                                      u"1.4.0 (52)  (2)"_s, u"버전 모름  (1)"_s}));
    const QWidget* first = view.list()->findChild<QWidget*>(u"signalRow:message_sent"_s);
    EXPECT_EQ(first->toolTip(), u"세션을 열고 실제로 대화하나, 열고 마나?"_s);
    StatusUiFixture::gallery(&view, u"usage-stats"_s);

    // The week leaves out what happened 40 days ago.
    int loads = view.loadCount();
    view.rangeButton(Sections::Range::week)->click();
    ASSERT_TRUE(reloaded(view, loads));
    EXPECT_EQ(countIn(view, u"schedule_saved"_s), -1);
    EXPECT_EQ(countIn(view, u"message_sent"_s), 11);

    // One version: only its counts; the events with no version are "unknown".
    loads = view.loadCount();
    // The last menu entry is the one for events without a version. The view keeps the raw key
    // "unknown", while the button shows the translated wording.
    view.versionMenuButton()->menu()->actions().last()->trigger();
    ASSERT_TRUE(reloaded(view, loads));
    EXPECT_EQ(view.version(), u"unknown"_s);
    EXPECT_EQ(view.versionMenuButton()->text(), u"버전 모름"_s);
    EXPECT_EQ(view.totals(), (QList<UsageRollup::Count>{{u"permission_denied"_s, 1}}));

    // A version with nothing in the day: the empty state names it.
    loads = view.loadCount();
    view.setVersion(u"1.2.0 (31)"_s);
    view.rangeButton(Sections::Range::day)->click();
    // The version and the range each start a load, so two must end. After the first alone the
    // range could still be the week, where 1.2.0 has the legacy event from six days ago and the
    // view would not be empty.
    ASSERT_TRUE(TestWait::until([&] { return view.loadCount() >= loads + 2; }));
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(view.emptyDescription(),
              u"`1.2.0 (31)` 버전으로 좁힌 결과가 비어 있습니다 — 다른 버전을 골라 보세요."_s);
}

TEST(UsageStatsView, AnEmptyStoreShowsTheEmptyStateAndNoStoreChangesNothing)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    UsageStore store(f.statePath(u"usage.sqlite"_s));
    UsageStatsView view(runtime.usageService(), &store);
    view.show();
    ASSERT_TRUE(reloaded(view, 0));
    EXPECT_TRUE(view.showsEmptyState());
    // With no version chosen the text is the general one, not the one that names a version.
    EXPECT_EQ(view.emptyDescription(), u"앱을 쓰면 여기에 어떤 기능을 얼마나 썼는지 쌓입니다."_s);
    EXPECT_EQ(view.footerLines().size(), 2);
    EXPECT_FALSE(view.versionMenuButton()->isVisibleTo(&view));
    StatusUiFixture::gallery(&view, u"usage-stats-empty"_s);

    // Without a store argument the view depends on the service, which has none open. No load will
    // ever end here, so the test lets a fixed time pass instead of waiting for a condition.
    UsageStatsView unopened(runtime.usageService());
    unopened.show();
    TestWait::spin(50);
    EXPECT_EQ(unopened.loadCount(), 0) << "the controller has opened no store";
    EXPECT_TRUE(unopened.showsEmptyState());
}
