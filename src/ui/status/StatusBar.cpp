#include "StatusBar.h"

#include "AccountStatusMenu.h"
#include "RateLimitIndicator.h"
#include "StatusWidgets.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StatusBar::StatusBar(AccountService& accounts, Preferences& preferences, std::function<void()> onHome,
                     std::function<void(SettingsTab)> onOpenSettings, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_indicator = new RateLimitIndicator(accounts, preferences, this);
    column->addWidget(m_indicator);

    auto* rowHost = new QWidget(this);
    rowHost->setFixedHeight(36);
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    m_accountMenu = new AccountStatusMenu(accounts, preferences, rowHost);
    row->addWidget(m_accountMenu, 1);
    row->addSpacing(4);
    m_home = StatusWidgets::iconButton(u"house"_s, u"홈"_s, 22, ViewStyle::TintRole::secondary, rowHost);
    connect(m_home, &QToolButton::clicked, this, [onHome = std::move(onHome)] {
        if (onHome)
            onHome();
    });
    row->addWidget(m_home);
    m_messenger = StatusWidgets::iconButton(u"bubble.left.and.bubble.right"_s, u"Connect Remote Messenger"_s,
                                            22, ViewStyle::TintRole::secondary, rowHost);
    connect(m_messenger, &QToolButton::clicked, this, [onOpenSettings = std::move(onOpenSettings)] {
        if (onOpenSettings)
            onOpenSettings(SettingsTab::slack);
    });
    row->addWidget(m_messenger);
    column->addWidget(rowHost);
}
