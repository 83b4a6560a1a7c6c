/*
 * Checks that the notice's height follows its line count up to the cap passed at construction,
 * that longer text scrolls, and that tags stay literal.
 */
#include <ui/kit/NoticeDetailText.h>

#include <QLabel>
#include <QScrollBar>
#include <QtMath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(NoticeDetailText, AsTallAsItsTextUpToTheLineCapThenScrolls)
{
    QWidget window;
    window.resize(400, 600);
    auto* notice = new NoticeDetailText(u"한 줄"_s, 3, &window);
    notice->setGeometry(0, 0, 400, notice->height());
    window.show();
    const qreal line = notice->lineHeight();
    EXPECT_EQ(notice->height(), qCeil(line)) << "one line of text is one line high";
    EXPECT_EQ(notice->verticalScrollBar()->maximum(), 0);

    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << u"줄 %1"_s.arg(i);
    notice->setText(lines.join(u'\n'));
    // The window has no layout, so the test sets the width itself and passes back the height that
    // setText has already updated.
    notice->setGeometry(0, 0, 400, notice->height());
    // Rounded once, after multiplying: a line height of 17.4 gives 53, where three rounded lines
    // would give 54.
    EXPECT_EQ(notice->height(), qCeil(3 * line));
    EXPECT_GT(notice->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
    EXPECT_TRUE(notice->label()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

TEST(NoticeDetailText, ShowsMarkupAsWritten)
{
    NoticeDetailText notice(u"<b>file.md</b>"_s, 8);
    // QLabel's default format detects tags and would render them, while text() could still return
    // the source, so the format is checked too.
    EXPECT_EQ(notice.label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(notice.text(), u"<b>file.md</b>"_s);
}
