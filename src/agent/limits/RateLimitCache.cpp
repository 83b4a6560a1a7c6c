/*
 * Reads and writes the file that holds one rate-limit entry per account. Reading takes two steps:
 * readFile decodes the JSON into records whose fields are all optional, then toStatus checks one
 * record and drops what it cannot use. Writing goes the other way: encodeEntry makes the JSON of a
 * status, which is put into the raw accounts object just read from the file, and save commits the
 * result. No figures are held between calls, so each call works from the file as it is at that
 * moment.
 */
#include "RateLimitCache.h"

#include "agent/stream/JsonFieldReader.h"

#include <core/storage/JsonStateFile.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// September 2001 to October 2096: anything else is a damaged value or one in other units.
constexpr double kEarliest = 1'000'000'000;
// A time in milliseconds, such as 1'700'000'000'000, lies above this bound and is refused rather
// than read as a far future date.
constexpr double kLatest = 4'000'000'000;

// One window as found in the file. The fields are optional so that toStatus can skip a window that
// lacks a key or a figure and still keep the rest of the entry.
struct WindowRecord {
    std::optional<QString> key;
    std::optional<double> utilization;
    std::optional<double> resetsAt;
};

struct EntryRecord {
    std::optional<double> observedAt;
    std::optional<QString> status;
    std::optional<QString> overageStatus;
    std::optional<QString> overageDisabledReason;
    std::optional<bool> isUsingOverage;
    std::optional<QList<WindowRecord>> windows;
};

struct FileRecord {
    QJsonObject accounts; // kept raw so a save leaves the other entries as they were
    // The same accounts as above in decoded form. Loading uses these, saving uses the raw object.
    QMap<QString, EntryRecord> entries;
    bool hasAccounts = false;
};

// Does not check for failure itself: a mistyped field is noted by the reader, and readFile asks
// for that once after the whole map has been read.
EntryRecord decodeEntry(JsonFieldReader& r)
{
    EntryRecord e;
    e.observedAt = r.number(QLatin1StringView("observedAt"));
    e.status = r.text(QLatin1StringView("status"));
    e.overageStatus = r.text(QLatin1StringView("overageStatus"));
    e.overageDisabledReason = r.text(QLatin1StringView("overageDisabledReason"));
    e.isUsingOverage = r.boolean(QLatin1StringView("isUsingOverage"));
    e.windows = r.objectList(QLatin1StringView("windows"), [](JsonFieldReader& w) {
        return WindowRecord{w.text(QLatin1StringView("key")), w.number(QLatin1StringView("utilization")),
                            w.number(QLatin1StringView("resetsAt"))};
    });
    return e;
}

// The whole file decodes or none of it does: one mistyped key anywhere makes it unusable.
std::optional<FileRecord> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    JsonTape tape;
    // The root may be looked at only after a successful parse, which the order of the two tests
    // ensures.
    if (tape.parse(bytes) != JsonTape::Error::none || tape.at(0).type != JsonTape::Type::object)
        return std::nullopt;
    JsonFieldReader reader(tape);
    // The value is not used. Reading it makes a version of the wrong type count as a decoding
    // failure.
    reader.integer(QLatin1StringView("version"));
    const auto entries = reader.objectMap(QLatin1StringView("accounts"), decodeEntry);
    // Has to come after every read above, since it answers for all of them together.
    if (reader.failed())
        return std::nullopt;
    FileRecord record;
    if (entries) {
        record.entries = *entries;
        record.accounts = reader.any(QLatin1StringView("accounts")).value_or(QJsonValue()).toObject();
        record.hasAccounts = true;
    }
    return record;
}

QString keyFor(const std::optional<QString>& accountId)
{
    return RateLimitCache::keyOf(accountId);
}

// Turns seconds since the epoch into a UTC time with millisecond precision: 1700000000.25 becomes
// 1700000000250 ms. NaN would pass both range comparisons, so it needs the isfinite test, and the
// range keeps the product well within qint64.
std::optional<QDateTime> plausibleTime(const std::optional<double>& seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < kEarliest || *seconds > kLatest)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*seconds * 1000.0)), Qt::UTC);
}

// Text of nothing but white space counts as absent, so that toStatus can apply its default.
std::optional<QString> trimmedText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional(t);
}

// Without a plausible observation time the entry is useless, because its age could not be told.
// Other defects cost only the field or window they are in.
std::optional<RateLimitStatus> toStatus(const EntryRecord& e)
{
    const std::optional<QDateTime> observedAt = plausibleTime(e.observedAt);
    if (!observedAt)
        return std::nullopt;
    // A later window of the same key replaces the earlier one, keeping the first one's place.
    QStringList order;
    // For the keys a, b, a the order is a, b, and a carries the values of its second record.
    QMap<QString, WindowRecord> byKey;
    for (const WindowRecord& w : e.windows.value_or(QList<WindowRecord>())) {
        if (!w.key || w.key->isEmpty())
            continue;
        if (!byKey.contains(*w.key))
            order.append(*w.key);
        byKey.insert(*w.key, w);
    }
    QList<RateLimitStatus::Window> windows;
    for (const QString& key : order) {
        const WindowRecord& w = byKey[key];
        // This check follows the merge, so a key whose last record has no usable figure is left
        // out even if an earlier record had one. Figures above 1 are kept.
        if (!w.utilization || !std::isfinite(*w.utilization) || *w.utilization < 0)
            continue;
        RateLimitStatus::Window window;
        window.keyRaw = key;
        window.utilization = *w.utilization;
        // An implausible reset time loses only itself; the window stays, without a reset.
        window.resetsAt = plausibleTime(w.resetsAt);
        windows.append(window);
    }
    RateLimitStatus status;
    status.statusRaw = trimmedText(e.status).value_or(QStringLiteral("allowed"));
    status.overageStatusRaw = trimmedText(e.overageStatus);
    status.overageDisabledReason = trimmedText(e.overageDisabledReason);
    status.isUsingOverage = e.isUsingOverage;
    status.windows = RateLimitStatus::sorted(windows);
    status.observedAt = *observedAt;
    // The same rule as worthShowing(), applied to what is left after the checks above.
    if (status.windows.isEmpty() && status.statusRaw == QLatin1String("allowed"))
        return std::nullopt;
    return status;
}

double seconds(const QDateTime& t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

// Absent when a number cannot be written as JSON.
std::optional<QJsonObject> encodeEntry(const RateLimitStatus& status)
{
    QJsonObject entry;
    if (!status.observedAt.isValid())
        return std::nullopt;
    entry.insert(QStringLiteral("observedAt"), seconds(status.observedAt));
    entry.insert(QStringLiteral("status"), status.statusRaw);
    if (status.overageStatusRaw)
        entry.insert(QStringLiteral("overageStatus"), *status.overageStatusRaw);
    if (status.overageDisabledReason)
        entry.insert(QStringLiteral("overageDisabledReason"), *status.overageDisabledReason);
    if (status.isUsingOverage)
        entry.insert(QStringLiteral("isUsingOverage"), *status.isUsingOverage);
    QJsonArray windows;
    for (const RateLimitStatus::Window& w : status.windows) {
        // JSON has no form for NaN or infinity, so one such figure refuses the whole entry instead
        // of storing part of it.
        if (!std::isfinite(w.utilization))
            return std::nullopt;
        // Only the key, figure and reset time are stored. A window loaded again has no
        // labelOverride or severityRaw, and its label comes from the key.
        QJsonObject window{{QStringLiteral("key"), w.keyRaw}, {QStringLiteral("utilization"), w.utilization}};
        if (w.resetsAt && w.resetsAt->isValid())
            window.insert(QStringLiteral("resetsAt"), seconds(*w.resetsAt));
        windows.append(window);
    }
    entry.insert(QStringLiteral("windows"), windows);
    return entry;
}

} // namespace

QString RateLimitCache::keyOf(const std::optional<QString>& accountId)
{
    return accountId && !accountId->isEmpty() ? *accountId : defaultKey();
}

bool RateLimitCache::worthShowing(const RateLimitStatus& status)
{
    return !status.windows.isEmpty() || status.statusRaw.trimmed() != QLatin1String("allowed");
}

QHash<QString, RateLimitStatus> RateLimitCache::loadAll() const
{
    QHash<QString, RateLimitStatus> all;
    const std::optional<FileRecord> file = readFile(storeURL);
    if (!file)
        return all;
    // Entries are judged one by one: an unusable one is left out and the others still load.
    for (auto entry = file->entries.cbegin(); entry != file->entries.cend(); ++entry)
        if (const std::optional<RateLimitStatus> status = toStatus(entry.value()))
            all.insert(entry.key(), *status);
    return all;
}

std::optional<RateLimitStatus> RateLimitCache::load(const std::optional<QString>& accountId) const
{
    const std::optional<FileRecord> file = readFile(storeURL);
    if (!file)
        return std::nullopt;
    const auto entry = file->entries.constFind(keyFor(accountId));
    if (entry == file->entries.constEnd())
        return std::nullopt;
    return toStatus(*entry);
}

// Refuses only a status that encodeEntry cannot write. A plain "allowed" without windows is still
// written, and toStatus drops it on loading.
std::optional<QByteArray> RateLimitCache::withEntry(const RateLimitStatus& status,
                                                    const std::optional<QString>& accountId) const
{
    const std::optional<QJsonObject> entry = encodeEntry(status);
    if (!entry)
        return std::nullopt;
    const std::optional<FileRecord> file = readFile(storeURL);
    // A missing or undecodable file gives an empty object here, so the new text then holds just
    // this entry.
    QJsonObject accounts = file && file->hasAccounts ? file->accounts : QJsonObject();
    accounts.insert(keyFor(accountId), *entry);
    // The root is built anew from these two keys; other top-level keys of the old file are not
    // carried over.
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("accounts"), accounts}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray>
RateLimitCache::withEntries(const QList<std::pair<std::optional<QString>, RateLimitStatus>>& entries) const
{
    const std::optional<FileRecord> file = readFile(storeURL);
    QJsonObject accounts = file && file->hasAccounts ? file->accounts : QJsonObject();
    bool any = false;
    // A status that cannot be encoded is skipped without stopping the rest. When an account occurs
    // twice, the later status wins because insert replaces.
    for (const auto& [accountId, status] : entries)
        if (const std::optional<QJsonObject> entry = encodeEntry(status)) {
            accounts.insert(keyFor(accountId), *entry);
            any = true;
        }
    // Without this, a list with nothing to write would still give text and cause a needless save.
    if (!any)
        return std::nullopt;
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("accounts"), accounts}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The commit is tried only when there are bytes to write, so a refused status leaves the file
// untouched.
bool RateLimitCache::save(const RateLimitStatus& status, const std::optional<QString>& accountId) const
{
    const std::optional<QByteArray> bytes = withEntry(status, accountId);
    return bytes && JsonStateFile::commit(storeURL, *bytes, JsonStateFile::Privacy::Private).has_value();
}
