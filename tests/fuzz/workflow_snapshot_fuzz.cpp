// A workflow snapshot file the CLI left beside an earlier session's transcript.

#include "FuzzCheck.h"

#include <agent/transcripts/WorkflowSnapshotFile.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCheck::writeScratch(QStringLiteral("session/workflows/run.json"),
                            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const WorkflowSnapshotFile::Restored restored =
        WorkflowSnapshotFile::restore(FuzzCheck::scratch() + QStringLiteral("/session/workflows"));
    FuzzCheck::require(restored.tasks.size() + restored.skipped == 1, "the one file is restored or skipped");
    return 0;
}
