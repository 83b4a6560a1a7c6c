#pragma once
// The compact account pull-down at the left of the status bar: its face names the active account and its
// plan; its menu switches the active account, checks the rate limits now and opens the accounts pane.

#include <core/accounts/AIAccount.h>

#include <QAction>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class AccountStatusLabel;
class Preferences;
class QMenu;
class RowButton;
class AccountService;

class AccountStatusMenu : public QWidget {
    Q_OBJECT
public:
    AccountStatusMenu(AccountService& accounts, Preferences& preferences, QWidget* parent = nullptr);

    QString title() const;
    QString tooltip() const;
    QString accessibilityText() const;
    // One item's text: the label, then " · " and the plan when the account's profile names one; while the
    // profile is still being read, the label and `pendingSuffix`.
    QString menuText(const QString& label, const std::optional<AIAccount>& account) const;
    static QString pendingSuffix() { return QStringLiteral(" · …"); }
    // Whether some item still waits for its account's profile.
    bool itemsPending() const;

    AccountStatusLabel* label() const { return m_label; }
    RowButton* button() const { return m_button; }
    // The menu as it is built each time it opens.
    QMenu* menu() const { return m_menu; }
    void rebuildMenu();

public slots:
    void refresh();

private:
    struct AccountItem {
        QPointer<QAction> action;
        QString label;
        std::optional<AIAccount> account;
        bool pending;
    };
    // The items still waiting for their profile; a menu from before a switch starts no reads.
    void updatePendingItemTexts();
    void setItemText(AccountItem& item);
    void updateFetchItem();

    AccountService& m_accountService;
    Preferences& m_preferences;
    RowButton* m_button;
    AccountStatusLabel* m_label;
    QMenu* m_menu;
    QList<AccountItem> m_accountItems;
    QPointer<QAction> m_fetchItem;
};
