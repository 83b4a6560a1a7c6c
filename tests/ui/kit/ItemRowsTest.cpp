// A list whose rows carry their controls as index widgets, as a screen reader reads it: Qt announces a list
// while it is still being set up, so the list's interface may exist before its rows are made readable; the
// rows and their controls must be read all the same.

#include <ui/kit/AccessibleWindows.h>
#include <ui/kit/ItemRows.h>

#include "support/Wait.h"

#include <QAccessible>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ItemRows, AListReadBeforeItsRowsWereMadeReadableShowsThemWithTheirControls)
{
    AccessibleWindows::install();
    QStandardItemModel model;
    model.appendRow(new QStandardItem(u"아침 정리"_s));
    model.appendRow(new QStandardItem(u"야간 점검"_s));
    QListView view;
    view.setModel(&model);
    view.resize(300, 200);
    // What a running screen reader does while the window is being made: it asks about the list at once.
    QAccessibleInterface* early = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(early);
    int opened = -1;
    ItemRows::install(&view, {.open = [&](const QModelIndex& index) { opened = index.row(); }});
    // The controls come after, when the rows are filled in.
    int pressed = -1;
    for (int row = 0; row < model.rowCount(); ++row) {
        // The row's controls sit in one widget over the painted row, as the schedule rows' do.
        auto* controls = new QWidget;
        auto* run = new QPushButton(u"지금 실행"_s, controls);
        QObject::connect(run, &QPushButton::clicked, [&pressed, row] { pressed = row; });
        view.setIndexWidget(model.index(row, 0), controls);
    }
    view.show();

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* second = list->child(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->role(), QAccessible::ListItem);
    EXPECT_EQ(second->text(QAccessible::Name), u"야간 점검"_s);
    ASSERT_EQ(second->childCount(), 1) << "the row's control is not in the tree";
    QAccessibleInterface* run = second->child(0);
    EXPECT_EQ(run->text(QAccessible::Name), u"지금 실행"_s);
    run->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(TestWait::until([&] { return pressed == 1; }));
    // The row's own press opens it; its former "Toggle", which did nothing, is gone.
    const QStringList actions = second->actionInterface()->actionNames();
    EXPECT_FALSE(actions.contains(QAccessibleActionInterface::toggleAction()));
    ASSERT_TRUE(actions.contains(QAccessibleActionInterface::pressAction()));
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(TestWait::until([&] { return opened == 1; }));
}

// A screen reader's press is carried out a turn later, as a click is. Rows made anew in between (a list that
// reads its folder again as its window comes to the front) still get the press: the row of that name, or
// nothing when no row is named so any more.
TEST(ItemRows, APressOutlivesTheRowsBeingMadeAnewBeforeItIsCarriedOut)
{
    AccessibleWindows::install();
    QAccessible::setActive(true);
    const struct {
        const char* name;
        QStringList after;
        int opened;
    } cases[] = {{"the same rows", {u"M1"_s, u"WEB-001"_s, u"M2"_s, u"WEB-003"_s}, 2},
                 {"a row came above", {u"WEB-000"_s, u"M1"_s, u"WEB-001"_s, u"M2"_s, u"WEB-003"_s}, 3},
                 {"the row is gone", {u"M1"_s, u"WEB-001"_s}, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStandardItemModel model;
        for (const QString& text : {u"M1"_s, u"WEB-001"_s, u"M2"_s, u"WEB-003"_s})
            model.appendRow(new QStandardItem(text));
        QListView view;
        view.setModel(&model);
        int opened = -1;
        ItemRows::install(&view, {.open = [&](const QModelIndex& index) { opened = index.row(); }});
        view.show();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
        ASSERT_TRUE(list);
        QAccessibleInterface* header = list->child(2);
        ASSERT_TRUE(header && header->actionInterface());
        ASSERT_EQ(header->text(QAccessible::Name), u"M2"_s);
        header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Before the press is carried out, the rows are made anew.
        model.clear();
        for (const QString& text : c.after)
            model.appendRow(new QStandardItem(text));
        // The press is carried out as the loop comes round, or not at all: a while for the one that should
        // not come, a wait for the one that should.
        TestWait::spin(50);
        EXPECT_EQ_SOON(opened, c.opened);
    }
    QAccessible::setActive(false);
}
