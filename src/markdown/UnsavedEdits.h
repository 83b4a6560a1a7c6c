#pragma once
// Where edits that could not be saved to their file are kept, and how they are found again: private folders
// of this user (the state folder's, the cache's, one under the system's temporary folder), tried in order,
// each copy named after the document and its path fingerprint. Stateless, any thread.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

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
    // The document's text the edits were made over; none for a copy kept before that was written down.
    std::optional<QString> base;
    bool operator==(const Copy&) const = default;
};

// Writes which document the copy at `copyPath` is of, in a small text file beside it (the copy's name with
// ".document" for ".unsaved"), so that it is found by that document's whole path, not by its fingerprint
// alone, and the text the edits were made over (".base"), so that they are never put back over a file that
// changed since; the copy itself stays the plain text. `permissions` as the copy's. False when either could
// not be written.
bool label(const QString& copyPath, const QString& documentPath, const QString& base, unsigned permissions);
// The text the copy at `copyPath` was kept from, none when it is not known.
std::optional<QString> baseOf(const QString& copyPath);
// Whether the copy at `copyPath` is of the document at `documentPath`: by its label, or, for a copy kept
// before copies were labelled, by its name ending in the document's file name and fingerprint.
bool belongsTo(const QString& copyPath, const QString& documentPath);
// The readable copies kept for the document at `documentPath` in `folders` and in the document's own folder,
// newest first.
QList<Copy> find(const QString& documentPath, const QStringList& folders);
// Removes a copy, its label and its base; false when the copy is still there.
bool remove(const QString& copyPath);

} // namespace UnsavedEdits
