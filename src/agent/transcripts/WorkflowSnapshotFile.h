#pragma once
// Finished workflow runs of an earlier session, read back from the CLI's snapshot files
// (<session id>/workflows/*.json beside the transcript) as restored background tasks.

#include "agent/session/BackgroundTask.h"

#include <QList>
#include <QString>

namespace WorkflowSnapshotFile {

inline constexpr qsizetype kMaxFiles = 20;
inline constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
inline constexpr qsizetype kMaxWorkflowName = 200;

struct Restored {
    QList<BackgroundTask> tasks; // oldest snapshot first
    qint64 skipped = 0;          // candidate files not restored
    bool operator==(const Restored&) const = default;
};

// At most the 20 most recently modified snapshots; a missing folder gives nothing and 0 skipped.
Restored restore(const QString& directory);

} // namespace WorkflowSnapshotFile
