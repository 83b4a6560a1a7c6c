// schedules.json as a user or an older version may have left it: any file loads; or loads in part, every
// element of its list either loaded or named as left out, and the first save keeps the whole file aside;
// or fails as a whole and keeps no entry. A list that loads is saved and loads back as the same list.

#include "FuzzCheck.h"

#include <runtime/schedules/ScheduleStore.h>

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = FuzzCheck::writeScratch(QStringLiteral("schedules.json"), bytes);
    ScheduleStore store(path);
    const bool whole = store.load().has_value();
    if (!whole) {
        FuzzCheck::require(store.lastLoadError().has_value(), "a failed load says why");
        if (store.setAsideEntries().isEmpty()) {
            FuzzCheck::require(store.entries().isEmpty(), "a file that failed as a whole gave no entries");
            return 0;
        }
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        FuzzCheck::require(document.isArray() && document.array().size() ==
                                                     store.entries().size() + store.setAsideEntries().size(),
                           "every element either loaded or was named as left out");
    }
    const QList<ScheduleEntry> loaded = store.entries();
    // Removing an unknown id changes nothing and still saves the whole list, off this thread. A file that
    // could not be kept aside is not replaced.
    store.remove(QUuid());
    FuzzCheck::require(store.flush(60000), "the save ends");
    if (store.isWriteSealed())
        return 0;
    if (!whole) {
        const std::optional<QString> copy = store.preservedCopyPath();
        FuzzCheck::require(copy.has_value(), "the save kept the file with the entries left out");
        QFile kept(*copy);
        FuzzCheck::require(kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes,
                           "the copy is the file whole");
        QFile::remove(*copy);
    }
    ScheduleStore again(path);
    FuzzCheck::require(again.load().has_value(), "a saved list loads");
    // Compared as written: a time read without its milliseconds is the same time once saved.
    FuzzCheck::require(again.entries().size() == loaded.size(), "a saved list loads back whole");
    for (qsizetype i = 0; i < loaded.size(); ++i)
        FuzzCheck::require(again.entries()[i].toJson() == loaded[i].toJson(),
                           "a saved entry loads back as it was");
    return 0;
}
