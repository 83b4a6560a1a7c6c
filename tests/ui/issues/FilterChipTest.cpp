/*
 * Checks that a chip's tool tip, itself rich text, escapes markup in a milestone title, so that it
 * renders as the literal title.
 */
#include <ui/issues/FilterChip.h>

#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FilterChip, AMilestoneNameHoldingMarkupShowsAsWrittenInTheToolTip)
{
    for (const QString& title : {u"<b>M1</b> 로그인"_s, u"<a href=\"https://x\">M2</a>"_s}) {
        FilterChip chip(title, 3, false, Qt::blue);
        ASSERT_TRUE(Qt::mightBeRichText(chip.toolTip()));
        QTextDocument shown;
        shown.setHtml(chip.toolTip());
        EXPECT_EQ(shown.toPlainText(), title);
    }
}
