#pragma once
// Markdown task-list lines ("- [x] text") and how many of a text's tasks are ticked.

#include <QString>
#include <optional>

namespace MarkdownCheckbox {

struct Item {
    bool checked = false;
    QString text;
    bool operator==(const Item&) const = default;
};

struct Progress {
    int done = 0;
    int total = 0;
    bool operator==(const Progress&) const = default;
};

std::optional<Item> parse(const QString& line);
Progress progress(const QString& text);

} // namespace MarkdownCheckbox
