#pragma once
// Whether a project's issue folder is chosen, and whether it could be listed.

#include <QString>

struct IssueFolderState {
    // reading: chosen, and its first reading has not come back yet.
    enum class Kind { unset, missing, ready, unreadable, reading };
    Kind kind = Kind::unset;
    QString path;      // missing, ready, unreadable and reading: the chosen folder
    QString error;     // unreadable: the system's reason
    int errorCode = 0; // unreadable: errno
    bool operator==(const IssueFolderState&) const = default;

    static IssueFolderState unset() { return {}; }
    static IssueFolderState missing(const QString& path) { return {Kind::missing, path, {}, 0}; }
    static IssueFolderState ready(const QString& path) { return {Kind::ready, path, {}, 0}; }
    static IssueFolderState reading(const QString& path) { return {Kind::reading, path, {}, 0}; }
    // The folder exists, or a folder above it cannot be searched, and it cannot be listed; it is never set
    // up over.
    static IssueFolderState unreadable(const QString& path, const QString& error, int errorCode = 0)
    {
        return {Kind::unreadable, path, error, errorCode};
    }
};
