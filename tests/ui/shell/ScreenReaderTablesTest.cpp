// The issue list and the version history as a screen reader reads them: every child and every cell asked
// for, the keyboard moving the row, and the rows changing under a reader that still counts the old ones.
// Nothing of it may print Qt's accessibility warnings.

#include <core/prefs/Preferences.h>
#include <issues/IssueStore.h>
#include <ui/issues/IssueListPane.h>
#include <ui/kit/AccessibleWindows.h>
#include <ui/version/GitGraphView.h>
#include <ui/version/VersionPanelView.h>

#include "support/GitRepoBuilder.h"
#include "support/LogCapture.h"
#include "support/Wait.h"
#include "ui/issues/IssueWindowFixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QFile>
#include <QListView>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What a reader asks of a list or table: each child up to the count it last heard (which may be more than
// there are now), and each cell of the table reading, one past the last row and column as well.
void readAll(QAbstractItemView* view, int countHeard)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(face);
    for (int i = 0; i < std::max(countHeard, face->childCount()) + 2; ++i)
        if (QAccessibleInterface* child = face->child(i)) {
            (void)child->text(QAccessible::Name);
            (void)face->indexOfChild(child);
        }
    QAccessibleTableInterface* table = face->tableInterface();
    ASSERT_TRUE(table);
    for (int row = 0; row <= table->rowCount(); ++row)
        for (int column = 0; column <= table->columnCount(); ++column)
            if (QAccessibleInterface* cell = table->cellAt(row, column))
                (void)cell->text(QAccessible::Name);
    (void)table->selectedCells();
}

} // namespace

TEST(ScreenReaderTables, ReadingTheIssueListAndTheHistoryPrintsNoAccessibilityWarning)
{
    AccessibleWindows::install();
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    const LogCapture log(u"QAccessible"_s);

    IssueWindowFixture f;
    for (int i = 1; i <= 4; ++i)
        f.write(u"WEB-00%1-work.md"_s.arg(i),
                IssueWindowFixture::issue(u"WEB-00%1"_s.arg(i), u"일감 %1"_s.arg(i), u"todo"_s, u"M1"_s));
    f.chooseIssueFolder();
    IssueTrackerBody& body = f.open();
    QListView* issues = body.listPane()->view();
    issues->setFocus();
    readAll(issues, 0);
    const int heard = QAccessible::queryAccessibleInterface(issues)->childCount();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(issues, Qt::Key_Down);
    // Two issues go while the reader still counts them.
    QFile::remove(f.folder + u"/WEB-003-work.md"_s);
    QFile::remove(f.folder + u"/WEB-004-work.md"_s);
    body.reload();
    ASSERT_TRUE(f.settle());
    ASSERT_LT(QAccessible::queryAccessibleInterface(issues)->childCount(), heard);
    readAll(issues, heard);

    GitRepoBuilder::isolate(f.home);
    GitRepoBuilder repo(f.home.path() + u"/repo"_s);
    for (int i = 1; i <= 4; ++i)
        repo.commit(u"c%1"_s.arg(i));
    repo.write(u"a.txt"_s, "dirty\n");
    VersionPanelView panel(repo.path(), VersionRequester::none(), 0, std::nullopt, f.preferences.get());
    panel.resize(720, 600);
    panel.show();
    ASSERT_TRUE(TestWait::until([&] { return panel.isLoaded() && panel.status(); }));
    GitGraphView* history = panel.graphView();
    history->setFocus();
    readAll(history, 0);
    const int rows = QAccessible::queryAccessibleInterface(history)->childCount();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(history, Qt::Key_Down);
    repo.git({u"reset"_s, u"-q"_s, u"--hard"_s, u"HEAD~2"_s});
    panel.reload();
    ASSERT_TRUE(TestWait::until([&] { return panel.loadCount() == 2; }));
    ASSERT_LT(QAccessible::queryAccessibleInterface(history)->childCount(), rows);
    readAll(history, rows);

    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}
