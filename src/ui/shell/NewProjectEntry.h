#pragma once
// The catalog entry for a folder the user chose to add. A folder that is registered already is that
// project again; a new folder is named after its last path component, and when that alias is taken by
// another folder it gets the first free "-2", "-3", … so that no project is ever repointed.

#include <core/projects/ProjectCatalogEntry.h>

#include <QList>
#include <QString>

namespace NewProjectEntry {

struct Choice {
    ProjectCatalogEntry entry;
    // The entry is registered already (the same folder): open it, register nothing.
    bool existing = false;
};

// Folders are compared after cleaning the path and resolving symbolic links where the folder exists, so
// this blocks as long as the chosen folder's file system does: call it off the main thread. Each registered
// folder is resolved on its own lane, for `waitMs` at most in all: one that does not answer by then is
// compared as written.
Choice forFolder(const QString& folder, const QList<ProjectCatalogEntry>& entries, int waitMs = 2000);
// The entry a folder no entry holds gets: its name and the first free alias. Touches no file.
ProjectCatalogEntry fresh(const QString& folder, const QList<ProjectCatalogEntry>& entries);

} // namespace NewProjectEntry
