#pragma once
// Whether a project's folder can be worked in: it is there, it is a folder, and this user may list and
// enter it. Everything that opens a project (a session's child, adding it) asks the same question.

#include <QString>
#include <optional>

namespace ProjectFolder {

enum class Problem {
    missing,    // nothing at the path (moved, deleted, a disk not mounted)
    unreadable, // there, but this user may not list or enter it
    notAFolder, // a file or something else
};

// None when the folder can be worked in.
std::optional<Problem> problem(const QString& path);

} // namespace ProjectFolder
