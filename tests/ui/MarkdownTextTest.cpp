#include <markdown/MarkdownStyle.h>
#include <ui/markdown/MarkdownText.h>

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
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
