#pragma once
// The settings window: the general pane and the accounts pane as two tabs. The tab shown is a preference,
// so anything that writes it (the account menu, the tray) switches an open window at once.

#include "SettingsOpener.h"

#include <QUrl>
#include <QWidget>
#include <functional>

class AccountService;
class AccountsView;
class GeneralSettingsView;
class KeepAwakeController;
class Preferences;
class QTabWidget;

class SettingsWindowView : public QWidget {
    Q_OBJECT
public:
    // `openExternalURL` opens the accounts pane's links; empty: the desktop's handler.
    SettingsWindowView(AccountService& accounts, std::function<void(const QUrl&)> openExternalURL,
                       Preferences& preferences, KeepAwakeController& keepAwake, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    GeneralSettingsView* general() const { return m_general; }
    AccountsView* accounts() const { return m_accounts; }
    // "general" or "accounts", as the tab shown.
    QString selected() const;
    // Shows a pane whether or not the choice could be stored: the opener tells the window itself.
    void showPane(SettingsOpener::Pane pane);

    using SaveFailureReport =
        std::function<void(const QString& auditText, const QString& userText, const QString& reason)>;
    // A setting of the general pane that could not be saved: an audit line and an alert. Told also when the
    // write is decided once this window has gone.
    void setReportSaveFailure(SaveFailureReport report);

private:
    void showStoredTab();
    void showTab(int index);

    Preferences& m_preferences;
    QTabWidget* m_tabs;
    GeneralSettingsView* m_general;
    AccountsView* m_accounts;
};
