#pragma once
// Arming the document model's watch: the file itself, else the nearest folder above it that exists, with
// the log lines each step writes. Every step looks paths up, so the model runs them on its folder's lane; the
// model adopts the watch the steps made and removes the one it replaces.

#include "FileEvents.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace DocumentWatch {

struct Arm {
    // The watch made; -1 when there is none.
    int watch = -1;
    bool watchingFile = false;
    std::optional<QString> dirWatchPath;
    std::optional<quint64> dirWatchInode;
    std::optional<QString> dirWatchAnchor;
    QStringList infoLines;
    QStringList errorLines;
};

// The file, else the folder fallback (startWatching() after its stop).
Arm file(const std::shared_ptr<FileEvents::Handle>& events, const QString& path);
// The folder fallback while the file is absent (watchParentDirectory()).
Arm folder(const std::shared_ptr<FileEvents::Handle>& events, const QString& path);
// Whether the folder watch must move (rearmParentWatcherIfStale()): the folder is gone or replaced, or a
// missing folder below it is there again.
bool isStale(const QString& path, const QString& dirWatchPath, const std::optional<quint64>& dirWatchInode,
             const std::optional<QString>& dirWatchAnchor);

} // namespace DocumentWatch
