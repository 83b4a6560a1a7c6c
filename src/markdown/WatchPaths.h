#pragma once
// Adds a path to a file watcher without Qt's warning on standard error when the system refuses the watch
// (a folder made unreadable, say): the document model expects that refusal, watches a folder above
// instead and writes its own log line, so Qt's line would only tell the terminal what the log already says.

#include <QString>

class QFileSystemWatcher;

namespace WatchPaths {
// Whether the watch was taken; errno says why not.
bool add(QFileSystemWatcher& watcher, const QString& path);
} // namespace WatchPaths
