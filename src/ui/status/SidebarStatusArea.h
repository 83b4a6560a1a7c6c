#pragma once
// The bottom of the sidebar under the project list, top to bottom: the audit write-failure banner while
// audit lines are lost, the update banner while a new version is offered, then the status bar, each
// after a divider. The banners follow the controller and the offer the host hands in.

#include "AuditWriteFailureBanner.h"
#include "StatusBar.h"
#include "UpdateBanner.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;
class Runtime;

class SidebarStatusArea : public QWidget {
    Q_OBJECT
public:
    struct UpdateOffer {
        QString version;
        bool downloaded = false;
    };
    struct UpdateActions {
        std::function<void()> whatsNew;
        std::function<void()> install;
        // The host forgets the offer (and calls setUpdateOffer with none).
        std::function<void()> dismiss;
    };

    SidebarStatusArea(Runtime& runtime, Preferences& preferences, std::function<void()> onHome,
                      std::function<void(SettingsTab)> onOpenSettings, QWidget* parent = nullptr);

    void setUpdateActions(UpdateActions actions) { m_updateActions = std::move(actions); }
    void setUpdateOffer(const std::optional<UpdateOffer>& offer);

    AuditWriteFailureBanner* auditBanner() const { return m_auditBanner; }
    UpdateBanner* updateBanner() const { return m_updateBanner; }
    StatusBar* statusBar() const { return m_statusBar; }

private:
    void followAuditFailure();
    void rebuildBanners();

    Runtime& m_runtime;
    QVBoxLayout* m_banners;
    QPointer<AuditWriteFailureBanner> m_auditBanner;
    QPointer<UpdateBanner> m_updateBanner;
    std::optional<UpdateOffer> m_offer;
    UpdateActions m_updateActions;
    StatusBar* m_statusBar;
};
