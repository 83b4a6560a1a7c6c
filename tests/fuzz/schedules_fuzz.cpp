// schedules.json as a user or an older version may have left it: any file loads, or fails as a whole and
// keeps no entry; a list that loads is saved and loads back as the same list.

#include "FuzzCheck.h"

#include <runtime/schedules/ScheduleStore.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = FuzzCheck::writeScratch(QStringLiteral("schedules.json"), bytes);
    ScheduleStore store(path);
    if (!store.load()) {
        FuzzCheck::require(store.entries().isEmpty(), "a file that failed to load gave no entries");
        FuzzCheck::require(store.lastLoadError().has_value(), "a failed load says why");
        return 0;
    }
    const QList<ScheduleEntry> loaded = store.entries();
    // Removing an unknown id changes nothing and still saves the whole list.
    if (!store.remove(QUuid()))
        return 0;
    ScheduleStore again(path);
    FuzzCheck::require(again.load().has_value(), "a saved list loads");
    // Compared as written: a time read without its milliseconds is the same time once saved.
    FuzzCheck::require(again.entries().size() == loaded.size(), "a saved list loads back whole");
    for (qsizetype i = 0; i < loaded.size(); ++i)
        FuzzCheck::require(again.entries()[i].toJson() == loaded[i].toJson(),
                           "a saved entry loads back as it was");
    return 0;
}
