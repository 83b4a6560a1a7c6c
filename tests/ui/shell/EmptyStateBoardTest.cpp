/*
 * Builds the board with counting callbacks, clicks its three cards, then lays it out at four
 * widths to check the column count and that no card is shorter than its text needs.
 */
#include <ui/shell/EmptyStateBoard.h>

#include <QApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(EmptyStateBoard, CardsStandTwoToARowAtMostAndWrapTheirSubtitles)
{
    int added = 0, resumed = 0, schedules = 0;
    EmptyStateBoard board([&] { ++added; }, [&] { ++resumed; }, [&] { ++schedules; }, [](SettingsTab) {});
    ASSERT_EQ(board.cards().size(), 3);
    EXPECT_EQ(board.cards().at(0)->title(), u"Add a project"_s);
    EXPECT_EQ(board.cards().at(1)->subtitle(), u"Continue a previous Claude session"_s);
    EXPECT_EQ(board.cards().at(2)->accessibleName(), u"Recurring tasks. Run a prompt on a schedule"_s);
    // One click per card must leave each counter at 1; a second card wired to the first callback
    // would give (2, 0, 1).
    for (ActionCard* card : board.cards())
        card->click();
    EXPECT_EQ(std::tuple(added, resumed, schedules), std::tuple(1, 1, 1));

    const struct {
        int width;
        int columns;
    } cases[] = {{1200, 2}, {640, 2}, {540, 1}, {360, 1}};
    // One board is reused from wide to narrow, so the step from 640 to 540 also checks that a
    // shown board regroups its cards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        board.resize(c.width, 600);
        board.show();
        QApplication::processEvents();
        EXPECT_EQ(board.columns(), c.columns);
        for (ActionCard* card : board.cards()) {
            EXPECT_LE(card->parentWidget()->width(), EmptyStateBoard::maximumGridWidth);
            EXPECT_GE(card->height(), card->heightForWidth(card->width())) << "the subtitle is never cut";
        }
    }
    // A narrow card wraps its subtitle onto more lines instead of cutting it.
    EXPECT_GT(board.cards().at(1)->heightForWidth(120), board.cards().at(1)->heightForWidth(400));
}

} // namespace
