#pragma once
// Whether a project's issue folder is chosen, and whether it could be listed.

#include <QString>

struct IssueFolderState {
    enum class Kind { unset, missing, ready, unreadable };
    Kind kind = Kind::unset;
    QString path;  // missing, ready and unreadable: the chosen folder
    QString error; // unreadable: the system's reason
    bool operator==(const IssueFolderState&) const = default;

    static IssueFolderState unset() { return {}; }
    static IssueFolderState missing(const QString& path) { return {Kind::missing, path, {}}; }
    static IssueFolderState ready(const QString& path) { return {Kind::ready, path, {}}; }
    // The folder exists but cannot be listed; it is never set up over.
    static IssueFolderState unreadable(const QString& path, const QString& error)
    {
        return {Kind::unreadable, path, error};
    }
};
