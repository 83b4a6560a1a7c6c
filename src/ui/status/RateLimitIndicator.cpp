#include "RateLimitIndicator.h"

#include "RateLimitGaugeRow.h"
#include "RateLimitLoginPrompt.h"
#include "RateLimitRows.h"
#include "StatusWidgets.h"
#include "UsageDetailSheet.h"

#include <agent/limits/RateLimitFormat.h>
#include <core/prefs/Preferences.h>
#include <core/process/Clock.h>
#include <runtime/AccountService.h>
#include <ui/kit/AlertText.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RateLimitIndicator::RateLimitIndicator(AccountService& accounts, Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_accountService(accounts), m_preferences(preferences),
      m_layout(new QVBoxLayout(this)), m_minute(new QTimer(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_minute->setInterval(60'000);
    connect(m_minute, &QTimer::timeout, this, &RateLimitIndicator::refresh);
    for (auto changed : {&AccountService::rateLimitChanged, &AccountService::rateLimitFetchErrorChanged,
                         &AccountService::usageLookupFoundNoSubscriptionChanged,
                         &AccountService::activeAccountHasNoPlanLimitsChanged})
        connect(&m_accountService, changed, this, &RateLimitIndicator::refresh);
    connect(&m_accountService, &AccountService::claudeInstalledChanged, this, &RateLimitIndicator::refresh);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == expandedKey())
            refresh();
    });
    refresh();
}

bool RateLimitIndicator::expanded() const
{
    return m_preferences.boolean(expandedKey(), false);
}

QList<RateLimitGaugeRow*> RateLimitIndicator::gaugeRows() const
{
    return m_content ? m_content->findChildren<RateLimitGaugeRow*>() : QList<RateLimitGaugeRow*>();
}

bool RateLimitIndicator::minuteTimerActive() const
{
    return m_minute->isActive();
}

QString RateLimitIndicator::gaugesToolTip() const
{
    return m_content && !m_prompt ? m_content->toolTip() : QString();
}

void RateLimitIndicator::setVisible(bool visible)
{
    QWidget::setVisible(visible && m_content);
}

void RateLimitIndicator::refresh()
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        // Hidden at once: until the event loop deletes it, it would still be drawn over the new content.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    m_prompt = nullptr;
    m_note = nullptr;
    m_toggle = nullptr;
    m_more = nullptr;
    m_minute->stop();
    if (m_accountService.activeAccountNeedsLogin()) {
        m_prompt = new RateLimitLoginPrompt(true, m_accountService.rateLimitFetchError(), this);
        m_content = m_prompt;
        m_layout->addWidget(m_content);
    } else if (m_accountService.activeAccountHasNoPlanLimits()) {
        showNote(AccountService::noPlanLimitsText(), ViewStyle::TintRole::secondary);
    } else if (m_accountService.rateLimit()) {
        showGauges();
    } else if (const std::optional<QString> error = m_accountService.rateLimitFetchError()) {
        showNote(u"⚠︎ "_s + *error, ViewStyle::TintRole::orange);
    }
    // No status and nothing to say: the strip takes no space at all.
    setVisible(m_content != nullptr);
    updateGeometry();
}

void RateLimitIndicator::showNote(const QString& text, ViewStyle::TintRole tint)
{
    m_note = StatusWidgets::text(text, ViewStyle::FontRole::caption, tint, true, this);
    m_note->setContentsMargins(12, 6, 12, 0);
    m_note->setAccessibleName(text);
    m_content = m_note;
    m_layout->addWidget(m_content);
}

void RateLimitIndicator::showGauges()
{
    const RateLimitStatus status = *m_accountService.rateLimit();
    const QDateTime now = Clock::now();
    for (const RateLimitStatus::Window& window : status.windows) {
        if (window.resetsAt && *window.resetsAt > now) {
            m_minute->start();
            break;
        }
    }
    const std::optional<RateLimitRows> rows = RateLimitRows::make(status, now, expanded());
    if (!rows)
        return;

    auto* gauges = new QWidget(this);
    auto* column = new QVBoxLayout(gauges);
    column->setContentsMargins(12, 6, 12, 0);
    column->setSpacing(3);
    for (const RateLimitStatus::Window& window : rows->leading)
        column->addWidget(new RateLimitGaugeRow(window, rows->now, gauges));
    auto* last = new QHBoxLayout;
    last->setSpacing(6);
    last->addWidget(new RateLimitGaugeRow(rows->trailing, rows->now, gauges), 1);
    if (rows->hasMoreToShow) {
        const bool open = expanded();
        const QString label = open ? u"한도 줄 접기"_s : u"다른 한도 줄 펼치기"_s;
        // Turned half a turn when folded out: the chevron then points down.
        m_toggle = StatusWidgets::iconButton(open ? u"chevron.down"_s : u"chevron.up"_s, label, 14,
                                             ViewStyle::TintRole::secondary, gauges);
        connect(m_toggle, &QToolButton::clicked, this,
                [this] { m_preferences.setBoolean(expandedKey(), !expanded()); });
        last->addWidget(m_toggle);
    }
    m_more = StatusWidgets::iconButton(u"ellipsis"_s, u"사용량 자세히 보기"_s, 14,
                                       ViewStyle::TintRole::secondary, gauges);
    connect(m_more, &QToolButton::clicked, this, &RateLimitIndicator::openDetail);
    last->addWidget(m_more);
    column->addLayout(last);

    QString tip = RateLimitFormat::tooltip(status, Clock::now(), QTimeZone::systemTimeZone());
    if (const auto error = m_accountService.rateLimitFetchError())
        tip = u"⚠︎ "_s + *error + u"\n\n"_s + tip;
    gauges->setToolTip(AlertText::plainToolTip(tip));
    m_content = gauges;
    m_layout->addWidget(m_content);
}

void RateLimitIndicator::openDetail()
{
    if (!m_sheet) {
        m_sheet = new UsageDetailSheet(m_accountService, {}, window());
        UsageDetailSheet* sheet = m_sheet;
        // The sheet belongs to the window, which may outlive this strip.
        sheet->onClose = [self = QPointer<RateLimitIndicator>(this), sheet] {
            // The strip no longer presents it from this moment; the sheet goes once its close returned.
            if (self)
                self->m_sheet = nullptr;
            sheet->hide();
            sheet->deleteLater();
        };
    }
    m_sheet->open();
    m_accountService.refreshRateLimitIfStale();
}
