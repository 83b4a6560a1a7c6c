#pragma once
// The strip of rate-limit gauges at the bottom of the sidebar: the lead window always, the others when
// folded out (a preference every strip shares), a button that opens the usage detail sheet, and the login
// prompt in place of everything while the active account needs a login. With no status to show, the answer
// to the last request for one (an account on an API key has no plan limits; why the report failed) takes
// its place. Redrawn from the controller's published state, and once a minute while some reset time lies
// ahead.

#include "RateLimitLoginPrompt.h"
#include "UsageDetailSheet.h"

#include <ui/kit/ViewStyle.h>

#include <QList>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class Preferences;
class QLabel;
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
    // The line that stands for the gauges when there is no status; null when not shown.
    QLabel* note() const { return m_note; }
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
    void showNote(const QString& text, ViewStyle::TintRole tint);
    void openDetail();

    AccountService& m_accountService;
    Preferences& m_preferences;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    QPointer<RateLimitLoginPrompt> m_prompt;
    QPointer<QLabel> m_note;
    QPointer<QToolButton> m_toggle;
    QPointer<QToolButton> m_more;
    QPointer<UsageDetailSheet> m_sheet;
    QTimer* m_minute;
};
