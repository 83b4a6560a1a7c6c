#pragma once
// A project's new issue folder with its two starter files, README.md (the issue rules, whose template
// block is also the built-in issue template) and an empty BOARD.md; and the key that prefixes issue ids.
// Existing files are never overwritten.

#include <QString>
#include <QStringList>

namespace IssueScaffold {

struct Outcome {
    enum class Kind { created, failed };
    Kind kind = Kind::failed;
    QString folderPath;
    bool readmeWritten = false;
    bool boardWritten = false;
    QString message; // failed: for the user
    bool operator==(const Outcome&) const = default;

    static Outcome created(const QString& folderPath, bool readmeWritten, bool boardWritten)
    {
        return {Kind::created, folderPath, readmeWritten, boardWritten, {}};
    }
    static Outcome failed(const QString& message) { return {Kind::failed, {}, false, false, message}; }
};

Outcome create(const QString& projectPath, const QString& folderName, const QString& key,
               const QString& projectName);
QString readme(const QString& key);
QString board(const QString& projectName);

// Words of the last path component: ASCII letter runs split at lower-to-upper case changes.
QStringList words(const QString& name);
QString suggestedKey(const QString& name);
// ASCII letters and digits only, upper-cased.
QString normalizedKey(const QString& typed);

} // namespace IssueScaffold
