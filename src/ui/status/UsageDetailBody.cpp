#include "UsageDetailBody.h"

#include "RateLimitGaugeRow.h"
#include "RateLimitLoginPrompt.h"
#include "StatusWidgets.h"

#include <agent/limits/RateLimitFormat.h>
#include <core/process/Clock.h>
#include <runtime/AccountService.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

QLabel* sectionTitle(const QString& text)
{
    QLabel* label = StatusWidgets::text(text, FontRole::caption, TintRole::secondary);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

} // namespace

UsageDetailBody::UsageDetailBody(AccountService& accounts, QWidget* parent)
    : QWidget(parent), m_accountService(accounts), m_layout(new QVBoxLayout(this)), m_minute(new QTimer(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_minute->setInterval(60'000);
    connect(m_minute, &QTimer::timeout, this, &UsageDetailBody::refresh);
    m_minute->start();
    for (auto changed :
         {&AccountService::rateLimitChanged, &AccountService::usageAttributionChanged,
          &AccountService::rateLimitFetchErrorChanged, &AccountService::usageLookupFoundNoSubscriptionChanged,
          &AccountService::activeAccountHasNoPlanLimitsChanged})
        connect(&m_accountService, changed, this, &UsageDetailBody::refresh);
    connect(&m_accountService, &AccountService::claudeInstalledChanged, this, &UsageDetailBody::refresh);
    refresh();
}

QStringList UsageDetailBody::shownTexts() const
{
    QStringList texts;
    if (!m_content)
        return texts;
    for (const QLabel* label : m_content->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

void UsageDetailBody::refresh()
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        delete m_content;
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    limitsSection(column, Clock::now());
    column->addWidget(StatusWidgets::divider(m_content));
    attributionSection(column);
    column->addStretch(1);
    m_layout->addWidget(m_content);
}

void UsageDetailBody::limitsSection(QVBoxLayout* column, const QDateTime& now)
{
    auto* limits = new QVBoxLayout;
    limits->setSpacing(7);
    limits->addWidget(sectionTitle(u"한도"_s));
    if (m_accountService.activeAccountNeedsLogin()) {
        limits->addWidget(new RateLimitLoginPrompt(false, m_accountService.rateLimitFetchError(), m_content));
    } else if (m_accountService.activeAccountHasNoPlanLimits()) {
        limits->addWidget(StatusWidgets::text(AccountService::noPlanLimitsText(), FontRole::caption,
                                              TintRole::secondary, true, m_content));
    } else if (const auto status = m_accountService.rateLimit()) {
        for (const RateLimitStatus::Window& window : status->displayWindows(now))
            limits->addWidget(new RateLimitGaugeRow(window, now, m_content));
        for (const QString& line : RateLimitFormat::resetLines(*status, now, QTimeZone::systemTimeZone()))
            limits->addWidget(
                StatusWidgets::text(line, FontRole::caption2, TintRole::tertiary, true, m_content));
    } else {
        limits->addWidget(StatusWidgets::text(u"아직 확인하지 않았습니다"_s, FontRole::caption,
                                              TintRole::secondary, false, m_content));
    }
    column->addLayout(limits);
}

void UsageDetailBody::attributionSection(QVBoxLayout* column)
{
    auto* section = new QVBoxLayout;
    const auto attribution = m_accountService.usageAttribution();
    section->setSpacing(attribution ? 10 : 6);
    section->addWidget(sectionTitle(u"무엇이 한도를 쓰고 있나"_s));
    if (!attribution) {
        const QString text = m_accountService.rateLimitFetchError().value_or(
            u"아직 확인하지 않았습니다 — 아래 ‘지금 확인’을 누르면 `claude`에게 물어봅니다."_s);
        section->addWidget(
            StatusWidgets::text(text, FontRole::caption, TintRole::secondary, true, m_content));
        column->addLayout(section);
        return;
    }
    if (attribution->caveat) {
        QLabel* caveat = StatusWidgets::text(*attribution->caveat, FontRole::caption2, TintRole::secondary,
                                             true, m_content);
        caveat->setContentsMargins(8, 8, 8, 8);
        const QColor fill = ViewStyle::tint(TintRole::secondary, 0.08);
        caveat->setStyleSheet(
            u"QLabel { background: rgba(%1,%2,%3,%4); border-radius: 6px; }"_s.arg(fill.red())
                .arg(fill.green())
                .arg(fill.blue())
                .arg(fill.alphaF()));
        section->addWidget(caveat);
    }
    for (const UsageAttribution::Group& group : attribution->groups) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        QLabel* heading =
            StatusWidgets::text(group.heading, FontRole::caption, TintRole::primary, true, m_content);
        QFont font = heading->font();
        font.setWeight(QFont::Medium);
        heading->setFont(font);
        block->addWidget(heading);
        for (const QString& line : group.lines) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(
                StatusWidgets::text(u"·"_s, FontRole::caption, TintRole::tertiary, false, m_content), 0,
                Qt::AlignTop);
            row->addWidget(StatusWidgets::text(line, FontRole::caption, TintRole::secondary, true, m_content),
                           1);
            block->addLayout(row);
        }
        section->addLayout(block);
    }
    column->addLayout(section);
}
