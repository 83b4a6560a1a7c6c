#pragma once
// The tray icon's menu: opens the application's windows, switches the active agent account, offers
// feedback and update checks, shows the state of the two messengers and of the recurring runs, and quits.
// It keeps nothing: every line is computed again whenever the controller or the updater changes, and
// when the menu is about to show.

#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QActionGroup;
class Runtime;
class Updater;
class WindowRegistry;

class MenuBarContent : public QMenu {
    Q_OBJECT
public:
    MenuBarContent(Runtime& runtime, Updater& updater, WindowRegistry& windows, QWidget* parent = nullptr);

    // Asks the application to end through its normal path; tests replace it.
    std::function<void()> quitApplication;
    // The main window's copy of the menu also offers the settings window, which the tray reaches only
    // through "계정 관리…". The window owns the action, so its shortcut is registered once.
    void setSettingsAction(QAction* action);
    // Ctrl+, opens the settings window from the main window.
    static QKeySequence settingsShortcut();

    // Builds the items anew from the current state; changes rebuild from the event loop.
    void rebuild();
    void scheduleRebuild();

private:
    void addWindowItems();
    // The projects' items, or the ranges they are split into (MenuRanges).
    void addProjectItems(QMenu* submenu, const QString& id, const QStringList& aliases);
    void addAccountMenu();
    void addUpdateItems();
    void addStatusLines();
    void openWindow(const QString& id, const std::optional<QString>& value = std::nullopt);

    Runtime& m_runtime;
    Updater& m_updater;
    WindowRegistry& m_windows;
    bool m_rebuildQueued = false;
    QPointer<QAction> m_settingsAction;
    // Made once and refilled by every rebuild: the menu lives as long as the application, and clearing it
    // never deletes the submenus it holds.
    QMenu* m_issuesMenu;
    QMenu* m_versionMenu;
    QMenu* m_accountsMenu;
    QActionGroup* m_accountGroup;
};
