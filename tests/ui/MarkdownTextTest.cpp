#include "DrawnText.h"

#include <markdown/MarkdownStyle.h>
#include <ui/markdown/MarkdownText.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QList<QWidget*> blockViews(MarkdownText& view)
{
    QList<QWidget*> out;
    for (int i = 0; i < view.layout()->count(); ++i)
        out.append(view.layout()->itemAt(i)->widget());
    return out;
}

// What a label shows, as plain text.
QString shown(const QLabel* label)
{
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

QList<QLabel*> labels(QWidget* root)
{
    return root->findChildren<QLabel*>(Qt::FindChildrenRecursively);
}

int ruleCount(QWidget* root)
{
    int n = 0;
    for (QFrame* f : root->findChildren<QFrame*>()) {
        if (f->objectName() == u"markdownFill"_s && f->maximumHeight() == 1)
            ++n;
    }
    return n;
}

} // namespace

TEST(MarkdownText, HeadingsInsetsRulesAndFonts)
{
    MarkdownText view;
    view.setText(u"# One\ntext\n## Two\n### Three\n#### Four\n###### Six"_s);
    const QList<QWidget*> blocks = blockViews(view);
    ASSERT_EQ(blocks.size(), 6);
    EXPECT_EQ(blocks[0]->contentsMargins().top(), 0);
    EXPECT_EQ(blocks[2]->contentsMargins().top(), 12);
    EXPECT_EQ(view.layout()->spacing(), 12);
    EXPECT_EQ(ruleCount(blocks[0]), 1);
    EXPECT_EQ(ruleCount(blocks[2]), 1);
    EXPECT_EQ(ruleCount(blocks[3]), 0);
    const QFont four = labels(blocks[4]).front()->font();
    EXPECT_EQ(four, labels(blocks[5]).front()->font());
    EXPECT_EQ(four.weight(), QFont::DemiBold);
    EXPECT_EQ(four.pointSizeF(), MarkdownStyle::font(MarkdownStyle::FontRole::blockBody).pointSizeF());
    EXPECT_GT(labels(blocks[0]).front()->font().pointSizeF(), labels(blocks[2]).front()->font().pointSizeF());
}

TEST(MarkdownText, ListLabelsAndInsets)
{
    MarkdownText view;
    view.setText(u"1. a\n1. b\n1. c\n- d\n1. e\n    - deep\n      - deeper"_s);
    QWidget* list = blockViews(view).front();
    QStringList markers;
    QList<int> insets;
    for (QWidget* row : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        insets.append(row->layout()->contentsMargins().left());
        const QList<QLabel*> rowLabels = row->findChildren<QLabel*>();
        markers.append(rowLabels.size() == 2 ? rowLabels.front()->text() : u"•"_s);
    }
    EXPECT_EQ(markers, (QStringList{u"1."_s, u"2."_s, u"3."_s, u"•"_s, u"1."_s, u"•"_s, u"•"_s}));
    EXPECT_EQ(insets, (QList<int>{22, 22, 22, 22, 22, 46, 70}));
}

TEST(MarkdownText, MermaidOnlyWhenAskedAndExact)
{
    int diagrams = 0;
    MarkdownText::setDiagramFactory([&](const QString& source, QWidget* parent) {
        ++diagrams;
        auto* w = new QLabel(parent);
        w->setObjectName(u"diagram"_s);
        w->setText(source);
        return w;
    });
    MarkdownText view;
    view.setText(u"```mermaid\ngraph TD\n```\n\n```Mermaid\nx\n```"_s);
    EXPECT_EQ(diagrams, 0); // diagrams are off by default
    view.setRenderMermaid(true);
    EXPECT_EQ(diagrams, 1);
    const QList<QWidget*> blocks = blockViews(view);
    EXPECT_EQ(blocks[0]->objectName(), u"diagram"_s);
    EXPECT_EQ(labels(blocks[1]).front()->text(), u"x"_s);
    MarkdownText::setDiagramFactory({});
    view.setText(u"```mermaid\ngraph LR\n```"_s);
    EXPECT_EQ(labels(blockViews(view).front()).front()->text(), u"graph LR"_s);
}

TEST(MarkdownText, RaggedTablesAndStruckCells)
{
    MarkdownText view;
    view.setText(u"| a | b |\n|---|---|\n| 1 | ~~2~~ | 3 |"_s);
    QWidget* table = blockViews(view).front();
    auto* grid = qobject_cast<QGridLayout*>(table->layout());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columnCount(), 3);
    auto* headerThird = qobject_cast<QLabel*>(grid->itemAtPosition(0, 2)->widget());
    ASSERT_TRUE(headerThird);
    EXPECT_EQ(shown(headerThird), QString());
    auto* struck = qobject_cast<QLabel*>(grid->itemAtPosition(2, 1)->widget());
    ASSERT_TRUE(struck);
    EXPECT_TRUE(struck->text().contains(u"<s>2</s>"_s));
    EXPECT_EQ(grid->horizontalSpacing(), 22);
}

TEST(MarkdownText, ReplyTextIsEscaped)
{
    MarkdownText view;
    view.setText(u"<img src=x onerror=y> &amp; **b**"_s);
    const auto* label = qobject_cast<QLabel*>(blockViews(view).front());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    EXPECT_EQ(shown(label), u"<img src=x onerror=y> &amp; b"_s);
    EXPECT_FALSE(label->openExternalLinks());
}

// What a table view shows, cell by cell: grid row, column and text.
QStringList tableCells(QWidget* table)
{
    auto* grid = qobject_cast<QGridLayout*>(table->layout());
    QStringList cells;
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            QLayoutItem* item = grid->itemAtPosition(r, c);
            if (const auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr)
                cells.append(u"%1,%2 %3"_s.arg(r).arg(c).arg(shown(label)));
        }
    }
    return cells;
}

// A streamed text builds views only for what it added: earlier blocks and table rows keep their views.
TEST(MarkdownText, StreamingKeepsTheViewsOfWhatWasThere)
{
    const QString text =
        u"Intro **text**\n\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | [x](y) |\n| 5 | 6 | 7 |"_s;
    const qsizetype firstRows = text.indexOf(u"| 3"_s);
    MarkdownText view;
    view.setText(text.left(firstRows));
    QPointer<QWidget> intro = blockViews(view).at(0);
    QPointer<QWidget> table = blockViews(view).at(1);
    auto* grid = qobject_cast<QGridLayout*>(table->layout());
    ASSERT_TRUE(grid);
    QPointer<QWidget> firstCell = grid->itemAtPosition(2, 0)->widget();
    const qsizetype ragged = text.indexOf(u"| 5"_s);
    for (qsizetype end = firstRows + 1; end < ragged; ++end) {
        view.setText(text.left(end));
        ASSERT_EQ(blockViews(view).size(), 2);
    }
    EXPECT_TRUE(intro);
    EXPECT_TRUE(firstCell);
    EXPECT_EQ(blockViews(view).at(1), table.data());

    MarkdownText fresh;
    for (qsizetype end = ragged; end <= text.size(); ++end) {
        view.setText(text.left(end));
        fresh.setText(text.left(end));
        ASSERT_EQ(tableCells(blockViews(view).at(1)), tableCells(blockViews(fresh).at(1))) << end;
    }
    EXPECT_TRUE(intro);
    // The third column came with the last row, so the table was built anew for it.
    EXPECT_EQ(qobject_cast<QGridLayout*>(blockViews(view).at(1)->layout())->columnCount(), 3);

    // A shorter text drops the rows it no longer has.
    view.setText(text.left(firstRows));
    fresh.setText(text.left(firstRows));
    EXPECT_EQ(tableCells(blockViews(view).at(1)), tableCells(blockViews(fresh).at(1)));
}

// A text read again after one place in it changed (a board's status cell) keeps the views of the blocks
// around the change, before and after it, and shows what a fresh view shows; a heading that comes to open
// the text has no room above it.
TEST(MarkdownText, AChangeInTheMiddleKeepsTheViewsBeforeAndAfterIt)
{
    const QString before =
        u"# 보드\n\n| ID | 상태 |\n|---|---|\n| WEB-1 | `todo` |\n\n## 기록\n\n- 한 줄\n- 두 줄"_s;
    const QString after = QString(before).replace(u"`todo`"_s, u"`done`"_s);
    MarkdownText view;
    view.setText(before);
    const QList<QWidget*> was = blockViews(view);
    ASSERT_EQ(was.size(), 4);
    view.setText(after);
    const QList<QWidget*> now = blockViews(view);
    ASSERT_EQ(now.size(), 4);
    EXPECT_EQ(now.at(0), was.at(0));
    EXPECT_EQ(now.at(2), was.at(2));
    EXPECT_EQ(now.at(3), was.at(3));
    MarkdownText fresh;
    fresh.setText(after);
    EXPECT_EQ(tableCells(now.at(1)), tableCells(blockViews(fresh).at(1)));

    view.setText(u"## 기록\n\n- 한 줄\n- 두 줄"_s);
    ASSERT_EQ(blockViews(view).size(), 2);
    EXPECT_EQ(blockViews(view).at(0), was.at(2));
    EXPECT_EQ(blockViews(view).at(0)->contentsMargins().top(), 0);
}

// A heading that opened the text keeps its view when something is written above it, and takes the room a
// heading below other blocks has: the view looks as one given the new text at once.
TEST(MarkdownText, AHeadingPushedDownFromTheTopGetsItsRoomAbove)
{
    MarkdownText view;
    view.setText(u"## 기록\n\n- 한 줄\n- 두 줄"_s);
    QWidget* heading = blockViews(view).at(0);
    ASSERT_EQ(heading->contentsMargins().top(), 0);
    const QString pushed = u"머리말 한 줄.\n\n## 기록\n\n- 한 줄\n- 두 줄"_s;
    view.setText(pushed);
    ASSERT_EQ(blockViews(view).size(), 3);
    ASSERT_EQ(blockViews(view).at(1), heading);
    EXPECT_EQ(heading->contentsMargins().top(), 12);

    MarkdownText fresh;
    fresh.setText(pushed);
    QList<QImage> drawn;
    for (MarkdownText* shown : {&view, &fresh}) {
        shown->resize(400, 10);
        shown->show();
        shown->resize(400, shown->heightForWidth(400));
        QApplication::processEvents();
        drawn.append(shown->grab().toImage());
    }
    EXPECT_EQ(blockViews(view).at(1)->geometry(), blockViews(fresh).at(1)->geometry());
    EXPECT_EQ(drawn.at(0), drawn.at(1));
}

// Renders every block kind offscreen to a PNG for a person to look at.
TEST(MarkdownText, ScreenshotOfEveryBlockKind)
{
    const QFont original = QApplication::font();
    QApplication::setFont(QFont(u"DejaVu Sans"_s, 10));
    MarkdownText view;
    view.setText(u"# 문서 제목\n\n첫 문단은 **굵게**, *기울임*, `코드`, ~~취소~~ 와 "
                 u"[링크](https://example.com)를 담고 "
                 u"한 줄을 넘길 만큼 길게 이어집니다 so that the line spacing shows.\n\n"
                 u"## 목록\n\n1. one\n2. two\n   - nested\n     - deeper\n- [x] done\n- [ ] later\n\n"
                 u"### 코드\n\n```cpp\nint x = 1; // 주석\n```\n\n> 인용문\n> - with a list\n\n"
                 u"| 이름 | 값 |\n|---|---|\n| 가 | 1 |\n| 나 | ~~2~~ | extra |\n\n---\n\n#### 작은 제목"_s);
    view.resize(560, 10);
    view.show();
    view.resize(560, view.heightForWidth(560) > 0 ? view.heightForWidth(560) : view.sizeHint().height());
    QApplication::processEvents();
    const QImage image = view.grab().toImage();
    ASSERT_TRUE(image.save(QDir::temp().filePath(u"vorn-markdown-blocks.png"_s)));
    EXPECT_GT(image.height(), 400);
    QApplication::setFont(original);
}

// A column's separator cell sets how its cells sit ("--:" at the end, ":-:" in the middle), and the cells
// of one row stand on one baseline whatever fonts their first lines need: an emoji or Hangul beside Latin
// text no longer sits lower than its neighbours.
TEST(MarkdownText, TableColumnsFollowTheirAlignmentAndARowKeepsOneBaseline)
{
    MarkdownText view;
    view.setText(u"| state | note | n |\n|---|:---:|---:|\n| ✅ done | text | 12 |\n| 🚀 | go | 3 |\n"
                 u"| 없음 | plain | 1234 |\n| ok | 가나 | 5 |"_s);
    view.resize(560, 10);
    view.show();
    view.resize(560, view.heightForWidth(560));
    QApplication::processEvents();
    QApplication::processEvents();
    DrawnText drawn(view.size());
    view.render(&drawn);
    QHash<QString, DrawnText::Placement> at;
    for (qsizetype i = 0; i < drawn.runs().size(); ++i)
        at.insert(drawn.runs().at(i).trimmed(), drawn.placements().at(i));
    for (const QString& run : {u"state"_s, u"note"_s, u"n"_s, u"done"_s, u"text"_s, u"12"_s, u"3"_s,
                               u"1234"_s, u"없음"_s, u"plain"_s, u"가나"_s, u"ok"_s, u"5"_s})
        ASSERT_TRUE(at.contains(run)) << run.toStdString() << " in " << drawn.all().toStdString();

    // Each row's cells on one baseline (to the pixel the layout rounds to).
    const QList<QStringList> rows = {{u"state"_s, u"note"_s, u"n"_s},
                                     {u"done"_s, u"text"_s, u"12"_s},
                                     {u"go"_s, u"3"_s},
                                     {u"없음"_s, u"plain"_s, u"1234"_s},
                                     {u"ok"_s, u"가나"_s, u"5"_s}};
    for (const QStringList& row : rows) {
        for (const QString& cell : row)
            EXPECT_NEAR(at[cell].baseline.y(), at[row.first()].baseline.y(), 0.5)
                << cell.toStdString() << " beside " << row.first().toStdString();
    }
    // "--:" ends its cells on one right edge; ":-:" centres them on one middle; the first column starts
    // them on one left edge.
    const QFontMetricsF metrics(MarkdownStyle::font(MarkdownStyle::FontRole::blockTable));
    const auto right = [&](const QString& cell) {
        return at[cell].baseline.x() + metrics.horizontalAdvance(cell);
    };
    EXPECT_NEAR(right(u"12"_s), right(u"1234"_s), 1.0);
    EXPECT_NEAR(right(u"3"_s), right(u"1234"_s), 1.0);
    EXPECT_GT(at[u"12"_s].baseline.x(), at[u"1234"_s].baseline.x());
    const auto middle = [&](const QString& cell) {
        return at[cell].baseline.x() + metrics.horizontalAdvance(cell) / 2;
    };
    EXPECT_NEAR(middle(u"text"_s), middle(u"plain"_s), 1.0);
    EXPECT_GT(at[u"text"_s].baseline.x(), at[u"plain"_s].baseline.x());
    EXPECT_EQ(at[u"없음"_s].baseline.x(), at[u"ok"_s].baseline.x());
}

// A long text built in slices shows the start at once and, once built, what a view built whole shows, also
// when the text changes while it is being built: before the built part ends, after it, or with rows gone.
TEST(MarkdownText, ATextChangedWhileItIsBuiltInSlicesEndsAsAWholeBuiltViewShowsIt)
{
    const auto text = [](int rows, int changedRow) {
        QString md = u"# 보드\n\n| ID | 상태 |\n|---|--:|\n"_s;
        for (int n = 1; n <= rows; ++n)
            md += u"| WEB-%1 | `%2` |\n"_s.arg(n).arg(n == changedRow ? u"done"_s : u"todo"_s);
        md += u"\n## 기록\n\n"_s;
        for (int n = 1; n <= 120; ++n)
            md += u"%1. 줄 %1\n"_s.arg(n);
        return md;
    };
    const auto shownBy = [](MarkdownText& view) {
        QStringList out;
        for (QWidget* block : blockViews(view)) {
            if (block->objectName() == u"markdownTable"_s) {
                out += tableCells(block);
                continue;
            }
            for (QLabel* label : labels(block))
                out.append(shown(label));
        }
        return out;
    };
    struct Case {
        const char* name;
        int rows;
        int changedRow;
    };
    for (const Case& c : {Case{"a built row changed", 400, 2}, Case{"a row still to build changed", 400, 390},
                          Case{"rows added", 420, 0}, Case{"rows gone", 30, 0}}) {
        MarkdownText view;
        view.setBuildsInSlices(true);
        view.setText(text(400, 0));
        ASSERT_TRUE(view.isBuilding()) << c.name;
        const QStringList start = shownBy(view);
        EXPECT_TRUE(start.contains(u"2,0 WEB-1"_s)) << c.name;
        EXPECT_FALSE(start.contains(u"800,0 WEB-400"_s)) << c.name;
        QApplication::processEvents();
        view.setText(text(c.rows, c.changedRow));
        for (int turn = 0; turn < 100'000 && view.isBuilding(); ++turn)
            QApplication::processEvents();
        ASSERT_FALSE(view.isBuilding()) << c.name;
        MarkdownText whole;
        whole.setText(text(c.rows, c.changedRow));
        EXPECT_FALSE(whole.isBuilding()) << c.name;
        EXPECT_EQ(shownBy(view), shownBy(whole)) << c.name;
    }
}
