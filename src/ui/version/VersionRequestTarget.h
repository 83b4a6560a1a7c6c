#pragma once
// Which session of a project receives the version window's requests, and the line that names it.

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace VersionRequestTarget {

struct Candidate {
    QUuid id;
    bool isSchedule = false; // started by a scheduled run
    bool operator==(const Candidate&) const = default;
};

// The session in front when it is a non-scheduled candidate, else the newest non-scheduled one.
std::optional<QUuid> pick(const QList<Candidate>& candidates, const std::optional<QUuid>& activeId);
QString caption(const std::optional<QString>& sessionTitle, bool isBusy);
QString tooltip(const std::optional<QString>& sessionTitle);

} // namespace VersionRequestTarget
