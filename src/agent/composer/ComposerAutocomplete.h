#pragma once
// Recognises the word at the composer's caret as a slash command or an @-file reference, and filters the
// session's slash commands for it. Positions count UTF-16 units, as the text widgets do.

#include <QString>
#include <QStringList>
#include <optional>

namespace ComposerAutocomplete {

enum class Trigger { slash, at };

struct TokenRange {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    bool operator==(const TokenRange&) const = default;
};

struct Detection {
    Trigger trigger = Trigger::slash;
    QString query;
    TokenRange tokenRange;
    bool operator==(const Detection&) const = default;
};

// The "/" or "@" word that ends at the caret, when it starts the text or follows white space.
std::optional<Detection> detect(const QString& text, qsizetype caret);

// Names starting with the query (ignoring case), in ascending order; duplicates kept.
QStringList filterSlash(const QString& query, const QStringList& commands);

} // namespace ComposerAutocomplete
