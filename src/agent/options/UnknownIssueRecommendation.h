#pragma once
// A recommendation cell of an issue that names no model or effort. Only a plain word is ever shown, so a
// note never repeats arbitrary file content.

#include <QString>
#include <optional>

struct UnknownIssueRecommendation {
    // The cell exactly as written when it is one word of at most 32 ASCII letters; absent otherwise.
    std::optional<QString> displayValue;

    bool operator==(const UnknownIssueRecommendation&) const = default;

    static UnknownIssueRecommendation forCell(const QString& cell);
};
