#pragma once
// The write seam of issue edits: every change the issue windows make to an issue file or to BOARD.md is
// read and written through an IO; the live one asks the open editor of the path to save first, and writes
// through the guarded writer (link chains followed, links never replaced, hard links written in place).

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

} // namespace IssueWrite
