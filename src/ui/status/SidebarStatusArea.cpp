#include "SidebarStatusArea.h"

#include "AuditWriteFailureBanner.h"
#include "StatusWidgets.h"
#include "UpdateBanner.h"

#include <runtime/Runtime.h>

#include <QVBoxLayout>

SidebarStatusArea::SidebarStatusArea(Runtime& runtime, Preferences& preferences, std::function<void()> onHome,
                                     std::function<void(SettingsTab)> onOpenSettings, QWidget* parent)
    : QWidget(parent), m_runtime(runtime), m_banners(new QVBoxLayout)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banners->setContentsMargins(0, 0, 0, 0);
    m_banners->setSpacing(0);
    // Given more height than it needs, the area keeps its content at the bottom edge.
    column->addStretch(1);
    column->addLayout(m_banners);
    column->addWidget(StatusWidgets::divider(this));
    m_statusBar = new StatusBar(runtime.accountService(), preferences, std::move(onHome),
                                std::move(onOpenSettings), this);
    column->addWidget(m_statusBar);
    connect(&m_runtime, &Runtime::auditWriteFailureChanged, this, &SidebarStatusArea::followAuditFailure);
    rebuildBanners();
}

void SidebarStatusArea::setUpdateOffer(const std::optional<UpdateOffer>& offer)
{
    const bool same =
        offer.has_value() == m_offer.has_value() &&
        (!offer || (offer->version == m_offer->version && offer->downloaded == m_offer->downloaded));
    m_offer = offer;
    if (!same)
        rebuildBanners();
}

void SidebarStatusArea::followAuditFailure()
{
    rebuildBanners();
}

void SidebarStatusArea::rebuildBanners()
{
    while (QLayoutItem* item = m_banners->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_auditBanner = nullptr;
    m_updateBanner = nullptr;
    if (const auto failure = m_runtime.auditWriteFailure()) {
        m_banners->addWidget(StatusWidgets::divider(this));
        m_auditBanner = new AuditWriteFailureBanner(
            *failure, [this] { m_runtime.dismissAuditWriteFailureBanner(); }, this);
        m_banners->addWidget(m_auditBanner);
    }
    if (m_offer) {
        m_banners->addWidget(StatusWidgets::divider(this));
        m_updateBanner = new UpdateBanner(m_offer->version, m_offer->downloaded, m_updateActions.whatsNew,
                                          m_updateActions.install, [this] {
                                              if (m_updateActions.dismiss)
                                                  m_updateActions.dismiss();
                                          });
        m_banners->addWidget(m_updateBanner);
    }
    // Places the banners now, not at the next paint: a host reading their positions sees them in place.
    // A layout skips widgets not shown yet, and a new child would only be shown from the event loop.
    for (int i = 0; i < m_banners->count(); ++i)
        if (QWidget* widget = m_banners->itemAt(i)->widget())
            widget->show();
    layout()->activate();
}
