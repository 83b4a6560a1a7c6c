#pragma once
// Where edits that could not be saved to their file are kept, and how they are found again: private folders
// of this user (the state folder's, the cache's, one under the system's temporary folder), tried in order,
// each copy named after the document and its path fingerprint. Stateless, any thread.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace UnsavedEdits {

// The folders a copy may go to, in the order tried; none is made here.
QStringList folders();
// Makes `folder` when missing as a folder only this user may enter; false when it is not one (a link,
// another user's, not a folder, or not made).
bool prepare(const QString& folder);

struct Copy {
    QString path;
    QString text;
    QDateTime savedAt;
    bool operator==(const Copy&) const = default;
};

// The readable copies kept for the document at `documentPath` in `folders` and in the document's own folder,
// newest first.
QList<Copy> find(const QString& documentPath, const QStringList& folders);
// Removes a copy; false when it is still there.
bool remove(const QString& copyPath);

} // namespace UnsavedEdits
