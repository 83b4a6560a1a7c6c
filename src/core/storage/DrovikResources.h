#pragma once
// Finds the folder of the application's web assets (the diagram page and script): the compiled-in
// Qt resources first, then a "drovik_drovik.bundle" folder beside or above the executable.

#include <QString>
#include <QStringList>
#include <optional>

namespace DrovikResources {

// Resolved once per process, absent included.
std::optional<QString> bundle();

// The candidates in lookup order, and the first that exists as a folder.
QStringList candidates();
std::optional<QString> resolve(const QStringList& candidates);

} // namespace DrovikResources
