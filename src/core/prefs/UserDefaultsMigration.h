#pragma once
// Carries the earlier product's preferences ($XDG_CONFIG_HOME/drovik/drovik.conf) over once: every key
// the current store lacks is copied unchanged; keys it has are left alone.

#include <QString>

class Preferences;

namespace UserDefaultsMigration {

inline QString markerKey()
{
    return QStringLiteral("vorn.migratedUserDefaultsFromDrovik");
}
QString sourceFilePath();

// Sets the marker before reading, so the copy is tried at most once even when it fails.
void runOnce(Preferences& defaults);
void runOnce(Preferences& defaults, const QString& sourcePath);

} // namespace UserDefaultsMigration
