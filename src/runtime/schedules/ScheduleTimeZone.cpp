#include "runtime/schedules/ScheduleTimeZone.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace ScheduleTimeZone {

namespace {

// Where the C library and Qt look for zone files by name.
const QStringList& zoneDatabases()
{
    static const QStringList roots{u"/usr/share/zoneinfo"_s, u"/usr/lib/zoneinfo"_s,
                                   u"/usr/share/lib/zoneinfo"_s};
    return roots;
}

const QString& defaultZoneFile()
{
    static const QString path = u"/etc/localtime"_s;
    return path;
}

// The zone's name when `path` lies in a zone database and names a zone there.
std::optional<QString> nameInDatabase(const QString& path)
{
    for (const QString& root : zoneDatabases()) {
        for (const QString& base : {root, QFileInfo(root).canonicalFilePath()}) {
            if (base.isEmpty() || !path.startsWith(base + u'/'))
                continue;
            const QString name = path.mid(base.size() + 1);
            if (QTimeZone(name.toUtf8()).isValid())
                return name;
        }
    }
    return std::nullopt;
}

// The rule a zone file ends with (version 2 and later): what the C library applies after the file's last
// transition, so to every time a schedule runs at.
std::optional<QTimeZone> ruleOfZoneFile(const QString& path)
{
    constexpr qint64 largestZoneFile = 1 << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestZoneFile)
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (data.size() < 6 || !data.startsWith("TZif") || data.at(4) < '2' || !data.endsWith('\n'))
        return std::nullopt;
    const qsizetype start = data.lastIndexOf('\n', data.size() - 2);
    if (start < 0)
        return std::nullopt;
    const QByteArray rule = data.mid(start + 1, data.size() - start - 2);
    if (rule.isEmpty())
        return std::nullopt;
    const QTimeZone zone(rule);
    return zone.isValid() ? std::optional(zone) : std::nullopt;
}

// The zone of a zone file: named where the file is, or links (at any step) into, a zone database; else
// read from the file itself.
std::optional<System> fromFile(const QString& path)
{
    QString at = QDir::cleanPath(path);
    for (int hop = 0; hop < 40; ++hop) {
        if (const std::optional<QString> name = nameInDatabase(at))
            return System{QTimeZone(name->toUtf8()), name};
        const QFileInfo info(at);
        if (!info.isSymLink())
            break;
        at = QDir::cleanPath(info.symLinkTarget());
    }
    if (const std::optional<QTimeZone> zone = ruleOfZoneFile(path))
        return System{*zone, std::nullopt};
    return std::nullopt;
}

// The system's own zone, as the C library reads it without `TZ`.
System systemDefault()
{
    if (std::optional<System> found = fromFile(defaultZoneFile()))
        return *found;
    if (!qEnvironmentVariableIsSet("TZ")) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        if (zone.isValid())
            return {zone, QString::fromUtf8(zone.id())};
    }
    return {QTimeZone::utc(), u"UTC"_s};
}

// What `TZ` holds after an optional ":".
QByteArray valueOf(const QByteArray& tz)
{
    return tz.startsWith(':') ? tz.mid(1) : tz;
}

// The file `TZ` has the C library read: the system's when unset, the path after an optional ":".
std::optional<QString> fileOf(const std::optional<QByteArray>& tz)
{
    if (!tz)
        return defaultZoneFile();
    const QByteArray value = valueOf(*tz);
    if (value.startsWith('/'))
        return QString::fromLocal8Bit(value);
    return std::nullopt;
}

System readSystem(const std::optional<QByteArray>& tz, QString& problem)
{
    if (const std::optional<QString> file = fileOf(tz)) {
        if (*file == defaultZoneFile())
            return systemDefault();
        if (std::optional<System> found = fromFile(*file))
            return *found;
        problem = u"TZ names "_s + *file + u", which is not a time zone file"_s;
        return systemDefault();
    }
    // Set but empty, the C library reads UTC, and so do Qt's local times.
    const QByteArray name = valueOf(*tz);
    if (name.isEmpty())
        return {QTimeZone::utc(), u"UTC"_s};
    // A zone name, or a rule such as "KST-9".
    const QTimeZone zone(name);
    if (zone.isValid())
        return {zone, QString::fromLocal8Bit(name)};
    problem = u"TZ names "_s + QString::fromLocal8Bit(name) + u", which is no time zone known here"_s;
    return systemDefault();
}

// What `TZ` and the file it has read stand for: a file's zone is read again once the file changes.
QString identity(const std::optional<QByteArray>& tz)
{
    QString key = tz ? u"="_s + QString::fromLocal8Bit(*tz) : u"unset"_s;
    if (const std::optional<QString> file = fileOf(tz)) {
        const QFileInfo info(*file);
        key += u'|' + info.symLinkTarget() + u'|' + QString::number(info.size()) + u'|' +
               QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    return key;
}

} // namespace

System system()
{
    const std::optional<QByteArray> tz =
        qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt;
    const QString key = identity(tz);
    static QMutex lock;
    static QHash<QString, System> known;
    const QMutexLocker locked(&lock);
    if (const auto found = known.constFind(key); found != known.cend())
        return *found;
    QString problem;
    const System read = readSystem(tz, problem);
    // Said once for each value and file, not at every tick.
    if (!problem.isEmpty())
        qWarning().noquote() << u"[vorn] schedules: "_s + problem + u"; the system time zone ("_s +
                                    read.name.value_or(u"from /etc/localtime"_s) + u") is used"_s;
    if (known.size() > 16)
        known.clear();
    known.insert(key, read);
    return read;
}

QString systemZoneName()
{
    return system().name.value_or(u"시스템 시간대"_s);
}

QTimeZone resolve(const std::optional<QString>& timeZoneID)
{
    // The identifier comes from a file and becomes a path below the zone database: only the characters
    // of real identifiers, and no "." or ".." parts.
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_+-]+(/[A-Za-z0-9_+-]+)*")));
    if (timeZoneID && shape.match(*timeZoneID).hasMatch()) {
        const QTimeZone zone(timeZoneID->toUtf8());
        if (zone.isValid())
            return zone;
    }
    return system().zone;
}

QString stamp(const QDateTime& date, const QTimeZone& zone)
{
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    const QDateTime local = date.toTimeZone(zone);
    // The morning/afternoon marker is the locale's own text ("오전", "오후").
    const QString marker = local.time().hour() < 12 ? korean.amText() : korean.pmText();
    const int hour12 = local.time().hour() % 12 == 0 ? 12 : local.time().hour() % 12;
    return QStringLiteral("%1/%2 %3 %4:%5")
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(marker)
        .arg(hour12)
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

} // namespace ScheduleTimeZone
