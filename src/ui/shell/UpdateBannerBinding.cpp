#include "UpdateBannerBinding.h"

#include "ui/shell/Updater.h"
#include "ui/status/SidebarStatusArea.h"

#include <QPointer>

namespace UpdateBannerBinding {

void bind(SidebarStatusArea& area, Updater& updater)
{
    QPointer<Updater> guard(&updater);
    area.setUpdateActions({[guard] {
                               if (guard)
                                   guard->openWhatsNew();
                           },
                           [guard] {
                               if (guard)
                                   guard->checkForUpdates();
                           },
                           [guard] {
                               if (guard)
                                   guard->dismissBanner();
                           }});
    auto follow = [areaGuard = QPointer<SidebarStatusArea>(&area), guard] {
        if (!areaGuard || !guard)
            return;
        const std::optional<QString> version = guard->availableVersion();
        areaGuard->setUpdateOffer(
            version ? std::optional(SidebarStatusArea::UpdateOffer{*version, guard->updateDownloaded()})
                    : std::nullopt);
    };
    QObject::connect(&updater, &Updater::availableVersionChanged, &area, follow);
    QObject::connect(&updater, &Updater::updateDownloadedChanged, &area, follow);
    follow();
}

} // namespace UpdateBannerBinding
