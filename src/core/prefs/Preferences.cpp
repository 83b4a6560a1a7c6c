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
      m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)),
      m_writer(std::make_unique<StateFileWriter>(m_path, JsonStateFile::Privacy::Shared))
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // An earlier object over the same file may still be writing it: this one reads what it wrote.
    if (!StateFileWriter::waitForPath(m_path))
        return;
    m_settings->sync();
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

const std::optional<QVariant>* Preferences::written(const QString& key) const
{
    if (const auto unsaved = m_unsaved.constFind(key); unsaved != m_unsaved.cend())
        return &unsaved->value;
    if (const auto known = m_written.constFind(key); known != m_written.cend())
        return &*known;
    return nullptr;
}

bool Preferences::contains(const QString& key) const
{
    if (const std::optional<QVariant>* mine = written(key))
        return mine->has_value();
    return m_settings->contains(key);
}

QVariant Preferences::value(const QString& key, const QVariant& fallback) const
{
    if (const std::optional<QVariant>* mine = written(key))
        return mine->value_or(fallback);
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
    QStringList keys = m_settings->allKeys();
    QStringList mine = m_written.keys();
    mine += m_unsaved.keys();
    for (const QString& key : std::as_const(mine)) {
        if (!contains(key))
            keys.removeAll(key);
        else if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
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

void Preferences::setValue(const QString& key, const QVariant& value, Saved saved)
{
    if (contains(key) && sameStoredValue(this->value(key), value)) {
        // Only what the file holds is saved already; a value still on its way is told with a write of its
        // own, which changes nothing that shows.
        if (m_unsaved.contains(key))
            save(key, value, std::move(saved), false);
        else if (saved)
            saved(std::nullopt);
        return;
    }
    save(key, value, std::move(saved));
}

void Preferences::remove(const QString& key, Saved saved)
{
    if (!contains(key)) {
        if (m_unsaved.contains(key))
            save(key, std::nullopt, std::move(saved), false);
        else if (saved)
            saved(std::nullopt);
        return;
    }
    save(key, std::nullopt, std::move(saved));
}

bool Preferences::settled() const
{
    return m_writer->settled();
}

bool Preferences::waitForWrites(int timeoutMs) const
{
    return m_writer->waitForWrites(timeoutMs);
}

void Preferences::sync()
{
    m_settings->sync();
    // The file read now holds what this object wrote, and what others wrote since.
    m_written.clear();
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

void Preferences::save(const QString& key, const std::optional<QVariant>& value, Saved saved, bool shows)
{
    const quint64 seq = ++m_edits;
    m_unsaved.insert(key, {seq, value});
    if (shows)
        emit changed(key);

    // The changes are made on the file as it is when it is written, so what another process saved
    // meanwhile is kept; every change not yet in the file goes with this write, oldest first.
    QList<std::pair<QString, Unsaved>> edits;
    for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it)
        edits.append({it.key(), *it});
    std::ranges::sort(edits, {}, [](const auto& edit) { return edit.second.seq; });
    struct Before {
        bool existed = false;
        struct stat st {};
    };
    auto before = std::make_shared<Before>();
    auto text = [path = m_path, edits, before]() -> std::expected<QByteArray, JsonStateFile::WriteError> {
        const auto fail = [](const QString& message) {
            return std::unexpected(JsonStateFile::WriteError{message});
        };
        QByteArray current;
        if (auto read = JsonStateFile::readBytes(path); read)
            current = *read;
        else if (read.error().kind != JsonStateFile::ReadError::Missing)
            return fail(read.error().reason);
        for (const auto& [key, edit] : edits) {
            const auto next = SettingsText::withValue(current, key, edit.value);
            if (!next)
                return fail(next.error());
            current = *next;
        }
        before->existed = ::stat(QFile::encodeName(path).constData(), &before->st) == 0;
        return current;
    };
    // QSettings takes a file of the size and time (to the millisecond) it read last as unchanged, and would
    // go on showing the old values: a version of the same size saved within the same millisecond is dated
    // a millisecond later.
    auto redate = [path = QFile::encodeName(m_path), before] {
        struct stat after {};
        if (before->existed && ::stat(path.constData(), &after) == 0 && after.st_size == before->st.st_size &&
            milliseconds(after.st_mtim) <= milliseconds(before->st.st_mtim)) {
            const qint64 later = milliseconds(before->st.st_mtim) + 1;
            const timespec times[2] = {{0, UTIME_OMIT},
                                       {time_t(later / 1000), long(later % 1000) * 1'000'000}};
            ::utimensat(AT_FDCWD, path.constData(), times, 0);
        }
    };
    m_writer->write(std::move(text), std::move(redate),
                    [this, seq, saved = std::move(saved)](const StateFileWriter::Outcome& outcome) {
                        if (outcome)
                            failed();
                        else
                            landed(seq);
                        if (saved)
                            saved(outcome);
                    });
}

void Preferences::landed(quint64 seq)
{
    // What the file holds now is kept in memory, not read back: the disk may be slow to answer, and the
    // window must not wait for it.
    for (auto it = m_unsaved.begin(); it != m_unsaved.end();) {
        if (it->seq > seq) {
            ++it;
            continue;
        }
        m_written.insert(it.key(), it->value);
        it = m_unsaved.erase(it);
    }
}

void Preferences::failed()
{
    // No later write is on its way: what shows is what the file holds.
    if (m_unsaved.isEmpty())
        return;
    QMap<QString, QVariant> shown;
    for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it)
        shown.insert(it.key(), value(it.key()));
    m_unsaved.clear();
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (contains(it.key()) != it->isValid() || !sameStoredValue(value(it.key()), *it))
            emit changed(it.key());
}
