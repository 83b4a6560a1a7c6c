#include "core/Preferences.h"

#include "core/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    // QSettings cannot write into a folder that does not exist yet.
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
    return m_settings->fileName();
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

void Preferences::setValue(const QString& key, const QVariant& value)
{
    if (m_settings->contains(key) && sameStoredValue(m_settings->value(key), value))
        return;
    m_settings->setValue(key, value);
    m_settings->sync();
    emit changed(key);
}

void Preferences::remove(const QString& key)
{
    if (!m_settings->contains(key))
        return;
    m_settings->remove(key);
    m_settings->sync();
    emit changed(key);
}

void Preferences::sync()
{
    m_settings->sync();
}
