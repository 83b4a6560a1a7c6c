#include "AccountStatusMenu.h"

#include "AccountStatusLabel.h"
#include "SettingsOpener.h"
#include "StatusWidgets.h"

#include <runtime/AccountService.h>
#include <ui/kit/AlertText.h>
#include <ui/kit/MenuRanges.h>
#include <ui/kit/MenuText.h>
#include <ui/kit/RowButton.h>

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>

using namespace Qt::StringLiterals;

AccountStatusMenu::AccountStatusMenu(AccountService& accounts, Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_accountService(accounts), m_preferences(preferences), m_button(new RowButton(this)),
      m_label(new AccountStatusLabel({}, std::nullopt, m_button)), m_menu(new QMenu(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button);
    m_button->row()->addWidget(m_label);
    connect(m_button, &RowButton::clicked, this, [this] {
        rebuildMenu();
        m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    });
    for (auto changed : {&AccountService::accountsChanged, &AccountService::activeAccountIdChanged,
                         &AccountService::rateLimitFetchingChanged})
        connect(&m_accountService, changed, this, &AccountStatusMenu::refresh);
    connect(&m_accountService, &AccountService::activeAccountProfileChanged, this,
            &AccountStatusMenu::refresh);
    // An open menu follows the fetch and the CLI lookup too.
    for (auto changed : {&AccountService::rateLimitFetchingChanged, &AccountService::claudeInstalledChanged})
        connect(&m_accountService, changed, this, &AccountStatusMenu::updateFetchItem);
    // Profiles read meanwhile fill in the items of the menu as built, also while it is open; an emptied
    // cache (after an account was added or switched) is read again for the face and its tool tip.
    connect(&m_accountService, &AccountService::profileCacheChanged, this, [this] {
        updatePendingItemTexts();
        refresh();
    });
    refresh();
}

QString AccountStatusMenu::title() const
{
    if (const auto active = m_accountService.activeAccount())
        return active->label;
    if (const auto profile = m_accountService.activeAccountProfile(); profile && profile->name)
        return *profile->name;
    return u"기본 계정"_s;
}

QString AccountStatusMenu::tooltip() const
{
    QStringList lines{u"활성 계정: "_s + title()};
    if (const auto profile = m_accountService.activeAccountProfile()) {
        if (profile->plan)
            lines.append(u"플랜: "_s + *profile->plan);
        if (profile->email)
            lines.append(*profile->email);
        if (profile->organizationName)
            lines.append(*profile->organizationName);
    } else if (const std::optional<bool> signedIn =
                   m_accountService.accountSignedIn(m_accountService.activeAccount())) {
        // Signed in without a profile to show, as with an API key: the accounts pane says so too. Both come
        // from the one read of the account's files, off the main thread; until it is in, neither is said.
        lines.append(*signedIn ? u"로그인됨"_s : u"로그인 정보를 찾지 못했습니다"_s);
    }
    lines.append(u"클릭해 스위치 — 이후 새 세션부터 적용됩니다"_s);
    return lines.join(u'\n');
}

QString AccountStatusMenu::accessibilityText() const
{
    QString text = u"활성 계정 "_s + title();
    if (const auto profile = m_accountService.activeAccountProfile(); profile && profile->plan)
        text += u", "_s + *profile->plan;
    return text + u". 클릭해 스위치"_s;
}

QString AccountStatusMenu::menuText(const QString& label, const std::optional<AIAccount>& account) const
{
    // Every account's profile comes from the account service's cache; a miss is read off the main thread and
    // the item says so meanwhile.
    const std::optional<AccountProfile> profile = m_accountService.accountProfile(account);
    if (!profile && m_accountService.accountProfileLoading(account))
        return label + pendingSuffix();
    if (profile && profile->plan)
        return label + u" · "_s + *profile->plan;
    return label;
}

void AccountStatusMenu::refresh()
{
    const auto profile = m_accountService.activeAccountProfile();
    m_label->set(title(), profile ? profile->plan : std::nullopt);
    m_button->setToolTip(AlertText::plainToolTip(tooltip()));
    m_button->setAccessibleName(accessibilityText());
}

void AccountStatusMenu::rebuildMenu()
{
    for (QMenu* range : MenuRanges::ranges(m_menu))
        range->deleteLater();
    m_menu->clear();
    m_accountItems.clear();
    // Each item's profile is read as the item is made: an account range not opened reads nothing.
    auto accountItem = [this](QMenu* menu, const QString& label, const std::optional<AIAccount>& account,
                              bool checked) {
        QAction* action = menu->addAction(QString());
        // The style draws the mark of the checked item.
        action->setCheckable(true);
        action->setChecked(checked);
        const std::optional<QString> id = account ? std::optional<QString>(account->id) : std::nullopt;
        connect(action, &QAction::triggered, this, [this, id] { m_accountService.setActiveAccount(id); });
        m_accountItems.append({action, label, account, false});
        setItemText(m_accountItems.last());
    };
    const std::optional<QString> activeId = m_accountService.activeAccountId();
    accountItem(m_menu, u"기본 (~/.claude)"_s, std::nullopt, !activeId);
    const QList<AIAccount> accounts = m_accountService.accounts();
    MenuRanges::fill(
        m_menu, accounts.size(), [accounts](qsizetype i) { return accounts.at(i).label; },
        [accounts, activeId, accountItem](QMenu* menu, qsizetype i) {
            const AIAccount& account = accounts.at(i);
            accountItem(menu, account.label, account, activeId == account.id);
        });
    m_menu->addSeparator();

    m_fetchItem = m_menu->addAction(QString());
    connect(m_fetchItem, &QAction::triggered, this, [this] { m_accountService.refreshRateLimitFromAPI(); });
    updateFetchItem();
    QAction* manage = m_menu->addAction(u"계정 관리…"_s);
    connect(manage, &QAction::triggered, this,
            [this] { SettingsOpener::open(SettingsOpener::Pane::accounts, m_preferences); });
}

void AccountStatusMenu::updatePendingItemTexts()
{
    for (AccountItem& item : m_accountItems)
        if (item.action && item.pending)
            setItemText(item);
}

void AccountStatusMenu::setItemText(AccountItem& item)
{
    const QString text = menuText(item.label, item.account);
    item.pending = m_accountService.accountProfileLoading(item.account);
    // An "&" in a label is shown, not taken as a shortcut mark.
    item.action->setText(MenuText::literal(text));
}

bool AccountStatusMenu::itemsPending() const
{
    for (const AccountItem& item : m_accountItems)
        if (item.pending)
            return true;
    return false;
}

void AccountStatusMenu::updateFetchItem()
{
    if (!m_fetchItem)
        return;
    const bool fetching = m_accountService.rateLimitFetching();
    m_fetchItem->setText(fetching ? u"요금 한도 확인 중…"_s : u"요금 한도 지금 확인"_s);
    m_fetchItem->setEnabled(!fetching && m_accountService.canFetchRateLimit());
}
