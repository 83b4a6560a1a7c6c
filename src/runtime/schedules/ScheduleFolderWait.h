#pragma once
// A scheduled run held up by its project's folder, which has gone the shared measure without an answer: the
// folder, and until when the run still starts once it answers (after that the occasion is told as missed).

#include <QDateTime>
#include <QString>

struct ScheduleFolderWait {
    QString path;
    QDateTime until;
    bool operator==(const ScheduleFolderWait&) const = default;
};
