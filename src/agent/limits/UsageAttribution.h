#pragma once
// The "What's contributing" part of the CLI's usage report: short headed groups of lines saying what
// used the limits, and the free-standing lines as one caveat paragraph.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct UsageAttribution {
    struct Group {
        QString heading;   // at most 120 characters
        QStringList lines; // at most 12, each at most 300 characters plus "…"
        bool operator==(const Group&) const = default;
    };

    std::optional<QString> caveat;
    QList<Group> groups; // 1 to 6

    bool operator==(const UsageAttribution&) const = default;

    static std::optional<UsageAttribution> parse(const QString& report);
};
