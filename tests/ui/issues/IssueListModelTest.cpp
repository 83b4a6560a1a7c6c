/*
 * Checks the issue list at two levels: the model alone, under Qt's model tester and through its
 * tooltips, and the pane that shows it, through the accessibility interface. All tests build the
 * same small groups from generated Markdown and address rows by paths such as /issues/A-1.md;
 * nothing is written to disk.
 */
#include <issues/IssueDocument.h>
#include <ui/issues/IssueListModel.h>
#include <ui/issues/IssueListPane.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QItemSelectionModel>
#include <QListView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

IssueItem item(const QString& id, const QString& predecessors)
{
    QString md = u"# "_s + id + u" · "_s + id + u" 작업\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n"_s;
    // Without predecessors the table has no 선행 row at all, which is a different input from a row
    // with an empty value.
    if (!predecessors.isEmpty())
        md += u"| 선행 | "_s + predecessors + u" |\n"_s;
    return {u"/issues/"_s + id + u".md"_s, IssueDocument::parse(md, id + u".md"_s)};
}

QList<IssueGroup> groups()
{
    IssueBoard::Row backlog;
    backlog.id = u"A-9"_s;
    backlog.title = u"백로그"_s;
    // A-1 has no predecessor, A-2 a struck one, and A-3 an open A-1 beside a struck A-2. A-9 is a
    // bare backlog row with no document.
    return {IssueGroup{u"M1"_s, u"M1"_s, {item(u"A-1"_s, {}), item(u"A-2"_s, u"~~`A-1`~~"_s)}, {backlog}},
            IssueGroup{QString(), u"마일스톤 미배정"_s, {item(u"A-3"_s, u"`A-1` · ~~`A-2`~~"_s)}, {}}};
}

} // namespace

TEST(IssueListModel, PassesTheModelTesterThroughResetsAndSelection)
{
    IssueListModel model;
    // Fatal mode aborts at the first inconsistency, so the calls below are themselves the checks;
    // the tester has to be attached before them to see their signals.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setGroups(groups(), {});
    model.setSelectedPath(u"/issues/A-2.md"_s);
    model.setGroups(groups(), {u"M1"_s});
    model.setSelectedPath(u"/issues/A-3.md"_s);
    model.setSelectedPath(QString());
    model.setGroups({}, {});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(IssueListModel, OnlyAnAllStruckPredecessorBadgeExplainsItself)
{
    IssueListModel model;
    model.setGroups(groups(), {});
    const struct {
        const char* id;
        QString help;
    } cases[] = {
        {"A-1", QString()}, // no predecessors
        {"A-2", u"선행이 모두 해소됐습니다(파일에 취소선으로 적혀 있습니다)"_s},
        {"A-3", QString()}, // one still open: the orange badge
    };
    for (const auto& c : cases) {
        const int row = model.rowOfPath(u"/issues/"_s + QString::fromLatin1(c.id) + u".md"_s);
        ASSERT_GE(row, 0) << c.id;
        EXPECT_EQ(model.data(model.index(row), Qt::ToolTipRole).toString(), c.help) << c.id;
    }
}

TEST(IssueListPane, TheOpenRowIsSelectedForAssistiveTechnology)
{
    IssueListPane pane;
    pane.resize(400, 400);
    pane.show(groups(), {}, false);
    // The pane's own show takes groups, so the widget's has to be named.
    pane.QWidget::show();
    pane.setSelectedPath(u"/issues/A-2.md"_s);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(pane.view());
    ASSERT_TRUE(list && list->tableInterface());
    const auto selected = [&](const QString& id) {
        const int row = pane.model()->rowOfPath(u"/issues/"_s + id + u".md"_s);
        QAccessibleInterface* cell = list->tableInterface()->cellAt(row, 0);
        // Comparing the name first keeps a wrong row from passing unnoticed as an unselected one.
        EXPECT_TRUE(cell && cell->text(QAccessible::Name).startsWith(id)) << id.toStdString();
        return cell && cell->state().selected;
    };
    EXPECT_TRUE(selected(u"A-2"_s));
    EXPECT_FALSE(selected(u"A-1"_s));
    // A reload keeps the open row selected (the view's selection, which the accessibility layer reads
    // afresh after a reset); choosing another moves the state.
    const auto inView = [&](const QString& id) {
        return pane.view()->selectionModel()->isSelected(
            pane.model()->index(pane.model()->rowOfPath(u"/issues/"_s + id + u".md"_s)));
    };
    pane.show(groups(), {}, false);
    EXPECT_TRUE(inView(u"A-2"_s));
    pane.setSelectedPath(u"/issues/A-3.md"_s);
    EXPECT_TRUE(selected(u"A-3"_s));
    EXPECT_FALSE(inView(u"A-2"_s));
}
