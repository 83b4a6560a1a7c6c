// Lists and cells a screen reader reaches with nothing to say: the schedules list, the version window's
// list of changed files and the empty cells of its working-tree row, and the Slack wizard's list of people
// are each named.

#include "AtspiReader.h"
#include "Desk.h"
#include "TabRoad.h"

#include <runtime/schedules/ScheduleSupervisor.h>
#include <ui/kit/ItemRows.h>
#include <ui/messenger/PickerSection.h>
#include <ui/messenger/SlackConnectWizardView.h>
#include <ui/schedules/ScheduleListView.h>
#include <ui/shell/WindowId.h>
#include <ui/version/GitGraphModel.h>
#include <ui/version/GitGraphView.h>
#include <ui/version/WorkingTreeChangesView.h>

#include "support/Schedules.h"
#include "support/Wait.h"
#include "ui/messenger/MessengerUiFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test shows its window through this helper, waits for the widget it is about, checks
// accessible names, gives that widget the focus and ends by walking the window's Tab stops with
// expectNamedRoad. The window has to be active first, because Qt gives a widget the keyboard focus
// only in the active window. A failed ASSERT returns from the helper alone, so callers wrap the
// call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
void bringForward(QWidget* window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Every stop of the window's road has a name, the item it holds too.
void expectNamedRoad(const AtspiReader& reader, QWidget* window)
{
    const QList<TabStop> road = TabRoad::walk(reader, window);
    // Without a minimum, a walk that found no stops would skip the loop and pass.
    ASSERT_GE(road.size(), 2);
    for (const TabStop& stop : road) {
        // EXPECT rather than ASSERT, so one run reports every unnamed stop.
        EXPECT_TRUE(stop.named) << stop.toString().toStdString();
        EXPECT_TRUE(stop.itemNamed) << stop.toString().toStdString();
    }
}

} // namespace

TEST(NamesReading, TheSchedulesListIsNamed)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    // This one schedule is what the search below recognises the list by: exactly one row.
    desk.runtime->scheduleSupervisor().upsertSchedule(
        dailySchedule({.name = u"아침 정리"_s, .alias = u"web"_s, .prompt = u"정리해 줘"_s}));
    QWidget* window = desk.open(WindowId::schedules());
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(bringForward(window));
    QListView* list = nullptr;
    // Polled until a visible list view with a model of one row turns up. If several match, the
    // last one found is used.
    ASSERT_TRUE(TestWait::until([&] {
        for (QListView* candidate : window->findChildren<QListView*>())
            if (candidate->isVisible() && candidate->model() && candidate->model()->rowCount() == 1)
                list = candidate;
        return list != nullptr;
    }));
    EXPECT_EQ(reader->describe(reader->nodeOf(list)).toStdString(), "list '반복 작업 목록' (QListView)");
    list->setFocus(Qt::TabFocusReason);
    ASSERT_NO_FATAL_FAILURE(expectNamedRoad(*reader, window));
}

TEST(NamesReading, TheVersionWindowsChangedFilesAndItsWorkingTreeCellsAreNamed)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    QWidget* version = desk.open(WindowId::version(), u"web"_s);
    ASSERT_NE(version, nullptr);
    ASSERT_NO_FATAL_FAILURE(bringForward(version));
    GitGraphView* history = nullptr;
    ASSERT_TRUE(TestWait::until([&] {
        // Looked up again on each poll. While the view is missing, the null check keeps the wait
        // going instead of reading its model.
        history = version->findChild<GitGraphView*>();
        return history && history->graphModel().rowCount() >= 4;
    }));
    // The newest row holds the uncommitted issue folder: no commit and no date (the author's column is
    // hidden at this width), each said so.
    const QModelIndex workingTree = history->graphModel().index(0, GitGraphModel::descriptionColumn);
    ASSERT_TRUE(workingTree.data(GitGraphModel::isWorkingTreeRole).toBool());
    const AtspiNode table = reader->nodeOf(history);
    QStringList cells;
    // The cell index passed to the reader is the number of names gathered so far, so hidden
    // columns are not counted. If model column 2 were hidden, column 3 would be asked for as cell
    // 2.
    for (int column = 0; column < history->graphModel().columnCount(); ++column)
        if (!history->isColumnHidden(column))
            cells.append(reader->name(reader->cellAt(table, 0, int(cells.size()))));
    // Joining the names checks their number, order and wording at once; an unnamed cell would
    // leave a gap between the bars.
    EXPECT_EQ(cells.join(u" | "_s).toStdString(),
              "그래프 줄기 1 | 1 uncommitted changes | 커밋 전 | 날짜 없음");

    // Opened, the row shows its changed files in a list that is named.
    ASSERT_TRUE(ItemRows::open(history, workingTree));
    WorkingTreeChangesView* changes = nullptr;
    // A visible list with no rows yet is not enough; the wait lasts until a changed file is in it.
    ASSERT_TRUE(TestWait::until([&] {
        changes = version->findChild<WorkingTreeChangesView*>();
        return changes && changes->fileList()->isVisible() && changes->fileList()->model()->rowCount() > 0;
    }));
    EXPECT_EQ(reader->describe(reader->nodeOf(changes->fileList())).toStdString(),
              "list '바뀐 파일 목록' (QListView)");
    history->setFocus(Qt::TabFocusReason);
    ASSERT_NO_FATAL_FAILURE(expectNamedRoad(*reader, version));
}

TEST(NamesReading, TheSlackWizardsListOfPeopleIsNamed)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    MessengerUiFixture f({}, R"({"allowedSlackUserIds":["U0"]})");
    f.slack.script(
        u"auth.test"_s,
        R"({"ok":true,"team":"Acme","team_id":"T1","url":"https://acme.slack.com/","user_id":"UB"})");
    // Two members, matching the count of 2 the picker is waited on for.
    f.slack.script(
        u"users.list"_s,
        R"({"ok":true,"members":[{"id":"U7","name":"bo","real_name":"Bo"},{"id":"U8","name":"al"}]})");
    SlackConnectWizardView wizard(&f.runtime->messengerBridge());
    // Takes the place of opening a link: it reports success and opens nothing.
    wizard.setLinkOpener([](const QUrl&) { return true; });
    ASSERT_NO_FATAL_FAILURE(bringForward(&wizard));
    wizard.model().setMode(SlackConnectWizardModel::Mode::selfCreate);
    // One pass per token: Next leads to the page, the token is typed into the field with that
    // object name, and the visible check button is pressed.
    for (const auto& [field, token] :
         {std::pair{u"botToken"_s, u"xoxb-1"_s}, std::pair{u"appToken"_s, u"xapp-1"_s}}) {
        wizard.nextButton()->click();
        QTest::keyClicks(wizard.findChild<QLineEdit*>(field), token);
        for (QPushButton* check : wizard.findChildren<QPushButton*>())
            if (check->text() == u"검증"_s && check->isVisible())
                check->click();
        // Clicking a disabled button does nothing in Qt, so the following Next click would be lost
        // without this wait.
        ASSERT_TRUE(TestWait::until([&] { return wizard.nextButton()->isEnabled(); }));
    }
    wizard.nextButton()->click();
    auto* picker = wizard.findChild<PickerSection*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(TestWait::until([&] { return picker->isVisible() && picker->list()->count() == 2; }));
    picker->list()->setFocus(Qt::TabFocusReason);
    // Only an empty name fails here; the wording is left open, unlike in the two tests above.
    EXPECT_FALSE(reader->name(reader->nodeOf(picker->list())).isEmpty());
    ASSERT_NO_FATAL_FAILURE(expectNamedRoad(*reader, &wizard));
}
