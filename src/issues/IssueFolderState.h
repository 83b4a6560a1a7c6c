#pragma once
// Whether a project's issue folder is chosen, and whether it could be listed.

#include <QString>

struct IssueFolderState {
    enum class Kind { unset, missing, ready };
    Kind kind = Kind::unset;
    QString path; // missing and ready: the chosen folder
    bool operator==(const IssueFolderState&) const = default;

    static IssueFolderState unset() { return {}; }
    static IssueFolderState missing(const QString& path) { return {Kind::missing, path}; }
    static IssueFolderState ready(const QString& path) { return {Kind::ready, path}; }
};
