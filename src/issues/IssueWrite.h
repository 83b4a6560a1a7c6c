#pragma once
// The write seam of issue edits: every change the issue windows make to an issue file or to BOARD.md is
// read and written through an IO; the live one asks the open editor of the path to save first, and writes
// through the guarded writer (link chains followed, links never replaced, hard links written in place).

#include "IssueBoardSync.h"

#include <QList>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

namespace IssueWrite {

struct IO {
    // The file's UTF-8 text, or the words for why it could not be read.
    std::function<std::expected<QString, QString>(const QString& path)> read;
    // nullopt on success, else the message for the user.
    std::function<std::optional<QString>(const QString& path, const QString& text)> write;
};

// `flush` is called with the path before each read, so that an editor holding unsaved edits saves them.
IO live(std::function<void(const QString& path)> flush);

std::expected<QString, QString> readText(const QString& path);
std::optional<QString> writeText(const QString& path, const QString& text);

// A new issue file, for the folder's lane: written only where nothing is (no file, folder or link, not even
// a broken one), and only while `wanted` says it is still asked for.
struct NewFile {
    enum class Kind { written, exists, failed, dropped };
    Kind kind = Kind::written;
    QString error; // failed: why
};
NewFile createFile(const QString& path, const QString& text, const std::function<bool()>& wanted);

// A status edit of one issue file, for the pool: the file read, its status cell set to `word`, and written
// back unless it already says so, only over the text it read: a file changed meanwhile (an autosave of its
// editor, the agent) is read again and edited from there, and refused when it keeps changing. A file too
// large to be read whole is refused, as it is everywhere else.
struct StatusEdit {
    enum class Kind { written, unchanged, unreadable, partial, noTable, writeFailed, keptChanging };
    Kind kind = Kind::written;
    QString key;   // written: the name of the status field in the file
    QString error; // writeFailed: why
};
StatusEdit setStatus(const QString& path, const QString& word);
// Seam: called between a status edit's or a board sync's read and its write, with the path; a test holds
// it to let another write land in between.
std::function<void(const QString& path)>& beforeWriteBack();

// A board sync, for the pool: BOARD.md read whole, planned against `entries` and written when the plan
// changes anything, over the text it was planned from (a board changed meanwhile is planned again). With
// `shown`, the plan the user read: a plan of now that differs is not written.
struct BoardSync {
    std::optional<QString> readError;
    IssueBoardSync::Plan plan;
    bool replanned = false;
    bool written = false;
    std::optional<QString> writeError;
};
BoardSync syncBoard(const QString& board, const QList<IssueBoardSync::Entry>& entries,
                    IssueBoardSync::Scope scope,
                    const std::optional<IssueBoardSync::Plan>& shown = std::nullopt);
bool hasChanges(const IssueBoardSync::Plan& plan);

} // namespace IssueWrite
