#include "UpdateBanner.h"

#include "StatusWidgets.h"

#include <ui/kit/MessengerViewParts.h>
#include <ui/kit/NoticeDetailText.h>
#include <ui/kit/SymbolLabel.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

UpdateBanner::UpdateBanner(const QString& version, bool downloaded, std::function<void()> onWhatsNew,
                           std::function<void()> onInstall, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolLabel(u"gift"_s, ViewStyle::tint(TintRole::secondary), 14, this));
    QLabel* title =
        StatusWidgets::text(u"Update available"_s, FontRole::callout, TintRole::primary, false, this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    header->addSpacing(4);
    m_close = StatusWidgets::iconButton(u"xmark"_s, u"닫기"_s, 18, TintRole::secondary, this);
    m_close->setAccessibleName(u"업데이트 알림 닫기"_s);
    connect(m_close, &QToolButton::clicked, this, [onDismiss] {
        if (onDismiss)
            onDismiss();
    });
    header->addWidget(m_close);
    column->addLayout(header);

    m_version = StatusWidgets::text(versionLine(version, downloaded), FontRole::caption, TintRole::secondary,
                                    true, this);
    column->addWidget(m_version);
    auto* note = new NoticeDetailText(u"Installing will stop running agent sessions."_s, 4, this);
    note->setFont(ViewStyle::font(FontRole::caption));
    column->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 0);
    buttons->setSpacing(8);
    m_whatsNew = new QPushButton(u"What's new"_s, this);
    m_whatsNew->setAutoDefault(false);
    m_install = new QPushButton(MessengerViewParts::buttonLabel(u"Install & restart"_s), this);
    m_install->setAutoDefault(false);
    MessengerViewParts::setProminent(m_install);
    for (QPushButton* button : {m_whatsNew, m_install}) {
        button->setFont(ViewStyle::font(FontRole::caption));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    connect(m_whatsNew, &QPushButton::clicked, this, [onWhatsNew] {
        if (onWhatsNew)
            onWhatsNew();
    });
    connect(m_install, &QPushButton::clicked, this, [onInstall] {
        if (onInstall)
            onInstall();
    });
    column->addLayout(buttons);
}

QString UpdateBanner::versionLine(const QString& version, bool downloaded)
{
    return u"v"_s + version + u" is "_s + (downloaded ? u"ready to install"_s : u"available"_s) + u"."_s;
}
