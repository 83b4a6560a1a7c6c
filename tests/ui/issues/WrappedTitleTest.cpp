/*
 * Wraps titles into a limited number of lines and measures the results with the same font the
 * wrapping was given. The first test runs a table of texts, widths and line limits through
 * WrappedTitle::lines; the second takes its width from a label's minimum size hint and wraps at
 * that.
 */
#include <ui/issues/WrappedTitle.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QString>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(WrappedTitle, LinesFitTheWidthAndTheLastEndsInAnEllipsisWhenCut)
{
    const QFont font = QApplication::font();
    const QFontMetricsF metrics(font);
    struct Case {
        QString text;
        double width;
        // The most lines allowed, not the count expected: at width 400 a limit of 2 still yields
        // 1.
        int lines;
        int expectedLines;
        bool cut;
    };
    const Case cases[] = {
        {u"로그인 화면"_s, 400, 2, 1, false},
        {u"로그인 화면 다시 그리기와 가입 절차 단계 줄이기"_s, 90, 2, 2, true},
        {u"로그인 화면 다시 그리기"_s, 40, 3, 3, true},
        // One word wider than the line breaks inside the word.
        {u"AVeryLongIdentifierWithoutAnySpaceInItAtAllThatGoesOnAndOn"_s, 120, 2, 2, true},
        {u"two words"_s, 1000, 1, 1, false},
        {QString(), 100, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(int(c.width)));
        // Starts as the opposite of the expected value, so a call that never writes it fails the
        // check below.
        bool cut = !c.cut;
        const QStringList lines = WrappedTitle::lines(c.text, font, c.width, c.lines, &cut);
        EXPECT_EQ(lines.size(), c.expectedLines);
        EXPECT_EQ(cut, c.cut);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width + 0.5) << line.toStdString();
        // Empty text yields no lines, and last() must not be called on an empty list.
        if (!lines.isEmpty()) {
            EXPECT_EQ(lines.last().endsWith(u'…'), c.cut);
        }
        if (!c.cut) {
            EXPECT_EQ(lines.join(u' '), c.text);
        }
    }
}

TEST(WrappedTitleLabel, AHeaderTooNarrowForTheTitleBreaksItBetweenWords)
{
    // The pane's title row gives its title what the buttons beside it leave: at least the label's minimum.
    WrappedTitleLabel label(2);
    const QString title = u"Release notes for the spring update of the website"_s;
    label.setFullText(title);
    const QFontMetricsF metrics(label.font());
    const int width = label.minimumSizeHint().width();
    EXPECT_GE(width, metrics.horizontalAdvance(u"Release"_s));
    const QStringList lines = WrappedTitle::lines(title, label.font(), width, 2);
    ASSERT_FALSE(lines.isEmpty());
    // The added space proves the break fell after a whole word: "Release " starts the title,
    // "Releas " does not.
    EXPECT_TRUE(title.startsWith(lines.first() + u' ')) << lines.first().toStdString();
}

} // namespace
