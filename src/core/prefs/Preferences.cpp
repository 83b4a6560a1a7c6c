#include "core/prefs/Preferences.h"

#include "core/prefs/SettingsText.h"
#include "core/storage/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent), m_path(QFileInfo(filePath).absoluteFilePath()),
      m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
}

Preferences::~Preferences() = default;

Preferences& Preferences::shared()
{
    static Preferences* instance = new Preferences(defaultFilePath());
    return *instance;
}

QString Preferences::defaultFilePath()
{
    return AppPaths::configHome() + QStringLiteral("/vorn/vorn.conf");
}

QString Preferences::pathKey(const QString& prefix, const QString& path)
{
    return prefix + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

std::optional<QString> Preferences::pathFromKey(const QString& prefix, const QString& key)
{
    if (!key.startsWith(prefix))
        return std::nullopt;
    return QUrl::fromPercentEncoding(key.mid(prefix.size()).toLatin1());
}

QString Preferences::filePath() const
{
    return m_path;
}

bool Preferences::contains(const QString& key) const
{
    return m_settings->contains(key);
}

QVariant Preferences::value(const QString& key, const QVariant& fallback) const
{
    return m_settings->value(key, fallback);
}

QString Preferences::string(const QString& key, const QString& fallback) const
{
    if (!contains(key))
        return fallback;
    return value(key).toString();
}

bool Preferences::boolean(const QString& key, bool fallback) const
{
    if (!contains(key))
        return fallback;
    const QVariant stored = value(key);
    // The INI form stores text; anything not clearly boolean keeps the fallback.
    const QString text = stored.toString().trimmed().toLower();
    if (text == QStringLiteral("true") || text == QStringLiteral("1"))
        return true;
    if (text == QStringLiteral("false") || text == QStringLiteral("0"))
        return false;
    return fallback;
}

qint64 Preferences::integer(const QString& key, qint64 fallback) const
{
    if (!contains(key))
        return fallback;
    bool ok = false;
    const qint64 read = value(key).toString().trimmed().toLongLong(&ok);
    return ok ? read : fallback;
}

double Preferences::number(const QString& key, double fallback) const
{
    if (!contains(key))
        return fallback;
    bool ok = false;
    const double read = value(key).toString().trimmed().toDouble(&ok);
    return ok ? read : fallback;
}

QStringList Preferences::stringList(const QString& key, const QStringList& fallback) const
{
    if (!contains(key))
        return fallback;
    const QVariant stored = value(key);
    // A one-element list comes back from the INI form as a plain string.
    if (stored.typeId() == QMetaType::QString)
        return {stored.toString()};
    if (!stored.isValid())
        return {};
    return stored.toStringList();
}

QStringList Preferences::keys() const
{
    return m_settings->allKeys();
}

namespace {

// The INI form hands values back as text, so a bool written earlier reads as "true" later; compare in
// that form so writing the same value again is not reported as a change.
bool sameStoredValue(const QVariant& stored, const QVariant& incoming)
{
    if (stored == incoming)
        return true;
    const bool storedList = stored.typeId() == QMetaType::QStringList;
    const bool incomingList = incoming.typeId() == QMetaType::QStringList;
    if (storedList || incomingList)
        return stored.toStringList() == incoming.toStringList();
    if (stored.canConvert<QString>() && incoming.canConvert<QString>())
        return stored.toString() == incoming.toString();
    return false;
}

} // namespace

Preferences::SaveResult Preferences::setValue(const QString& key, const QVariant& value)
{
    if (m_settings->contains(key) && sameStoredValue(m_settings->value(key), value))
        return {};
    SaveResult saved = save(key, value);
    if (saved)
        emit changed(key);
    return saved;
}

Preferences::SaveResult Preferences::remove(const QString& key)
{
    if (!m_settings->contains(key))
        return {};
    SaveResult saved = save(key, std::nullopt);
    if (saved)
        emit changed(key);
    return saved;
}

void Preferences::sync()
{
    m_settings->sync();
}

Preferences::LineRepair Preferences::setAsideUnreadableLines()
{
    LineRepair repair;
    const auto bytes = JsonStateFile::readBytes(m_path);
    if (!bytes) {
        if (bytes.error().kind != JsonStateFile::ReadError::Missing)
            repair.unreadable = bytes.error().reason;
        return repair;
    }
    repair.lines = SettingsText::unreadableLines(*bytes);
    if (repair.lines.isEmpty())
        return repair;
    repair.copy = JsonStateFile::preserveCopy(m_path);
    if (!repair.copy) {
        repair.error = QStringLiteral("사본을 남기지 못했습니다");
        return repair;
    }
    QList<int> numbers;
    for (const SettingsText::UnreadableLine& line : std::as_const(repair.lines))
        numbers.append(line.number);
    if (auto written = JsonStateFile::commit(m_path, SettingsText::withoutLines(*bytes, numbers)); !written) {
        repair.error = written.error().message;
        return repair;
    }
    m_settings->sync();
    return repair;
}

namespace {

qint64 milliseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

} // namespace

Preferences::SaveResult Preferences::save(const QString& key, const std::optional<QVariant>& value)
{
    const auto fail = [](const QString& message) {
        return std::unexpected(JsonStateFile::WriteError{message});
    };
    // The change is made on the file as it is now, so what another process saved meanwhile is kept.
    QByteArray current;
    if (auto read = JsonStateFile::readBytes(m_path); read)
        current = *read;
    else if (read.error().kind != JsonStateFile::ReadError::Missing)
        return fail(read.error().reason);
    const auto next = SettingsText::withValue(current, key, value);
    if (!next)
        return fail(next.error());

    const QByteArray path = QFile::encodeName(m_path);
    struct stat before {};
    const bool existed = ::stat(path.constData(), &before) == 0;
    if (auto written = JsonStateFile::commit(m_path, *next); !written)
        return written;
    // QSettings takes a file of the size and time (to the millisecond) it read last as unchanged, and would
    // go on showing the old values: a version of the same size saved within the same millisecond is dated
    // a millisecond later.
    struct stat after {};
    if (existed && ::stat(path.constData(), &after) == 0 && after.st_size == before.st_size &&
        milliseconds(after.st_mtim) <= milliseconds(before.st_mtim)) {
        const qint64 later = milliseconds(before.st_mtim) + 1;
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000), long(later % 1000) * 1'000'000}};
        ::utimensat(AT_FDCWD, path.constData(), times, 0);
    }
    m_settings->sync();
    return {};
}
