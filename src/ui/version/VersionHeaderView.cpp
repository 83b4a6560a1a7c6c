/*
 * Builds a header row from a repository status: the branch title with its switch menu, and the git
 * actions that make sense in that state. update is the single entry point; it stores the
 * requester, rebuilds both menus, sets each control's visibility and look, then lets fitActions
 * choose between labels and icons. Pull, push, merge, commit and branch switches become text
 * handed to the requester through send, while fetch only emits a signal. Widths are computed here
 * by hand and must match the margins and spacing set in the constructor.
 */
#include "VersionHeaderView.h"

#include "ui/kit/AlertText.h"
#include "ui/version/HeaderCapsule.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/VersionRequests.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using VersionRequests::GitAction;

namespace {

// Disabled controls are drawn at half opacity.
void setEnabledFaded(QWidget* widget, bool enabled, bool fades = true)
{
    // With fades false a disabled widget keeps full opacity; the commit button uses this because
    // its grey tint already marks the state.
    widget->setEnabled(enabled);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    // The effect is made once per widget, which owns it, and is reused by later updates.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled || !fades ? 1.0 : 0.5);
}

// Used by both the layout and actionsWidth, so that the computed width agrees with the real one.
constexpr int kActionSpacing = 6;

// A detached HEAD is named by the commit it points at; a rebase stopped midway, by the branch it rebases.
QString detachedTitle(const GitStatusReader::RepoStatus& status)
{
    // Without rows there is no hash, and the titles below drop the part after the dot. A rebase of
    // "topic" reads "리베이스 중 · topic"; with neither branch nor commit it is just "리베이스 중".
    const QString commit = status.rows.isEmpty() ? QString() : status.rows.first().commit.hash.left(7);
    if (status.rebasing) {
        const QString what = status.rebasedBranch.isEmpty() ? commit : status.rebasedBranch;
        return what.isEmpty() ? u"리베이스 중"_s : u"리베이스 중 · "_s + what;
    }
    return commit.isEmpty() ? u"HEAD 분리됨"_s : u"HEAD 분리됨 · "_s + commit;
}

QString detachedHelp(const GitStatusReader::RepoStatus& status)
{
    // Checked first, because a halted rebase needs other advice than a plain detached HEAD.
    if (status.rebasing)
        return u"리베이스가 도중에 멈춰 있습니다 — 충돌을 풀고 git rebase --continue로 잇거나, "
               u"git rebase --abort로 되돌리세요. 그동안 pull과 push는 할 수 없습니다"_s;
    return u"브랜치가 아닌 커밋을 보고 있습니다 — pull과 push는 브랜치에서 할 수 있습니다"_s;
}

// A menu entry shows the name as written: an ampersand is not a shortcut mark.
QString menuTitle(QString name)
{
    // "a&b" becomes "a&&b", which Qt draws as "a&b". The name is taken by value, since replace
    // changes it in place.
    return name.replace(u'&', u"&&"_s);
}

// One entry per branch. A name that is not a plain ref name is listed but cannot be sent: it would reach
// the agent's text unquoted. `blocker` is the name that keeps the entry off (the branch itself, or the
// current branch a merge request would also carry).
void addBranchEntry(QMenu* menu, const QString& name, const QString& blocker, std::function<void()> send)
{
    QAction* action = menu->addAction(menuTitle(name));
    if (!VersionRequests::isPlainRefName(blocker)) {
        action->setEnabled(false);
        action->setToolTip(AlertText::plainToolTip(VersionRequests::notPlainToolTip(blocker)));
        return;
    }
    // The connection ends with the action, so clearing the menu on the next update leaves no old
    // request behind.
    QObject::connect(action, &QAction::triggered, menu, std::move(send));
}

} // namespace

VersionHeaderView::VersionHeaderView(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    // The row chooses between its labelled and icon-only controls itself; see minimumSizeHint.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_symbol = new QLabel(this);
    m_symbol->setPixmap(SymbolIcon::pixmap(u"arrow.triangle.branch"_s,
                                           ViewStyle::tint(ViewStyle::TintRole::secondary), 14,
                                           devicePixelRatioF()));
    row->addWidget(m_symbol);
    m_branch = new BranchTitleButton(this);
    m_branchMenu = new QMenu(m_branch);
    // A disabled entry says why in its tool tip.
    m_branchMenu->setToolTipsVisible(true);
    row->addWidget(m_branch, 1);
    row->addSpacing(8);

    m_actions = new QWidget(this);
    // The group takes just its own size, and the branch title gets the room that is left.
    m_actions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(kActionSpacing);
    using Look = HeaderCapsule::Look;
    m_fetch = new HeaderCapsule(u"fetch"_s, u"arrow.down.to.line"_s, Look::outline, m_actions);
    m_pull = new HeaderCapsule(u"pull"_s, u"arrow.down.circle"_s, Look::outline, m_actions);
    m_push = new HeaderCapsule(u"push"_s, u"arrow.up.circle"_s, Look::outline, m_actions);
    m_merge = new HeaderCapsule(u"merge"_s, u"arrow.triangle.merge"_s, Look::outline, m_actions);
    // A press opens the menu directly, so this button has no clicked handler; requests come from
    // the menu's entries.
    m_merge->setPopupMode(QToolButton::InstantPopup);
    m_mergeMenu = new QMenu(m_merge);
    m_mergeMenu->setToolTipsVisible(true);
    m_merge->setMenu(m_mergeMenu);
    m_merge->setAccessibleName(u"병합"_s);
    m_merge->setTint(ViewStyle::tint(ViewStyle::TintRole::secondary), 0.5);
    m_commit = new HeaderCapsule(u"commit"_s, u"square.and.arrow.down"_s, Look::filled, m_actions);
    m_commit->setSemibold(true);
    m_commit->setToolTip(VersionRequests::helpText(GitAction::commit));
    m_commit->setAccessibleName(VersionRequests::buttonLabel(GitAction::commit));
    m_commit->setAccessibleDescription(VersionRequests::helpText(GitAction::commit));
    for (QToolButton* button : {m_fetch, m_pull, m_push, m_merge, m_commit})
        actions->addWidget(button);
    row->addWidget(m_actions);

    connect(m_fetch, &QToolButton::clicked, this, &VersionHeaderView::fetchRequested);
    // requestText gives an optional that is read without a check here, so pull, push and commit
    // each have to have a text.
    connect(m_pull, &QToolButton::clicked, this,
            [this] { send(*VersionRequests::requestText(GitAction::pull)); });
    connect(m_push, &QToolButton::clicked, this,
            [this] { send(*VersionRequests::requestText(GitAction::push)); });
    connect(m_commit, &QToolButton::clicked, this,
            [this] { send(*VersionRequests::requestText(GitAction::commit)); });
    // Puts the row into its state without a repository: a general title and no actions. Every
    // control has to exist by now.
    update(std::nullopt, VersionRequester::none(), false);
}

void VersionHeaderView::send(const QString& text)
{
    // Asked again at the moment of sending, beyond the enabled state set by update. When the
    // requester cannot send, the text is dropped without notice.
    if (m_requester.canSend() && m_requester.send)
        m_requester.send(text);
}

HeaderCapsule* VersionHeaderView::button(const QString& name) const
{
    // Searches by object name below m_actions and gives null when none matches.
    return m_actions->findChild<HeaderCapsule*>(name);
}

void VersionHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitActions();
}

int VersionHeaderView::actionsWidth(bool iconOnly) const
{
    int width = 0;
    int shown = 0;
    for (HeaderCapsule* capsule : {m_fetch, m_pull, m_push, m_merge, m_commit}) {
        // Tests the button's own flag, so the sum is right even before the window is on screen.
        // Three shown buttons of 60 give 180 plus two gaps of 6, 192 in all.
        if (capsule->isHidden())
            continue;
        width += capsule->widthFor(iconOnly);
        ++shown;
    }
    return width + std::max(0, shown - 1) * kActionSpacing;
}

int VersionHeaderView::fixedPart() const
{
    // 24 is the left and right margin of 12 each; 3 * 8 is the two gaps between symbol, title and
    // actions plus the extra spacing before the actions. The title counts with its minimum width,
    // so it is squeezed before the labels go.
    return 24 + m_symbol->sizeHint().width() + m_branch->minimumSizeHint().width() + 3 * 8;
}

QSize VersionHeaderView::minimumSizeHint() const
{
    // Counts icon-only buttons even while labels are shown; otherwise the labels would set the
    // narrowest width and the row could never shrink enough to switch.
    const int actions = m_actions->isHidden() ? 0 : actionsWidth(true);
    return {fixedPart() + actions, QWidget::minimumSizeHint().height()};
}

void VersionHeaderView::fitActions()
{
    if (m_actions->isHidden())
        return;
    // Measures the labelled form whatever is shown now, so the choice depends on the width alone.
    // With width 500 and a fixed part of 140, labels needing 360 stay and 361 turns all buttons
    // into icons together.
    m_iconOnly = actionsWidth(false) > width() - fixedPart();
    for (HeaderCapsule* capsule : {m_fetch, m_pull, m_push, m_merge, m_commit})
        capsule->setIconOnly(m_iconOnly);
}

void VersionHeaderView::update(const std::optional<GitStatusReader::RepoStatus>& status,
                               const VersionRequester& requester, bool pullBusy)
{
    m_requester = requester;
    const bool ready = requester.canSend();
    const QString branch = status ? status->branch : QString();
    const bool detached = status && status->detached;
    const QString title = detached ? detachedTitle(*status) : branch.isEmpty() ? u"형상관리"_s : branch;
    // No menu without a current branch or without other names to offer; the title is then plain
    // text.
    const bool hasMenu = status && !branch.isEmpty() && !status->branches.isEmpty();
    m_branchMenu->clear();
    m_branch->setMenu(hasMenu ? m_branchMenu : nullptr);
    m_branch->setTitle(title);
    if (hasMenu) {
        m_branchMenu->addSection(u"어느 브랜치로 갈까요"_s);
        // The name is captured by value, since the entry is chosen long after this status
        // reference is gone.
        for (const QString& name : status->branches)
            addBranchEntry(m_branchMenu, name, name,
                           [this, name] { send(VersionRequests::switchRequest(name)); });
        m_branch->setToolTip(
            u"브랜치를 눌러 다른 브랜치로 전환하도록 세션에 요청합니다 — 실제 전환은 에이전트가 합니다"_s);
        m_branch->setAccessibleName(u"현재 브랜치 "_s + branch);
        m_branch->setAccessibleDescription(u"눌러서 다른 브랜치로 전환합니다"_s);
        setEnabledFaded(m_branch, ready);
    } else {
        m_branch->setToolTip(detached ? detachedHelp(*status) : QString());
        m_branch->setAccessibleName(title);
        m_branch->setAccessibleDescription(QString());
        // Without a menu there is nothing to press, so the title keeps full opacity even when no
        // request can be sent.
        setEnabledFaded(m_branch, true);
    }

    // Merge is offered only with no uncommitted changes and commit only with some, so the two are
    // never shown together.
    const bool offersMerge =
        status && !branch.isEmpty() && !status->branches.isEmpty() && status->changes.isEmpty();
    const bool visible = status && (offersMerge || !status->changes.isEmpty() || status->hasAnyRemote);
    m_actions->setVisible(visible);
    // The minimum width depends on whether the actions are hidden, so the parent layout has to ask
    // again.
    updateGeometry();
    // Also guards what follows: visible implies a status, which is read below without a check.
    if (!visible)
        return;
    const QColor secondary = ViewStyle::tint(ViewStyle::TintRole::secondary);
    const QColor orange = ViewStyle::tint(ViewStyle::TintRole::orange);
    // Without a branch there is nothing to pull into or push from; fetch still works.
    auto remote = [&](HeaderCapsule* button, GitAction action, int count, bool enabled) {
        // A count of 3 shows as a number with the stronger 0.9 tint; 0 shows no number and uses
        // 0.5. Push alone turns orange when it has something to send.
        const bool shows = count >= 1;
        button->setCount(shows ? std::optional(count) : std::nullopt);
        // Reads shownCount back from the button, so setCount has to come first.
        button->setText(VersionRequests::buttonLabel(action, button->shownCount()));
        button->setTint(action == GitAction::push && shows ? orange : secondary, shows ? 0.9 : 0.5);
        button->setToolTip(VersionRequests::helpText(action));
        button->setAccessibleName(VersionRequests::buttonLabel(action, button->shownCount()));
        button->setAccessibleDescription(VersionRequests::helpText(action));
        button->setVisible(status->hasAnyRemote && (action == GitAction::fetch || !detached));
        setEnabledFaded(button, enabled);
    };
    // Fetch does not go through the requester: it is held back by a running pull refresh, not by
    // whether the session can take a request.
    remote(m_fetch, GitAction::fetch, 0, !pullBusy);
    remote(m_pull, GitAction::pull, status->behind, ready);
    remote(m_push, GitAction::push, status->ahead, ready);

    m_merge->setVisible(offersMerge);
    // Emptied even when merge is not offered, so no entry for an earlier branch remains.
    m_mergeMenu->clear();
    if (offersMerge) {
        m_mergeMenu->addSection(u"어느 브랜치에 합칠까요"_s);
        // The current branch goes into the request too.
        const bool currentIsPlain = VersionRequests::isPlainRefName(branch);
        // If the current branch is not a plain name, it blocks each entry and is the one named in
        // the tool tip; otherwise each target is judged by its own name.
        for (const QString& name : status->branches)
            addBranchEntry(m_mergeMenu, name, currentIsPlain ? name : branch,
                           [this, branch, name] { send(VersionRequests::mergeRequest(branch, name)); });
        m_merge->setToolTip(AlertText::plainToolTip(
            u"현재 브랜치("_s + branch +
            u")를 고른 브랜치에 병합하도록 세션에 요청합니다 — 실행과 충돌 판단은 에이전트가 합니다"_s));
        m_merge->setAccessibleDescription(u"어느 브랜치에 합칠지 고르면 세션에 요청을 보냅니다"_s);
        setEnabledFaded(m_merge, ready);
    }

    m_commit->setVisible(!status->changes.isEmpty());
    m_commit->setTint(ready ? orange : QColor::fromRgbF(0.56f, 0.56f, 0.58f, 0.5f), 1);
    setEnabledFaded(m_commit, ready, false);
    // Has to follow the changes to counts, texts and visibility, as the widths it adds up depend
    // on them.
    fitActions();
    // Lay the new controls out now, so nothing is drawn with the sizes of the previous status.
    m_actions->layout()->activate();
    layout()->activate();
}
