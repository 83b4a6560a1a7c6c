#include "IssuePrinters.h"

#include <issues/IssueKanban.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

IssueGraph::Node card(const QString& id, const IssueStatus& status)
{
    IssueGraph::Node node;
    node.id = id;
    node.key = id.toLower();
    node.status = status;
    return node;
}

QStringList layout(const IssueKanban::Board& board)
{
    QStringList result;
    for (const IssueKanban::Column& column : board.columns) {
        QStringList ids;
        for (const IssueGraph::Node& n : column.cards)
            ids << n.id;
        result << column.id() + u": "_s + ids.join(u' ');
    }
    return result;
}

} // namespace

TEST(IssueKanban, NoNodes)
{
    const IssueKanban::Board board = IssueKanban::board({});
    EXPECT_TRUE(board.columns.isEmpty());
    EXPECT_EQ(board.emptyKnownStatuses, IssueStatus::knownStatuses());
    EXPECT_EQ(board.cardCount(), 0);
}

TEST(IssueKanban, ColumnsInStatusOrderAndCardsInNaturalOrder)
{
    const QList<IssueGraph::Node> nodes = {
        card(u"X-10"_s, IssueStatus::done()),
        card(u"X-3"_s, IssueStatus::other(u"Waiting"_s)),
        card(u"X-9"_s, IssueStatus::done()),
        card(u"X-1"_s, IssueStatus::todo()),
        card(u"X-2"_s, IssueStatus::unset()),
        card(u"X-4"_s, IssueStatus::other(u"later"_s)),
        card(u"X-5"_s, IssueStatus::other(u"waiting"_s)),
    };
    const IssueKanban::Board board = IssueKanban::board(nodes);
    EXPECT_EQ(layout(board), (QStringList{u"todo: X-1"_s, u"done: X-9 X-10"_s, u"later: X-4"_s,
                                          u"Waiting: X-3"_s, u"waiting: X-5"_s, u"(unset): X-2"_s}));
    EXPECT_EQ(board.emptyKnownStatuses,
              (QList<IssueStatus>{IssueStatus::doing(), IssueStatus::blocked(), IssueStatus::review(),
                                  IssueStatus::cancelled()}));
    EXPECT_EQ(board.cardCount(), nodes.size());
}

TEST(IssueKanban, FilterAndCards)
{
    const IssueKanban::Board board =
        IssueKanban::board({card(u"A-1"_s, IssueStatus::todo()), card(u"A-2"_s, IssueStatus::done())});
    EXPECT_EQ(board.filtered(std::nullopt), board);
    const IssueKanban::Board done = board.filtered(IssueStatus::done());
    EXPECT_EQ(layout(done), (QStringList{u"done: A-2"_s}));
    EXPECT_TRUE(done.emptyKnownStatuses.isEmpty());
    const IssueKanban::Board review = board.filtered(IssueStatus::review());
    EXPECT_TRUE(review.columns.isEmpty());
    EXPECT_TRUE(review.emptyKnownStatuses.isEmpty());
    EXPECT_TRUE(board.cards(IssueStatus::unset()).isEmpty());
    EXPECT_EQ(board.cards(IssueStatus::todo()).value(0).id, u"A-1"_s);
}
