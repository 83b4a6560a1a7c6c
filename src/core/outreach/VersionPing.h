#pragma once
// Pure helpers behind the daily version ping: the UTC day, the anonymous installation id, the checks a
// version must pass before it may leave the machine, and the endpoint, which is off until configured.

#include "core/storage/JsonStateFile.h"
#include "core/storage/StateFileWriter.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <expected>
#include <optional>

class Preferences;

namespace VersionPing {

inline QString installIDKey()
{
    return QStringLiteral("drovik.versionPing.installID");
}
// Where the ping goes; there is no built-in address, so nothing is sent until this is set.
inline QString endpointKey()
{
    return QStringLiteral("vorn.versionPing.endpoint");
}
// Takes precedence over the preference when set and not empty.
inline const char* endpointEnvironmentVariable()
{
    return "VORN_VERSION_PING_ENDPOINT";
}

// "yyyy-MM-dd" of `date` in UTC.
QString utcDay(const QDateTime& date);
bool isUUID(const QString& text);

// The installation id: the file wins over the preference, a lost one is restored from the other, and
// with neither a new lowercase UUID is made and kept in both.
QString installID(Preferences& preferences, const std::optional<QString>& filePath);
std::optional<QString> readInstallID(const QString& filePath);
// Writes the id alone (no line feed), atomically, 0600, off the calling thread; `done` is told there what
// became of it.
void writeInstallID(const QString& id, const QString& filePath, StateFileWriter::Done done = {});

std::optional<QString> validVersion(const std::optional<QString>& text);
std::optional<QString> validOSVersion(const std::optional<QString>& text);
// The application's version as set on the application object, when valid.
std::optional<QString> currentVersion();
// The kernel's major.minor.patch, always three numbers.
QString currentOSVersion();

// The configured http(s) endpoint, or none: then no ping is sent.
std::optional<QUrl> configuredEndpoint(const Preferences& preferences);

} // namespace VersionPing
