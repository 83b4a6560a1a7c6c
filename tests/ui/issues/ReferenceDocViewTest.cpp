// The board's rendered view with a long table, through the issue window: the first screen comes with the
// text, the rest of the table as the event loop builds it, and the end of the view then shows the last row.

#include "IssueWindowFixture.h"
#include "ui/PointerWheel.h"

#include <ui/issues/IssueTrackerHeader.h>
#include <ui/issues/ReferenceDocView.h>
#include <ui/markdown/MarkdownText.h>

#include "support/Wait.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct BoardCell {
    int row; // -1 for the header
    int column;
    QLabel* label;
    QString text;
};

// The cells of the board's table view, as its grid holds them.
QList<BoardCell> boardCells(ReferenceDocView* view)
{
    auto* table = view->markdown()->findChild<QWidget*>(u"markdownTable"_s);
    QList<BoardCell> cells;
    if (!table)
        return cells;
    auto* grid = qobject_cast<QGridLayout*>(table->layout());
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
        if (!label || row % 2 != 0)
            continue;
        QTextDocument doc;
        doc.setHtml(label->text());
        cells.append({row / 2 - 1, column, label, doc.toPlainText()});
    }
    return cells;
}

// The rows whose cells stand in the view's viewport, each as its cells' texts from left to right.
QMap<int, QStringList> boardRowsInView(ReferenceDocView* view)
{
    QWidget* viewport = view->findChild<QScrollArea*>()->viewport();
    QMap<int, QMap<int, QString>> seen;
    for (const BoardCell& cell : boardCells(view)) {
        const QRect at(cell.label->mapTo(viewport, QPoint(0, 0)), cell.label->size());
        if (cell.label->isVisible() && at.intersects(viewport->rect()))
            seen[cell.row][cell.column] = cell.text;
    }
    QMap<int, QStringList> rows;
    for (auto row = seen.cbegin(); row != seen.cend(); ++row)
        rows[row.key()] = row.value().values();
    return rows;
}

QStringList boardRow(int n)
{
    return {u"WEB-%1"_s.arg(n), u"작업 %1"_s.arg(n), u"%1d"_s.arg(n % 9 + 1), u"todo"_s};
}

void layOutNow()
{
    for (int pass = 0; pass < 4; ++pass)
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

TEST(ReferenceDocView, ALongBoardTableShowsItsFirstScreenAtOnceAndItsLastRowOnceBuilt)
{
    IssueWindowFixture f;
    constexpr int rows = 240;
    QString board = u"# 이슈 보드\n\n| ID | 제목 | 추정 | 상태 |\n|---|---|--:|---|\n"_s;
    for (int n = 1; n <= rows; ++n)
        board += u"| [WEB-%1](WEB-%1-task.md) | 작업 %1 | %2d | `todo` |\n"_s.arg(n).arg(n % 9 + 1);
    f.write(u"WEB-001-task.md"_s, IssueWindowFixture::issue(u"WEB-001"_s, u"작업 1"_s, u"todo"_s));
    f.write(u"BOARD.md"_s, board);
    f.chooseIssueFolder();
    IssueTrackerBody& body = f.open();
    body.header()->boardButton()->click();
    ReferenceDocView* view = body.referenceView();
    ASSERT_TRUE(view);

    // What the view shows as the text arrives, before the event loop runs again.
    qsizetype builtFirst = -1;
    QMap<int, QStringList> firstScreen;
    std::string seen;
    QObject::connect(view, &ReferenceDocView::loaded, view, [&] {
        builtFirst = boardCells(view).size() / 4 - 1;
        layOutNow();
        firstScreen = boardRowsInView(view);
        const QWidget* viewport = view->findChild<QScrollArea*>()->viewport();
        seen += "loaded: view shown " + std::to_string(view->isVisible()) + ", " +
                std::to_string(boardCells(view).size()) + " cells, viewport " +
                std::to_string(viewport->width()) + "x" + std::to_string(viewport->height()) + "; ";
    });
    ASSERT_TRUE(TestWait::until([&] { return builtFirst >= 0; }));
    EXPECT_LT(builtFirst, rows) << "the whole table was built before the window could go on";
    // The header and the first rows, in order, down past the foot of the view.
    ASSERT_FALSE(firstScreen.isEmpty()) << seen;
    EXPECT_EQ(firstScreen.firstKey(), -1);
    EXPECT_EQ(firstScreen.value(-1), (QStringList{u"ID"_s, u"제목"_s, u"추정"_s, u"상태"_s}));
    EXPECT_EQ(firstScreen.size(), firstScreen.lastKey() + 2);
    EXPECT_GT(firstScreen.size(), 10);
    for (int r = 0; r <= firstScreen.lastKey(); ++r)
        EXPECT_EQ(firstScreen.value(r), boardRow(r + 1));
    EXPECT_LT(firstScreen.lastKey() + 1, builtFirst) << "the first screen is not full";

    ASSERT_TRUE(TestWait::until([&] { return !view->markdown()->isBuilding(); }));
    layOutNow();
    const QList<BoardCell> cells = boardCells(view);
    ASSERT_EQ(cells.size(), (rows + 1) * 4);

    // The wheel brings the end into view: the last row, whole, its estimate set right as the column asks.
    auto* scroll = view->findChild<QScrollArea*>();
    QScrollBar* bar = scroll->verticalScrollBar();
    QWidget* window = view->window();
    const QPoint middle = scroll->viewport()->mapTo(window, scroll->viewport()->rect().center());
    for (int turn = 0; turn < 1000 && (bar->value() == 0 || bar->value() < bar->maximum()); ++turn)
        PointerWheel::turn(window, middle, -3);
    layOutNow();
    const QMap<int, QStringList> end = boardRowsInView(view);
    ASSERT_FALSE(end.isEmpty());
    EXPECT_EQ(end.lastKey(), rows - 1);
    EXPECT_EQ(end.value(rows - 1), boardRow(rows));
    for (const BoardCell& cell : cells) {
        if (cell.row == rows - 1) {
            EXPECT_EQ(bool(cell.label->alignment() & Qt::AlignRight), cell.column == 2) << cell.column;
        }
    }

    // Page Up from the keyboard goes back to the head of the board.
    scroll->setFocus(Qt::OtherFocusReason);
    for (int press = 0; press < 1000 && bar->value() > 0; ++press)
        QTest::keyClick(scroll, Qt::Key_PageUp);
    layOutNow();
    EXPECT_EQ(boardRowsInView(view).firstKey(), -1);
}
