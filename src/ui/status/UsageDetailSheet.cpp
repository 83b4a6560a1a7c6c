#include "UsageDetailSheet.h"

#include "StatusWidgets.h"
#include "UsageDetailBody.h"

#include <agent/limits/RateLimitFormat.h>
#include <core/process/Clock.h>
#include <runtime/AccountService.h>
#include <ui/kit/MessengerViewParts.h>
#include <ui/kit/ScreenFit.h>
#include <ui/kit/ScrollingForm.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

UsageDetailSheet::UsageDetailSheet(AccountService& accounts, std::function<void()> close, QWidget* parent)
    : QDialog(parent), onClose(std::move(close)), m_accountService(accounts), m_minute(new QTimer(this))
{
    setWindowTitle(u"사용량 자세히"_s);
    setFixedSize(460, 520);
    ScreenFit::fitSheet(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    auto* title = new QLabel(u"사용량 자세히"_s, this);
    title->setFont(MessengerViewParts::headline());
    header->addWidget(title);
    header->addStretch(1);
    m_close = new QPushButton(u"닫기"_s, this);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &UsageDetailSheet::reject);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(StatusWidgets::divider(this));

    m_body = new UsageDetailBody(accounts);
    QScrollArea* scroll = ScrollingForm::make(m_body, this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(scroll, 1);
    column->addWidget(StatusWidgets::divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 10, 14, 10);
    footer->setSpacing(8);
    m_lastChecked = StatusWidgets::text({}, ViewStyle::FontRole::caption2, ViewStyle::TintRole::tertiary);
    footer->addWidget(m_lastChecked);
    footer->addStretch(1);
    m_check = new QPushButton(this);
    m_check->setAutoDefault(false);
    connect(m_check, &QPushButton::clicked, this, [this] { m_accountService.refreshRateLimitFromAPI(); });
    footer->addWidget(m_check);
    column->addLayout(footer);

    m_minute->setInterval(60'000);
    connect(m_minute, &QTimer::timeout, this, &UsageDetailSheet::refreshFooter);
    m_minute->start();
    for (auto changed : {&AccountService::rateLimitChanged, &AccountService::rateLimitFetchingChanged})
        connect(&m_accountService, changed, this, &UsageDetailSheet::refreshFooter);
    connect(&m_accountService, &AccountService::claudeInstalledChanged, this,
            &UsageDetailSheet::refreshFooter);
    refreshFooter();
}

void UsageDetailSheet::reject()
{
    if (onClose)
        onClose();
}

void UsageDetailSheet::refreshFooter()
{
    const auto status = m_accountService.rateLimit();
    m_lastChecked->setVisible(status.has_value());
    if (status)
        m_lastChecked->setText(u"마지막 확인: "_s + RateLimitFormat::since(status->observedAt, Clock::now(),
                                                                           QTimeZone::systemTimeZone()));
    const bool fetching = m_accountService.rateLimitFetching();
    m_check->setText(fetching ? u"확인 중…"_s : u"지금 확인"_s);
    m_check->setEnabled(!fetching && m_accountService.canFetchRateLimit());
}
