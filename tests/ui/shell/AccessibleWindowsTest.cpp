// Every window and sheet of the application as assistive technology reads it: a window or a dialog with a
// name, and no button that shows only a symbol without a name to speak.

#include "MainWindowFixture.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <ui/issues/IssueSetupSheet.h>
#include <ui/messenger/SettingsRootView.h>
#include <ui/messenger/SlackConnectWizardView.h>
#include <ui/messenger/TelegramConnectWizardView.h>
#include <ui/schedules/ScheduleListBody.h>
#include <ui/schedules/ScheduleListView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/WindowId.h>
#include <ui/status/UsageDetailSheet.h>

#include "support/Wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Names a widget in failure messages, where it may have no spoken name to print: its class and
// those of its parents up to its window, then the first 40 characters of its tooltip, as in
// "QToolButton < StatusBar < ContentView [tip]".
std::string describeWindowPart(const QWidget* w)
{
    QStringList parts;
    // A sheet can have the window that presents it as parent, so the walk ends at the first widget
    // that is itself a window.
    for (const QWidget* at = w; at; at = at->isWindow() ? nullptr : at->parentWidget())
        parts << QString::fromLatin1(at->metaObject()->className());
    return (parts.join(u" < "_s) + u" ["_s + w->toolTip().left(40) + u"]"_s).toStdString();
}

} // namespace

TEST(AccessibleWindows, EveryWindowAndSheetIsAWindowWithANameAndEverySymbolButtonIsNamed)
{
    MainWindowFixture f;
    f.view->resize(1280, 800);
    f.addFolder(f.folder(u"code/web"_s));
    ASSERT_EQ(f.runtime->agentStore()->sessions().size(), 1);
    // The inspector is opened so that its buttons are visible; the check below skips hidden ones.
    f.view->inspectorAction()->trigger();
    DrovikScenes scenes(*f.runtime);
    WindowRegistry& windows = scenes.windows();
    for (const QString& id : {WindowId::issues(), WindowId::version(), WindowId::schedules(),
                              WindowId::usage(), WindowId::settings()})
        ASSERT_NE(windows.openWindow(id, u"web"_s), nullptr) << id.toStdString();

    // The sheets, each over the window that presents it.
    f.view->openSettings(SettingsTab::slack);
    // Both wizards take this sheet as their parent, so the test stops here without it.
    ASSERT_NE(f.view->settingsSheet(), nullptr);
    (new SlackConnectWizardView(&f.runtime->messengerBridge(), f.view->settingsSheet()))->open();
    (new TelegramConnectWizardView(&f.runtime->messengerBridge(), f.view->settingsSheet()))->open();
    (new UsageDetailSheet(f.runtime->accountService(), {}, f.view.get()))->open();
    // Found by its id alone, although it was opened with "web"; the issue window below is looked
    // up with its alias as well.
    auto* schedules = qobject_cast<ScheduleListView*>(windows.window(WindowId::schedules()));
    ASSERT_NE(schedules, nullptr);
    schedules->body()->openEditor(std::nullopt);
    ASSERT_NE(schedules->body()->editor(), nullptr);
    (new IssueSetupSheet(u"web"_s, f.project(u"web"_s).path, windows.window(WindowId::issues(), u"web"_s)))
        ->open();
    // Layout settles in a pass of its own, before any window is read.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            ASSERT_TRUE(TestWait::laidOut(window)) << window->metaObject()->className();
        }
    }

    QStringList read;
    // Popups and tooltips are top-level widgets too; the window type keeps them out of the
    // reading.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Helpers drawn off screen (1 by 1, never shown to the user) are no windows of the application.
        if (!window->isVisible() || window->testAttribute(Qt::WA_DontShowOnScreen) ||
            (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog &&
             window->windowType() != Qt::Sheet))
            continue;
        SCOPED_TRACE(describeWindowPart(window));
        read << QString::fromLatin1(window->metaObject()->className());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->role() == QAccessible::Window || face->role() == QAccessible::Dialog)
            << "role " << int(face->role());
        EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty());
        // The search goes down through child dialogs as well, so a sheet's button can be checked
        // again under its parent window; the trace then names the parent, the message the button's
        // own window.
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->text().trimmed().isEmpty())
                continue;
            QAccessibleInterface* buttonFace = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(buttonFace, nullptr);
            // An expectation, not an assertion, so that one run lists every unnamed button.
            EXPECT_FALSE(buttonFace->text(QAccessible::Name).trimmed().isEmpty())
                << "unnamed: " << describeWindowPart(button);
        }
    }
    // Qt promises no order for top-level widgets, so the names are sorted to match the
    // alphabetical list. Comparing the whole list also catches a window that never became visible,
    // which the loop would pass over in silence: the main window, five opened by id and six sheets
    // make twelve.
    read.sort();
    EXPECT_EQ(read, (QStringList{u"ContentView"_s, u"IssueSetupSheet"_s, u"IssueTrackerView"_s,
                                 u"ScheduleEditorSheet"_s, u"ScheduleListView"_s, u"SettingsRootView"_s,
                                 u"SettingsWindowView"_s, u"SlackConnectWizardView"_s,
                                 u"TelegramConnectWizardView"_s, u"UsageDetailSheet"_s, u"UsageStatsView"_s,
                                 u"VersionWindowView"_s}));
}
