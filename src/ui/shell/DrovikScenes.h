#pragma once
// Every scene of the application, declared once over the one controller: the main window, the per-project
// issue and version windows, the schedules and usage windows, the settings window and the tray icon with its
// menu.

#include "ui/shell/ContentView.h"
#include "ui/shell/WindowRegistry.h"

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class MenuBarContent;
class QSystemTrayIcon;
class QuestionWithdrawal;
class QuitController;
class Runtime;
class Updater;

class DrovikScenes : public QObject {
    Q_OBJECT
public:
    // `updater` outlives the scenes (the application delegate owns it); without one the scenes make their
    // own.
    explicit DrovikScenes(Runtime& runtime, QObject* parent = nullptr);
    DrovikScenes(Runtime& runtime, Updater& updater, QObject* parent = nullptr);
    ~DrovikScenes() override;

    // The application's own icon, for its windows and its tray icon.
    static QIcon applicationIcon();
    // Seam: whether the desktop shows tray icons (the platform's answer unless a test sets it).
    static std::function<bool()>& trayAvailable();
    // Seam: the session bus on which a StatusNotifier tray comes and goes (the user's unless a test sets it).
    static std::function<QDBusConnection()>& trayBus();
    // Seam: whether a menu can only be placed over a window of the application, as on Wayland, where the
    // tray's own host shows the tray menu.
    static std::function<bool()>& menusNeedAWindow();

    WindowRegistry& windows() { return m_windows; }
    // The application's one quit.
    QuitController& quit() const { return *m_quit; }
    Updater& updater() const { return *m_updater; }
    // The tray icon's menu; it exists even where no tray does, so its items can be reached.
    MenuBarContent* trayMenu() const { return m_trayMenu; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // Without a tray icon the desktop offers no way back to a running application with no window. False
    // too once the tray has gone away.
    bool hasTrayIcon() const { return m_tray != nullptr && m_trayShown; }

    // Opens the main window, or brings it forward.
    void showMainWindow();
    // What a quit would stop that runs without a window: active and running schedules, messenger links.
    // Empty when nothing does.
    QStringList whatAQuitStops() const;
    // What says that the quit waits for the saves of `documents`, whose windows closed before it.
    static QString closedWindowsSavingWord(const QStringList& documents);

signals:
    // The tray went away or came back: closing the last window now quits, or hides to the tray again.
    void trayIconChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void declareScenes();
    // Every window besides the main one: Ctrl+W closes it, and "Vorn 열기" leads back to the main window.
    QWidget* withWindowKeys(QWidget* window, bool escapeCloses);
    void installTrayIcon();
    // Opens the tray menu at the icon (or the pointer, where the tray does not say where its icon is).
    void popUpTrayMenu();
    // Asks again whether the tray is there; without it, vorn is never left running with no window.
    void followTray();
    // Without a tray, closing the last window quits: the quit closes it once it may.
    bool mayClose(QWidget* window);
    // The quit of the last window, once its edits are settled: the user confirms it first when it stops
    // something, or where closing used to hide vorn in a tray. True to quit.
    bool confirmQuit(QWidget* window, QuestionWithdrawal& quitWithdrawal);
    void makeQuit();
    // The tray's tooltip, or a small window without a tray, says what the quit waits for unseen.
    void sayClosedWindowsSaving(const QStringList& documents);
    // Takes `withdrawal` back once what a quit stops is no longer `shown`.
    void followWhatAQuitStops(QuestionWithdrawal& withdrawal, const QStringList& shown);

    Runtime& m_runtime;
    std::unique_ptr<Updater> m_ownUpdater;
    Updater* m_updater;
    WindowRegistry m_windows;
    // Owned here: a menu without a parent widget.
    MenuBarContent* m_trayMenu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_trayShown = false;
    // The tray vorn sat in went away during this run: the user has known closing as hiding to it.
    bool m_trayLost = false;
    // A press on the icon that closed the open tray menu: the click it starts closes, it does not reopen.
    bool m_pressClosedTrayMenu = false;
    // How the last main window was left when it closed.
    ContentView::Looks m_mainLooks;
    QuitController* m_quit = nullptr;
    QPointer<QWidget> m_savingNote;
};
