#pragma once
// The large view of the active account's subscription limits: every window with its gauge and reset line,
// what the CLI says is using them, when they were last checked, and a button that checks again now.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class AccountService;
class UsageDetailBody;

class UsageDetailSheet : public QDialog {
    Q_OBJECT
public:
    UsageDetailSheet(AccountService& accounts, std::function<void()> onClose, QWidget* parent = nullptr);

    // The presenter's close action: the close button and Escape call it; the sheet never closes itself.
    std::function<void()> onClose;

    UsageDetailBody* body() const { return m_body; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* checkButton() const { return m_check; }
    QLabel* lastChecked() const { return m_lastChecked; }

    void reject() override;

private:
    void refreshFooter();

    AccountService& m_accountService;
    UsageDetailBody* m_body;
    QPushButton* m_close;
    QPushButton* m_check;
    QLabel* m_lastChecked;
    QTimer* m_minute;
};
