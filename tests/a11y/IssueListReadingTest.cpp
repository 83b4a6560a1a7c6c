// The issue list as a screen reader hears it: rows made anew while the keyboard is elsewhere in its window
// (a search typed, the list read again) take the list's current row back quietly, since only a list that
// holds the focus says a row of it took the focus; and the row it says took the focus is still there when
// the reader asks what it is.

#include "AtspiReader.h"
#include "Desk.h"

#include <issues/IssueStore.h>
#include <ui/issues/IssueListModel.h>
#include <ui/issues/IssueListPane.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerHeader.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/shell/WindowId.h>

#include "support/Wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

TEST(IssueListReading, TheListSaysARowTookTheFocusOnlyWhileItHoldsTheFocus)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    auto* issues = qobject_cast<IssueTrackerView*>(desk.open(WindowId::issues(), u"web"_s));
    ASSERT_NE(issues, nullptr);
    IssueTrackerBody& body = *issues->body();
    ASSERT_TRUE(TestWait::until(
        [&] { return !body.store().isLoading() && body.listPane()->model()->rowCount() > 2; }));
    issues->show();
    issues->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(issues));
    QListView* list = body.listPane()->view();
    QLineEdit* search = body.header()->searchField();
    const AtspiNode listNode = reader->nodeOf(list);
    const AtspiNode searchNode = reader->nodeOf(search);
    reader->listenForFocus();
    const auto quiet = qScopeGuard([&] { reader->stopListening(); });
    // The keyboard on the list's group header, then on to the search field.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Home);
    ASSERT_TRUE(TestWait::until([&] { return list->currentIndex().row() == 0; }));
    ASSERT_EQ(body.listPane()->model()->rowAt(0).kind, IssueListModel::Row::Kind::group);
    search->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(TestWait::until([&] { return reader->focusEvents().contains(searchNode); }));
    reader->forgetFocusEvents();

    // A search typed, then the list read again (Ctrl+R), the keyboard staying in the search field.
    QTest::keyClicks(search, u"001"_s);
    ASSERT_TRUE(TestWait::until([&] { return search->text() == u"001"_s; }));
    ASSERT_TRUE(TestWait::until([&] { return body.listPane()->model()->rowCount() == 2; }));
    QTest::keyClick(search, Qt::Key_Backspace);
    ASSERT_TRUE(TestWait::until([&] { return search->text() == u"00"_s; }));
    int reads = 0;
    QObject::connect(&body.store(), &IssueStore::loaded, search, [&] { ++reads; });
    QTest::keyClick(search, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(TestWait::until([&] { return reads > 0 && !body.store().isLoading(); }));
    ASSERT_EQ(QApplication::focusWidget(), search);
    // Whatever the list would say comes meanwhile.
    TestWait::spin(300);
    QStringList heard;
    for (const AtspiNode& node : reader->focusEvents())
        heard.append(reader->describe(node));
    EXPECT_TRUE(heard.isEmpty()) << heard.join(u" | "_s).toStdString();

    // Back on the list, the keyboard's moves are heard on its rows.
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(TestWait::until([&] { return !reader->focusEvents().isEmpty(); }));
    reader->forgetFocusEvents();
    const int from = list->currentIndex().row();
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(TestWait::until([&] { return list->currentIndex().row() == from + 1; }));
    // The row after the group header is its first issue.
    std::optional<AtspiNode> heardRow;
    ASSERT_TRUE(TestWait::until([&] {
        for (const AtspiNode& node : reader->focusEvents())
            if (reader->parent(node) == listNode && reader->roleName(node) == u"list item"_s)
                heardRow = node;
        return heardRow.has_value();
    })) << "the row the keyboard moved to is heard";
    EXPECT_TRUE(reader->name(*heardRow).startsWith(u"WEB-001 "_s))
        << reader->describe(*heardRow).toStdString();
}
