/*
 * Checks how a measured height reaches a bound value. One test passes pairs of heights straight to
 * the static apply; the other resizes a shown widget and records what the callback receives.
 */
#include <ui/kit/MeasuredHeight.h>

#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Step {
    qreal bound;
    qreal measured;
    qreal expected;
    bool changed;
};

TEST(MeasuredHeight, ChangesOfHalfAPointOrLessAreDropped)
{
    // Exactly half a point still counts as no change: from 100, 99.5 is dropped, while 99.4 is 0.6
    // away and replaces the bound value.
    const Step steps[] = {
        {100, 100.4, 100, false}, {100, 100.6, 100.6, true}, {100, 99.5, 100, false},
        {100, 99.4, 99.4, true},  {0, 0.5, 0, false},        {0, 18, 18, true},
    };
    for (const Step& step : steps) {
        qreal bound = step.bound;
        EXPECT_EQ(MeasuredHeight::apply(bound, step.measured), step.changed)
            << step.bound << " " << step.measured;
        EXPECT_DOUBLE_EQ(bound, step.expected);
    }
}

TEST(MeasuredHeight, ReportsOnlyLaidOutHeights)
{
    QWidget view;
    QList<qreal> reported;
    MeasuredHeight watch(&view, 0, [&](qreal height) { reported.append(height); });
    EXPECT_DOUBLE_EQ(watch.value(), 0); // never laid out: the initial value stays
    view.resize(200, 40);
    view.show();
    EXPECT_DOUBLE_EQ(watch.value(), 40);
    view.resize(200, 40);
    view.resize(300, 41);
    EXPECT_EQ(reported, (QList<qreal>{40, 41}));
}

} // namespace
