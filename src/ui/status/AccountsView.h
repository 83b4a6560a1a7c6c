#pragma once
// The accounts pane: the default CLI folder and every account the application made, each with its login
// state, the active mark that switches to it, a login button while it needs one and a delete button; the
// field that adds an account (and opens its login), or the install guidance while the CLI is missing.

#include <core/accounts/AIAccount.h>
#include <runtime/AccountService.h>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>

#include <optional>

class InstallGuidanceCard;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

class AccountsView : public QWidget {
    Q_OBJECT
public:
    // `openURL` opens a link; empty: the desktop's handler.
    AccountsView(AccountService& accounts, std::function<void(const QUrl&)> openURL = {},
                 QWidget* parent = nullptr);
    // The pane's own size; the settings window takes it on this pane's tab, and the content scrolls when
    // the screen leaves less.
    QSize sizeHint() const override { return {540, 480}; }
    // How long one pass of making rows takes at the least (40 ms; tests may change it).
    static std::chrono::milliseconds& passBudget();

    static bool isActive(const std::optional<QString>& rowId, const std::optional<QString>& activeId);
    // Spaces and tabs off both ends; line breaks stay.
    static QString trimmedLabel(const QString& text);

    void addAccount();

    QToolButton* refreshButton() const { return m_refresh; }
    QLineEdit* labelField() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    InstallGuidanceCard* installCard() const { return m_card; }
    // The row of an account id, or of the default folder (none).
    QWidget* row(const std::optional<QString>& id) const;
    QLabel* emptyText() const { return m_empty; }

public slots:
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a row shows: a row is made again only when this changes.
    struct RowLook {
        QString label;
        bool active = false;
        AccountService::AccountLoginState state = AccountService::AccountLoginState::unknown;
        std::optional<QString> problem;
        std::optional<AIAccount> account;
        bool operator==(const RowLook&) const = default;
    };
    struct Row {
        QWidget* widget = nullptr;
        RowLook look;
    };
    RowLook lookOf(const std::optional<QString>& id, const QString& label,
                   const std::optional<AIAccount>& account);
    QWidget* accountRow(const std::optional<QString>& id, const RowLook& look);
    static QString rowKey(const std::optional<QString>& id);
    void replaceRow(QHash<QString, int>& drawnAt, const QString& key, QWidget* old, QWidget* widget);
    void placeInTabOrder(const QList<QString>& made);
    void dropRow(QWidget* widget);
    static void retire(QWidget* widget);
    QWidget* addSection();
    void showAddOrGuidance();

    AccountService& m_accountService;
    std::function<void(const QUrl&)> m_openURL;
    QToolButton* m_refresh = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rows = nullptr;
    // The rows by account id (the default folder's under an empty key), and their order on screen.
    QHash<QString, Row> m_rowsByKey;
    QList<QString> m_order;
    QLabel* m_empty = nullptr;
    // Redraws once the sign-in reads that came in together are in, or the rows left for a next pass.
    QTimer* m_redraw = nullptr;
    // Since the last pass that left rows for the next: what drawing and laying out took in between.
    QElapsedTimer m_sincePass;
    QLineEdit* m_field = nullptr;
    QPushButton* m_add = nullptr;
    InstallGuidanceCard* m_card = nullptr;
};
