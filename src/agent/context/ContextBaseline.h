#pragma once
// The start-up context of a new session as the CLI's /context report describes it: used tokens over the
// window, the categories, and further tables such as the memory files.

#include "ContextItem.h"
#include "ContextSection.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct ContextBaseline {
    std::optional<QString> modelRaw;
    qint64 used = 0;
    qint64 window = 1;
    std::optional<qint64> autocompactBuffer;
    QList<ContextItem> categories;
    QList<ContextSection> sections;
    QDateTime observedAt;

    bool operator==(const ContextBaseline&) const = default;

    static QString autocompactName() { return QStringLiteral("Autocompact buffer"); }
    static QString freeSpaceName() { return QStringLiteral("Free space"); }

    // Nothing when the text has no readable "**Tokens:**" line or its window is below 1.
    static std::optional<ContextBaseline> parse(const QString& markdown, const QDateTime& now);
    // A count as the report writes it: "~12.3k", "1,234", "200k", "1.2m".
    static std::optional<qint64> tokenCount(const QString& text);

    // The first section titled `name`, letter case ignored.
    std::optional<ContextSection> section(const QString& name) const;
};
