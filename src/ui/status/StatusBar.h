#pragma once
// The status area at the bottom of the sidebar: the rate-limit strip over one row with the account menu,
// the home button and the button that opens the messenger settings on the Slack tab.

#include <ui/kit/SettingsTab.h>

#include <QWidget>
#include <functional>

class AccountStatusMenu;
class Preferences;
class QToolButton;
class RateLimitIndicator;
class AccountService;

class StatusBar : public QWidget {
    Q_OBJECT
public:
    StatusBar(AccountService& accounts, Preferences& preferences, std::function<void()> onHome,
              std::function<void(SettingsTab)> onOpenSettings, QWidget* parent = nullptr);

    RateLimitIndicator* indicator() const { return m_indicator; }
    AccountStatusMenu* accountMenu() const { return m_accountMenu; }
    QToolButton* homeButton() const { return m_home; }
    QToolButton* messengerButton() const { return m_messenger; }

private:
    RateLimitIndicator* m_indicator;
    AccountStatusMenu* m_accountMenu;
    QToolButton* m_home;
    QToolButton* m_messenger;
};
