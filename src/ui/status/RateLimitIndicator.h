#pragma once
// The strip of rate-limit gauges at the bottom of the sidebar: the lead window always, the others when
// folded out (a preference every strip shares), a button that opens the usage detail sheet, and the login
// prompt in place of everything while the active account needs a login. Redrawn from the controller's
// published state, and once a minute while some reset time lies ahead.

#include "RateLimitLoginPrompt.h"
#include "UsageDetailSheet.h"

#include <QList>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class Preferences;
class QTimer;
class QVBoxLayout;
class RateLimitGaugeRow;
class AccountService;

class RateLimitIndicator : public QWidget {
    Q_OBJECT
public:
    static QString expandedKey() { return QStringLiteral("drovik.rateLimit.expanded"); }

    RateLimitIndicator(AccountService& accounts, Preferences& preferences, QWidget* parent = nullptr);

    bool expanded() const;
    RateLimitLoginPrompt* loginPrompt() const { return m_prompt; }
    QList<RateLimitGaugeRow*> gaugeRows() const;
    QToolButton* expandToggle() const { return m_toggle; }
    QToolButton* moreButton() const { return m_more; }
    UsageDetailSheet* detailSheet() const { return m_sheet; }
    bool minuteTimerActive() const;
    // The gauges' tooltip as last built (empty while no gauges show).
    QString gaugesToolTip() const;

    // Without gauges or a prompt the strip stays hidden, also when shown on its own.
    void setVisible(bool visible) override;

public slots:
    void refresh();

private:
    void showGauges();
    void openDetail();

    AccountService& m_accountService;
    Preferences& m_preferences;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    QPointer<RateLimitLoginPrompt> m_prompt;
    QPointer<QToolButton> m_toggle;
    QPointer<QToolButton> m_more;
    QPointer<UsageDetailSheet> m_sheet;
    QTimer* m_minute;
};
