#pragma once
// The scrolling content of the usage detail sheet: the limits (gauges and reset lines, the login prompt,
// or "not checked yet") and what the CLI says is using them.

#include <QDateTime>
#include <QWidget>

class QTimer;
class QVBoxLayout;
class AccountService;

class UsageDetailBody : public QWidget {
    Q_OBJECT
public:
    explicit UsageDetailBody(AccountService& accounts, QWidget* parent = nullptr);

    // Texts of the labels now shown, top to bottom (for tests and for reading it aloud).
    QStringList shownTexts() const;

public slots:
    void refresh();

private:
    void limitsSection(QVBoxLayout* column, const QDateTime& now);
    void attributionSection(QVBoxLayout* column);

    AccountService& m_accountService;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    QTimer* m_minute;
};
