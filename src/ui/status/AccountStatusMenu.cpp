#include "AccountStatusMenu.h"

#include "AccountStatusLabel.h"
#include "SettingsOpener.h"
#include "StatusViewParts.h"

#include <core/AccountProfileReader.h>
#include <runtime/Runtime.h>
#include <ui/kit/RowButton.h>

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>

using namespace Qt::StringLiterals;

AccountStatusMenu::AccountStatusMenu(Runtime& runtime, Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_runtime(runtime), m_preferences(preferences), m_button(new RowButton(this)),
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
    for (auto changed :
         {&Runtime::accountsChanged, &Runtime::activeAccountIdChanged, &Runtime::rateLimitFetchingChanged})
        connect(&m_runtime, changed, this, &AccountStatusMenu::refresh);
    connect(&m_runtime, &Runtime::activeAccountProfileChanged, this, &AccountStatusMenu::refresh);
    refresh();
}

QString AccountStatusMenu::title() const
{
    if (const auto active = m_runtime.activeAccount())
        return active->label;
    if (const auto profile = m_runtime.activeAccountProfile(); profile && profile->name)
        return *profile->name;
    return u"기본 계정"_s;
}

QString AccountStatusMenu::tooltip() const
{
    QStringList lines{u"활성 계정: "_s + title()};
    if (const auto profile = m_runtime.activeAccountProfile()) {
        if (profile->plan)
            lines.append(u"플랜: "_s + *profile->plan);
        if (profile->email)
            lines.append(*profile->email);
        if (profile->organizationName)
            lines.append(*profile->organizationName);
    } else {
        lines.append(u"로그인 정보를 찾지 못했습니다"_s);
    }
    lines.append(u"클릭해 스위치 — 이후 새 세션부터 적용됩니다"_s);
    return lines.join(u'\n');
}

QString AccountStatusMenu::accessibilityText() const
{
    QString text = u"활성 계정 "_s + title();
    if (const auto profile = m_runtime.activeAccountProfile(); profile && profile->plan)
        text += u", "_s + *profile->plan;
    return text + u". 클릭해 스위치"_s;
}

QString AccountStatusMenu::menuText(const QString& label, const std::optional<AIAccount>& account) const
{
    // The active account's profile is the controller's cached one; the others are read as the menu opens.
    const bool active = account ? m_runtime.activeAccountId() == account->id : !m_runtime.activeAccount();
    std::optional<AccountProfile> profile;
    if (active) {
        profile = m_runtime.activeAccountProfile();
    } else {
        QFile file(AccountProfileReader::configFilePath(account ? account->configDirPath : std::nullopt,
                                                        QDir::homePath()));
        if (file.open(QIODevice::ReadOnly))
            profile = AccountProfileReader::parse(file.readAll());
    }
    if (profile && profile->plan)
        return label + u" · "_s + *profile->plan;
    return label;
}

void AccountStatusMenu::refresh()
{
    const auto profile = m_runtime.activeAccountProfile();
    m_label->set(title(), profile ? profile->plan : std::nullopt);
    m_button->setToolTip(StatusViewParts::plainToolTip(tooltip()));
    m_button->setAccessibleName(accessibilityText());
}

void AccountStatusMenu::rebuildMenu()
{
    m_menu->clear();
    auto accountItem = [&](const QString& text, bool checked, const std::optional<QString>& id) {
        // An "&" in a label is shown, not taken as a shortcut mark.
        QAction* action = m_menu->addAction(QString(text).replace(u'&', u"&&"_s));
        // The style draws the mark of the checked item.
        action->setCheckable(true);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, [this, id] { m_runtime.setActiveAccount(id); });
    };
    const std::optional<QString> activeId = m_runtime.activeAccountId();
    accountItem(menuText(u"기본 (~/.claude)"_s, std::nullopt), !activeId, std::nullopt);
    for (const AIAccount& account : m_runtime.accounts())
        accountItem(menuText(account.label, account), activeId == account.id, account.id);
    m_menu->addSeparator();

    const bool fetching = m_runtime.rateLimitFetching();
    QAction* fetch = m_menu->addAction(fetching ? u"요금 한도 확인 중…"_s : u"요금 한도 지금 확인"_s);
    fetch->setEnabled(!fetching && m_runtime.isClaudeInstalled());
    connect(fetch, &QAction::triggered, this, [this] { m_runtime.refreshRateLimitFromAPI(); });
    QAction* manage = m_menu->addAction(u"계정 관리…"_s);
    connect(manage, &QAction::triggered, this,
            [this] { SettingsOpener::open(SettingsOpener::Pane::accounts, m_preferences); });
}
