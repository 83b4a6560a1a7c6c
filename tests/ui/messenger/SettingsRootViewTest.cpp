// The messenger settings sheet: the tab it opens on, a fresh pane per tab, and closing.

#include "MessengerUiFixture.h"

#include <ui/messenger/MessengerTokenRow.h>
#include <ui/messenger/SettingsRootView.h>
#include <ui/messenger/SlackSettingsView.h>
#include <ui/messenger/TelegramSettingsView.h>

#include "support/Wait.h"

#include <ui/kit/AccessibleWindows.h>

#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Opening, switching and closing run in this one test, in that order. The sheet holds a pointer
// into the fixture's runtime, so the fixture is made first and the sheet is gone before it ends.
TEST(SettingsRootView, OpensOnTheNamedTabAndMakesAFreshPanePerTab)
{
    MessengerUiFixture f;
    SettingsRootView* sheet =
        SettingsRootView::present(&f.runtime->messengerBridge(), SettingsTab::telegram, nullptr);
    EXPECT_GE(sheet->minimumWidth(), 600);
    EXPECT_EQ(sheet->tabList()->currentRow(), 1);
    // A cast to the wrong pane type gives null, so this checks which kind of pane is shown as well
    // as that there is one.
    EXPECT_NE(qobject_cast<TelegramSettingsView*>(sheet->detail()), nullptr);
    EXPECT_EQ(sheet->tabList()->width(), 180);
    MessengerUiFixture::snapshot(sheet, u"sheet-telegram"_s);

    // Connected after the sheet is open, so the tab it opened on is not in the list; only later
    // switches are.
    QList<SettingsTab> told;
    QObject::connect(sheet, &SettingsRootView::tabChanged, [&](SettingsTab tab) { told.append(tab); });
    sheet->tabList()->setCurrentRow(0);
    auto* slack = qobject_cast<SlackSettingsView*>(sheet->detail());
    ASSERT_NE(slack, nullptr);
    slack->setShowAdvanced(true);
    QTest::keyClicks(slack->tokenRows()[0]->field(), u"xoxb-typed"_s);
    MessengerUiFixture::snapshot(sheet, u"sheet-slack"_s);
    // Going away and back replaces the pane, so the earlier pointer must not be used past this
    // line. It is fetched again below, and an empty field shows that the typed text went with the
    // old pane.
    sheet->setTab(SettingsTab::telegram);
    sheet->setTab(SettingsTab::slack);
    slack = qobject_cast<SlackSettingsView*>(sheet->detail());
    EXPECT_TRUE(slack->tokenRows()[0]->value().isEmpty());
    // Three switches are told in order: row 0 picked in the list, then the two setTab calls.
    // Picking a row and calling setTab are told alike.
    EXPECT_EQ(told, (QList<SettingsTab>{SettingsTab::slack, SettingsTab::telegram, SettingsTab::slack}));

    EXPECT_EQ(sheet->closeButton()->toolTip(), u"닫기 (Esc)"_s);
    EXPECT_EQ(sheet->closeButton()->accessibleName(), u"닫기"_s);
    // QPointer turns null once the object is destroyed, so it can be asked after the sheet is
    // gone, where the raw pointer could not.
    QPointer<SettingsRootView> alive(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    // Deferred deletes wait for the event loop, which this test does not return to, so they are
    // carried out here by hand for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// The row picked with the mouse is filled with the highlight; its symbol is drawn over it in white, not in
// the highlight's own colour, where it would vanish.
TEST(SettingsRootView, TheSelectedRowKeepsItsIcon)
{
    MessengerUiFixture f;
    SettingsRootView* sheet =
        SettingsRootView::present(&f.runtime->messengerBridge(), SettingsTab::slack, nullptr);
    QListWidget* list = sheet->tabList();
    // Row 1 comes first because the sheet opens on row 0; that way both clicks change the
    // selection.
    for (int row : {1, 0}) {
        SCOPED_TRACE(row);
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(list->currentRow(), row);
        const QImage image = list->viewport()->grab().toImage();
        // The grab is in device pixels while item rectangles are in logical ones. At a ratio of 2
        // the logical point (10, 5) is read at (20, 10).
        const qreal ratio = image.devicePixelRatio();
        // Two pixels in from the right edge, at half height, lies clear of symbol and text, so it
        // gives the plain highlight colour to compare with.
        const QColor fill = image.pixelColor(QPoint(rect.right() - 2, rect.center().y()) * ratio);
        // The symbol sits before the text, within the first icon width and a little more.
        int inked = 0;
        for (int x = rect.left(); x < rect.left() + list->iconSize().width() + 6; ++x)
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                const QColor c = image.pixelColor(QPoint(x, y) * ratio);
                // The whole sum is compared before anything is added, so each pixel adds 0 or 1.
                // White on a fill of (0, 120, 215) differs by 255 + 135 + 40 = 430 and counts; a
                // symbol in the fill's own colour differs by 0.
                inked += std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                             std::abs(c.blue() - fill.blue()) >
                         150;
            }
        EXPECT_GT(inked, 10) << "the selected row shows no symbol";
    }
    sheet->close();
}

// Every road to the other messenger shows its pane: a click, the arrow keys, and a screen reader's press on
// the row (which used to mark the row selected and leave the other pane in place).
TEST(SettingsRootView, EachRoadToARowShowsItsPane)
{
    AccessibleWindows::install();
    MessengerUiFixture f;
    struct Road {
        const char* name;
        std::function<void(QListWidget*, int)> pick;
    };
    const Road roads[] = {
        {"click",
         [](QListWidget* list, int row) {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                               list->visualItemRect(list->item(row)).center());
         }},
        {"arrow",
         [](QListWidget* list, int row) {
             // The arrows move relative to the current row, so this road works only when the picks
             // go from row 0 to 1 and back, as the loop below does.
             list->setFocus();
             QTest::keyClick(list, row == 1 ? Qt::Key_Down : Qt::Key_Up);
         }},
        {"screen reader",
         [](QListWidget* list, int row) {
             QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
             // A failed ASSERT leaves only this lambda; the checks after the pick still run and
             // report the pane that did not change.
             ASSERT_TRUE(rows);
             QAccessibleInterface* item = rows->child(row);
             ASSERT_TRUE(item);
             ASSERT_EQ(item->text(QAccessible::Name), row == 1 ? u"Telegram"_s : u"Slack"_s);
             ASSERT_TRUE(item->actionInterface());
             item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Each road gets a new sheet on the Slack tab, so the first pick is a real change for it.
        SettingsRootView* sheet =
            SettingsRootView::present(&f.runtime->messengerBridge(), SettingsTab::slack, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        road.pick(sheet->tabList(), 1);
        // Polled, so a pane that is swapped from a later event counts too.
        EXPECT_TRUE(TestWait::until([&] { return qobject_cast<TelegramSettingsView*>(sheet->detail()); }));
        EXPECT_EQ(sheet->tabList()->currentRow(), 1);
        road.pick(sheet->tabList(), 0);
        EXPECT_TRUE(TestWait::until([&] { return qobject_cast<SlackSettingsView*>(sheet->detail()); }));
        sheet->close();
    }
}
