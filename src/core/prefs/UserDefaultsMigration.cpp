/*
 * Copies settings from an older INI file into the current preferences, guarded by a stored marker
 * that makes later calls return early.
 */
#include "UserDefaultsMigration.h"

#include "Preferences.h"
#include "core/storage/AppPaths.h"

#include <QFileInfo>
#include <QSettings>

namespace UserDefaultsMigration {

QString sourceFilePath()
{
    return AppPaths::configHome() + QStringLiteral("/drovik/drovik.conf");
}

void runOnce(Preferences& defaults)
{
    runOnce(defaults, sourceFilePath());
}

void runOnce(Preferences& defaults, const QString& sourcePath)
{
    if (defaults.boolean(markerKey()))
        return;
    defaults.setBoolean(markerKey(), true);
    // The marker is already set here, so a file that appears after this run is not picked up.
    if (!QFileInfo(sourcePath).isFile())
        return;
    const QSettings source(sourcePath, QSettings::IniFormat);
    if (source.status() != QSettings::NoError)
        return;
    // allKeys() gives grouped keys as "group/key", so one flat loop covers every group.
    for (const QString& key : source.allKeys()) {
        if (!defaults.contains(key))
            defaults.setValue(key, source.value(key));
    }
}

} // namespace UserDefaultsMigration
