/*
 * Produces and checks the values for a version ping: the UTC day, the installation id, the version
 * texts and the endpoint. installID keeps the file and the preference in step through
 * readInstallID and writeInstallID, with isUUID deciding whether a stored id counts. The two
 * version checks share validAgainst and differ in length limit and pattern.
 */
#include "core/outreach/VersionPing.h"

#include "core/prefs/Preferences.h"
#include "core/storage/JsonStateFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

namespace VersionPing {

namespace {

// Returns the trimmed text, so callers get exactly what was matched. The pattern must be anchored
// by the caller, because match accepts a hit anywhere in the text.
std::optional<QString> validAgainst(const std::optional<QString>& text, qsizetype maxLength,
                                    const QRegularExpression& pattern)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxLength)
        return std::nullopt;
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

} // namespace

QString utcDay(const QDateTime& date)
{
    // The conversion comes before the date is taken: 01:30 on the 2nd at +09:00 is still the 1st
    // in UTC.
    const QDate day = date.toTimeZone(QTimeZone::utc()).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

bool isUUID(const QString& text)
{
    // Anchored to the whole text: "$" alone would also accept a trailing line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return pattern.match(text).hasMatch();
}

QString installID(Preferences& preferences, const std::optional<QString>& filePath)
{
    if (filePath) {
        if (const std::optional<QString> fromFile = readInstallID(*filePath)) {
            // The preference is written only when it differs, and the file is left alone on this
            // path.
            if (preferences.string(installIDKey()) != *fromFile)
                preferences.setString(installIDKey(), *fromFile);
            return *fromFile;
        }
    }
    QString id = preferences.string(installIDKey());
    // Reached when no path is given or the file yields no valid id. A valid preference is kept; an
    // empty or malformed one is replaced.
    if (!isUUID(id))
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    preferences.setString(installIDKey(), id);
    // Kept in two places so that either restores the other; one failed save leaves the id in the other.
    if (filePath)
        writeInstallID(id, *filePath);
    return id;
}

std::optional<QString> readInstallID(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An id is 36 bytes; anything far longer is not one.
    const QString text = QString::fromUtf8(file.read(4096)).trimmed().toLower();
    // Checked after trimming and lower-casing, so a file with a final line feed or capitals still
    // yields the id.
    if (!isUUID(text))
        return std::nullopt;
    return text;
}

void writeInstallID(const QString& id, const QString& filePath, StateFileWriter::Done done)
{
    // One writer a file for the life of the process, on the thread that first writes it.
    static auto* const writers = new QHash<QString, StateFileWriter*>;
    // A new path gets a null slot, which the reference lets the next lines fill. The map has no
    // lock, so calls must not overlap; it and its writers are never deleted.
    StateFileWriter*& writer = (*writers)[filePath];
    if (!writer)
        writer = new StateFileWriter(filePath, JsonStateFile::Privacy::Private);
    // The bytes are captured by value because the lambda may run after this function has returned.
    writer->write(
        [bytes = id.toUtf8()]() -> std::expected<QByteArray, JsonStateFile::WriteError> { return bytes; },
        std::move(done));
}

std::optional<QString> validVersion(const std::optional<QString>& text)
{
    // One to four numbers of up to four digits, then an optional suffix after a dash:
    // "1.10.2-beta.1" passes, "v1.2" does not. validAgainst trims first, so "$" never meets a
    // trailing line feed.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9]{1,4}(\\.[0-9]{1,4}){0,3}(-[A-Za-z0-9.]{1,16})?$"));
    return validAgainst(text, 32, pattern);
}

std::optional<QString> validOSVersion(const std::optional<QString>& text)
{
    // No suffix is accepted here, so a full kernel text such as "6.1.0-18-amd64" fails;
    // currentOSVersion reduces it to bare numbers.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){0,2}$"));
    return validAgainst(text, 16, pattern);
}

std::optional<QString> currentVersion()
{
    // An empty or malformed application version gives none.
    return validVersion(QCoreApplication::applicationVersion());
}

QString currentOSVersion()
{
    // "6.1.0-18-amd64" gives 6.1.0; missing parts are 0.
    static const QRegularExpression leading(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = leading.match(QSysInfo::kernelVersion());
    QStringList parts;
    for (int i = 1; i <= 3; ++i) {
        // A group that took no part in the match is captured as empty text and becomes 0, so "6.1"
        // gives 6.1.0. A kernel text with no leading number gives 0.0.0.
        const QString part = match.hasMatch() ? match.captured(i) : QString();
        parts << QString::number(part.isEmpty() ? 0 : part.toLongLong());
    }
    return parts.join(QLatin1Char('.'));
}

std::optional<QUrl> configuredEndpoint(const Preferences& preferences)
{
    QString text = qEnvironmentVariable(endpointEnvironmentVariable()).trimmed();
    // The preference is consulted only for a blank variable; a malformed variable gives no
    // endpoint even if the preference is good.
    if (text.isEmpty())
        text = preferences.string(endpointKey()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address typed without a scheme, such as "host/path", parses as a relative URL with no
    // host and is refused here.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")))
        return std::nullopt;
    return url;
}

} // namespace VersionPing
