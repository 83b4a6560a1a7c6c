#pragma once
// One row of a table in the CLI's /context report.

#include <QString>
#include <optional>

struct ContextItem {
    QString name;
    std::optional<QString> source;
    qint64 tokens = 0;

    bool operator==(const ContextItem&) const = default;
};
