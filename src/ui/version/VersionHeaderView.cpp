#include "VersionHeaderView.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/VersionRequests.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;
using VersionRequests::GitAction;

namespace {

QString rgba(const QColor& color, double opacity)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(int(opacity * 255));
}

// Disabled controls are drawn at half opacity.
void setEnabledFaded(QWidget* widget, bool enabled, bool fades = true)
{
    widget->setEnabled(enabled);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled || !fades ? 1.0 : 0.5);
}

QToolButton* capsule(QWidget* parent, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

VersionHeaderView::VersionHeaderView(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_symbol = new QLabel(this);
    m_symbol->setPixmap(SymbolIcon::pixmap(u"arrow.triangle.branch"_s,
                                           ViewStyle::tint(ViewStyle::TintRole::secondary), 14,
                                           devicePixelRatioF()));
    row->addWidget(m_symbol);
    m_branch = new QToolButton(this);
    m_branch->setAutoRaise(true);
    m_branch->setPopupMode(QToolButton::InstantPopup);
    m_branch->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont headline = m_branch->font();
    headline.setBold(true);
    m_branch->setFont(headline);
    m_branch->setStyleSheet(u"QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"_s);
    m_branchMenu = new QMenu(m_branch);
    row->addWidget(m_branch, 0);
    row->addStretch(1);

    m_actions = new QWidget(this);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    m_fetch = capsule(m_actions, u"fetch"_s);
    m_pull = capsule(m_actions, u"pull"_s);
    m_push = capsule(m_actions, u"push"_s);
    m_merge = capsule(m_actions, u"merge"_s);
    m_merge->setPopupMode(QToolButton::InstantPopup);
    m_mergeMenu = new QMenu(m_merge);
    m_merge->setMenu(m_mergeMenu);
    m_merge->setText(u"merge"_s);
    m_merge->setAccessibleName(u"병합"_s);
    m_merge->setStyleSheet(u"QToolButton { border: 1px solid %1; border-radius: 9px; padding: 2px 8px; } "
                           u"QToolButton::menu-indicator { image: none; }"_s.arg(
                               rgba(ViewStyle::tint(ViewStyle::TintRole::secondary), 0.5)));
    m_commit = capsule(m_actions, u"commit"_s);
    m_commit->setText(u"commit"_s);
    m_commit->setToolTip(VersionRequests::helpText(GitAction::commit));
    m_commit->setAccessibleName(VersionRequests::buttonLabel(GitAction::commit));
    for (QToolButton* button : {m_fetch, m_pull, m_push, m_merge, m_commit})
        actions->addWidget(button);
    row->addWidget(m_actions);

    connect(m_fetch, &QToolButton::clicked, this, &VersionHeaderView::fetchRequested);
    connect(m_pull, &QToolButton::clicked, this,
            [this] { send(*VersionRequests::requestText(GitAction::pull)); });
    connect(m_push, &QToolButton::clicked, this,
            [this] { send(*VersionRequests::requestText(GitAction::push)); });
    connect(m_commit, &QToolButton::clicked, this,
            [this] { send(*VersionRequests::requestText(GitAction::commit)); });
    update(std::nullopt, VersionRequester::none(), false);
}

void VersionHeaderView::send(const QString& text)
{
    if (m_requester.canSend() && m_requester.send)
        m_requester.send(text);
}

QToolButton* VersionHeaderView::button(const QString& name) const
{
    return m_actions->findChild<QToolButton*>(name);
}

void VersionHeaderView::update(const std::optional<GitStatusReader::RepoStatus>& status,
                               const VersionRequester& requester, bool pullBusy)
{
    m_requester = requester;
    const bool ready = requester.canSend();
    const QString branch = status ? status->branch : QString();
    const QString title = branch.isEmpty() ? u"형상관리"_s : branch;
    const bool hasMenu = status && !branch.isEmpty() && !status->branches.isEmpty();
    m_branch->setText(m_branch->fontMetrics().elidedText(title, Qt::ElideMiddle, 320) +
                      (hasMenu ? u" ▾"_s : QString()));
    m_branchMenu->clear();
    m_branch->setMenu(hasMenu ? m_branchMenu : nullptr);
    if (hasMenu) {
        m_branchMenu->addSection(u"어느 브랜치로 갈까요"_s);
        for (const QString& name : status->branches)
            m_branchMenu->addAction(name, this, [this, name] { send(VersionRequests::switchRequest(name)); });
        m_branch->setToolTip(
            u"브랜치를 눌러 다른 브랜치로 전환하도록 세션에 요청합니다 — 실제 전환은 에이전트가 합니다"_s);
        m_branch->setAccessibleName(u"현재 브랜치 "_s + branch);
        m_branch->setAccessibleDescription(u"눌러서 다른 브랜치로 전환합니다"_s);
        setEnabledFaded(m_branch, ready);
    } else {
        m_branch->setToolTip(QString());
        m_branch->setAccessibleName(title);
        setEnabledFaded(m_branch, true);
    }

    const bool offersMerge =
        status && !branch.isEmpty() && !status->branches.isEmpty() && status->changes.isEmpty();
    const bool visible = status && (offersMerge || !status->changes.isEmpty() || status->hasAnyRemote);
    m_actions->setVisible(visible);
    if (!visible)
        return;
    const QColor secondary = ViewStyle::tint(ViewStyle::TintRole::secondary);
    const QColor orange = ViewStyle::tint(ViewStyle::TintRole::orange);
    const QColor primary = palette().color(QPalette::WindowText);
    auto remote = [&](QToolButton* button, GitAction action, int count, bool enabled) {
        const bool shows = count >= 1;
        const QColor tint = action == GitAction::push && shows ? orange : secondary;
        button->setText(VersionRequests::buttonLabel(action) +
                        (shows ? u" "_s + QString::number(count) : QString()));
        button->setStyleSheet(
            u"QToolButton { color: %1; border: 1px solid %2; border-radius: 9px; padding: 2px 8px; }"_s.arg(
                shows ? tint.name() : primary.name(), rgba(tint, shows ? 0.9 : 0.5)));
        button->setToolTip(VersionRequests::helpText(action));
        button->setAccessibleName(
            VersionRequests::buttonLabel(action, shows ? std::optional(count) : std::nullopt));
        button->setAccessibleDescription(VersionRequests::helpText(action));
        button->setVisible(status->hasAnyRemote);
        setEnabledFaded(button, enabled);
    };
    remote(m_fetch, GitAction::fetch, 0, !pullBusy);
    remote(m_pull, GitAction::pull, status->behind, ready);
    remote(m_push, GitAction::push, status->ahead, ready);

    m_merge->setVisible(offersMerge);
    m_mergeMenu->clear();
    if (offersMerge) {
        m_mergeMenu->addSection(u"어느 브랜치에 합칠까요"_s);
        for (const QString& name : status->branches)
            m_mergeMenu->addAction(
                name, this, [this, branch, name] { send(VersionRequests::mergeRequest(branch, name)); });
        m_merge->setToolTip(
            u"현재 브랜치("_s + branch +
            u")를 고른 브랜치에 병합하도록 세션에 요청합니다 — 실행과 충돌 판단은 에이전트가 합니다"_s);
        m_merge->setAccessibleDescription(u"어느 브랜치에 합칠지 고르면 세션에 요청을 보냅니다"_s);
        setEnabledFaded(m_merge, ready);
    }

    m_commit->setVisible(!status->changes.isEmpty());
    QFont semibold = ViewStyle::font(ViewStyle::FontRole::caption);
    semibold.setWeight(QFont::DemiBold);
    m_commit->setFont(semibold);
    m_commit->setStyleSheet(
        u"QToolButton { color: white; background: %1; border: none; border-radius: 10px; "
        u"padding: 4px 10px; }"_s.arg(ready ? orange.name() : rgba(QColor(142, 142, 147), 0.5)));
    setEnabledFaded(m_commit, ready, false);
}
