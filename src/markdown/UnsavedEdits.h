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

// Where a document stands besides its path, for a copy to be found again after its folder moved: the project
// it belongs to (by the alias every part of the application keys a project by, and by the project's own
// folder, which stays when the project is added again under another alias), the folder its owner keeps it
// in (an issue folder) and its id there. A copy is offered only in its own project: by its path, or by the
// same id at the same place relative to its folder once the path it was kept for is gone.
struct Place {
    QString folder;
    QString id;
    QString project = {};
    // The folders where the other projects keep their documents of this kind: a copy kept before copies
    // named their project is offered by id and place only where none of them has a document at that place
    // (two clones of one repository number their issues alike).
    QStringList others = {};
    // The project's own folder; empty when not known.
    QString projectFolder = {};
    bool operator==(const Place&) const = default;
};

struct Copy {
    QString path;
    QString text;
    QDateTime savedAt;
    // The document's text the edits were made over; none for a copy kept before that was written down.
    std::optional<QString> base;
    // The document it was kept for and that document's project, as its label names them: empty for a copy
    // kept before copies were labelled, no project for one kept before they named it.
    QString keptFor = {};
    std::optional<QString> project = {};
    // Found by id and place: it is this document's only while nothing is found at these paths (the path it
    // was kept for, and for a copy that names no project the same place in the other projects). Each is
    // looked at on its own folder's lane, before the copy is offered.
    QStringList mustBeGone = {};
    bool operator==(const Copy&) const = default;
};

// Writes which document the copy at `copyPath` is of, in a small text file beside it (the copy's name with
// ".document" for ".unsaved"), so that it is found by that document's whole path, not by its fingerprint
// alone, and the text the edits were made over (".base"), so that they are never put back over a file that
// changed since; the copy itself stays the plain text. `permissions` as the copy's. False when either could
// not be written.
bool label(const QString& copyPath, const QString& documentPath, const QString& base, unsigned permissions,
           const std::optional<Place>& place = std::nullopt);
// The text the copy at `copyPath` was kept from, none when it is not known.
std::optional<QString> baseOf(const QString& copyPath);
// Whether the copy at `copyPath` is of the document at `documentPath`: by its label, or, for a copy kept
// before copies were labelled, by its name ending in the document's file name and fingerprint. Given the
// document's place, a copy that names another project is not; one found by the id and the place relative
// to its folder the label names is, as far as the label tells (see Copy::mustBeGone).
bool belongsTo(const QString& copyPath, const QString& documentPath,
               const std::optional<Place>& place = std::nullopt);
// The readable copies kept for the document at `documentPath` in `folders` and in the document's own folder,
// newest first; given its place, also those kept for it where its folder was before, each with the paths
// that must be gone for it to be offered.
QList<Copy> find(const QString& documentPath, const QStringList& folders,
                 const std::optional<Place>& place = std::nullopt);
// Removes a copy, its label and its base; false when the copy is still there.
bool remove(const QString& copyPath);

} // namespace UnsavedEdits
