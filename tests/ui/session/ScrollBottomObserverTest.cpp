/*
 * Checks which scroll positions count as the bottom and when the observer reports a change, first
 * through the static rule alone and then on live widgets. Timeline puts an observer on the content
 * of a 200-point scroll area and collects its callbacks in reports, which the tests compare after
 * moving the bar or resizing the content. Tests that expect a report wait for the first one before
 * they move anything, so a later entry can be tied to one step. The remaining cases cover a widget
 * outside a scroll area, a replaced callback and a list view that fills with rows.
 */
#include "support/Wait.h"

#include <ui/session/ScrollBottomObserver.h>

#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A scroll area 200 points high around content of the given height, with an observer inside the content.
struct Timeline {
    QScrollArea area;
    // Plain pointer because area takes ownership in setWidget and deletes the content, and the
    // observer below it, when the Timeline goes.
    QWidget* content = new QWidget;
    ScrollBottomObserver* observer = nullptr;
    QList<bool> reports;

    explicit Timeline(int contentHeight)
    {
        // Without a frame or a horizontal bar the viewport keeps the full 200 points, so content
        // of 1000 gives a scroll range of 0 to 800.
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        content->setFixedSize(300, contentHeight);
        // The content has no scroll area yet at this point, so the observer has to find one after
        // its own construction.
        observer = new ScrollBottomObserver([this](bool atBottom) { reports << atBottom; }, content);
        area.setWidget(content);
        area.resize(320, 200);
        area.show();
    }
    QScrollBar* bar() { return area.verticalScrollBar(); }
    int viewport() { return area.viewport()->height(); }
};

} // namespace

TEST(ScrollBottomObserver, BottomRuleAtItsEdges)
{
    struct Case {
        qreal document, top, height;
        bool atBottom;
    };
    // What is left below is document - (top + height): 1000 - (761 + 200) = 39 still counts as the
    // bottom, while 40 does not.
    const Case cases[] = {
        {1000, 761, 200, true},                                               // 39 below
        {1000, 760, 200, false},                                              // 40 below
        {1000, 0, 200, false},   {1000, 800, 200, true}, {201, 0, 200, true}, // fits, within one point
        {150, 0, 200, true},     {202, 0, 200, true},                         // 2 below: under 40
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollBottomObserver::atBottom(c.document, c.top, c.height), c.atBottom) << c.top;
}

TEST(ScrollBottomObserver, ReportsFirstValueThenOnlyChanges)
{
    Timeline t(1000);
    ASSERT_TRUE(TestWait::until([&] { return !t.reports.isEmpty(); }));
    EXPECT_EQ(t.reports, QList<bool>{false});
    const int bottom = t.bar()->maximum();
    // With a maximum of 800 this is 761, the same edge as in the rule test. No events are
    // processed before the check, so the report must come from within setValue.
    t.bar()->setValue(bottom - 39);
    EXPECT_EQ(t.reports, (QList<bool>{false, true}));
    t.bar()->setValue(bottom - 10);
    t.bar()->setValue(bottom);
    EXPECT_EQ(t.reports, (QList<bool>{false, true})) << "staying at the bottom reports nothing more";
    t.bar()->setValue(bottom - 40);
    EXPECT_EQ(t.reports, (QList<bool>{false, true, false}));
    // Content that grows while the view stays where it is leaves the bottom; content that shrinks to fit
    // comes back to it.
    t.bar()->setValue(t.bar()->maximum());
    // The range grows to 1400 while the value stays at 800, which leaves 600 points below the
    // view.
    t.content->setFixedSize(300, 1600);
    QApplication::processEvents();
    EXPECT_EQ(t.reports.last(), false);
    // 120 points fit into the 200 of the viewport, so the range shrinks to nothing and nothing is
    // left below.
    t.content->setFixedSize(300, 120);
    QApplication::processEvents();
    EXPECT_EQ(t.reports.last(), true);
}

TEST(ScrollBottomObserver, ShortContentIsAtBottom)
{
    Timeline t(100);
    ASSERT_TRUE(TestWait::until([&] { return !t.reports.isEmpty(); }));
    EXPECT_EQ(t.reports, QList<bool>{true});
}

TEST(ScrollBottomObserver, WithoutScrollAreaReportsNothing)
{
    QList<bool> reports;
    QWidget plain;
    auto* observer = new ScrollBottomObserver([&](bool b) { reports << b; }, &plain);
    plain.show();
    // There is no report to wait for, so the event loop runs for a fixed time in which a wrong one
    // could arrive.
    TestWait::spin(50);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(observer->scrollArea(), nullptr);
}

TEST(ScrollBottomObserver, NewCallbackTakesTheNextReport)
{
    Timeline t(1000);
    ASSERT_TRUE(TestWait::until([&] { return !t.reports.isEmpty(); }));
    QList<bool> later;
    // Swapping the callback does not replay the current value: later ends with the single true
    // from the scroll, without a false before it.
    t.observer->setOnChange([&](bool b) { later << b; });
    t.bar()->setValue(t.bar()->maximum());
    EXPECT_EQ(t.reports, QList<bool>{false});
    EXPECT_EQ(later, QList<bool>{true});
}

// The timeline is a list view scrolled by pixel; the observer sits in its viewport.
TEST(ScrollBottomObserver, FollowsAListViewAsRowsArrive)
{
    QStringListModel model;
    QListView list;
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.setModel(&model);
    list.resize(300, 200);
    QList<bool> reports;
    new ScrollBottomObserver([&](bool b) { reports << b; }, list.viewport());
    list.show();
    ASSERT_TRUE(TestWait::until([&] { return !reports.isEmpty(); }));
    // An empty list has nothing below its view, so the first value is true.
    EXPECT_EQ(reports, QList<bool>{true});
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << QString::number(i);
    model.setStringList(rows);
    ASSERT_TRUE(TestWait::until([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.last(), false) << "new rows below the visible part";
    list.scrollToBottom();
    ASSERT_TRUE(TestWait::until([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports.last(), true);
}
