#include <ui/kit/FlowLayout.h>

#include <QWidget>
#include <gtest/gtest.h>

namespace {

QWidget* box(QWidget* parent, int width)
{
    auto* widget = new QWidget(parent);
    widget->setFixedSize(width, 20);
    return widget;
}

} // namespace

// The items after a spacer keep to the end of their line, also of a line they wrap onto: a row that breaks
// at its spacer ends its next line with them instead of starting it with them.
TEST(FlowLayout, TheItemsAfterTheSpacerEndTheLineTheyWrapOnto)
{
    struct Case {
        const char* name;
        int width;
        QList<QRect> placed; // a, b, then the item after the spacer
    };
    // a 100, b 60, c 50, spacing 8: a+b take 168, all three 226.
    const Case cases[] = {
        {"all on one line", 300, {{0, 0, 100, 20}, {108, 0, 60, 20}, {250, 0, 50, 20}}},
        {"the line breaks at the spacer", 200, {{0, 0, 100, 20}, {108, 0, 60, 20}, {150, 24, 50, 20}}},
        {"the line breaks before the spacer", 150, {{0, 0, 100, 20}, {0, 24, 60, 20}, {100, 24, 50, 20}}},
    };
    for (const Case& c : cases) {
        QWidget row;
        auto* flow = new FlowLayout(&row, 8, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        QWidget* a = box(&row, 100);
        QWidget* b = box(&row, 60);
        QWidget* after = box(&row, 50);
        flow->addWidget(a);
        flow->addWidget(b);
        flow->addStretch();
        flow->addWidget(after);
        flow->setGeometry(QRect(0, 0, c.width, flow->heightForWidth(c.width)));
        EXPECT_EQ((QList<QRect>{a->geometry(), b->geometry(), after->geometry()}), c.placed) << c.name;
    }
}
