#pragma once
// One issue file as the tracker reads it: id and title from the first heading, the header table of
// key-value rows, "## " sections with task-box progress, relations and status. Also the cell rules every
// reader of the tracker's markdown shares, and the small text edits built on them. Pure string functions:
// malformed input degrades to empty values, never an error.

#include <core/text/MarkdownCheckbox.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct IssueDocument {
    struct Field {
        QString key;      // normalised key cell
        QString value;    // normalised value cell
        QString rawValue; // the value cell as written, trimmed
        bool operator==(const Field&) const = default;
    };

    using Progress = MarkdownCheckbox::Progress;

    struct Section {
        QString title;
        Progress progress;
        bool operator==(const Section&) const = default;
    };

    // One entry of a relation cell; a struck entry no longer blocks.
    struct Ref {
        QString id;
        bool struck = false;
        bool operator==(const Ref&) const = default;
    };

    // A status cell split into the status as written, its normalised word and the note after it.
    struct StatusCell {
        QString token;
        QString word;
        QString note;
        bool operator==(const StatusCell&) const = default;

        // The cell for a new status word: backticks and note kept.
        QString rewritten(const QString& newWord) const;
    };

    struct Heading {
        QString id;
        QString title;
        bool operator==(const Heading&) const = default;
    };

    QString id;
    QString title;
    QList<Field> fields;
    QList<Section> sections;
    Progress progress;
    bool hasMetaTable = false;

    bool operator==(const IssueDocument&) const = default;

    static IssueDocument parse(const QString& markdown, const QString& fileName);

    // Header key lists; the first name is the one the system writes.
    static const QStringList& statusKeys();
    static const QStringList& milestoneKeys();
    static const QStringList& areaKeys();
    static const QStringList& priorityKeys();
    static const QStringList& estimateKeys();
    static const QStringList& predecessorKeys();
    static const QStringList& successorKeys();
    static const QStringList& recommendedModelKeys();
    static const QStringList& recommendedEffortKeys();

    // The first field whose key is any of `names` decides; a later field with the same key is never read.
    std::optional<QString> value(const QStringList& names) const;
    std::optional<QString> rawValue(const QStringList& names) const;
    std::optional<QString> key(const QStringList& names) const;

    QStringList blockedBy() const;
    QStringList blocks() const;

    StatusCell statusCell() const;
    std::optional<QString> status() const;
    std::optional<QString> statusNote() const;

    // Shared cell rules.
    static StatusCell statusCell(const QString& cell);
    static QList<Ref> refDetails(const std::optional<QString>& cell);
    static QString normalizeValue(const QString& text);
    static bool isIDToken(const QString& text);
    static QStringList tableCells(const QString& line);
    static bool isSeparatorRow(const QString& line);
    static Heading splitHeading(const QString& heading);
    static std::optional<QString> leadingID(const QString& text);
    static QString unwrappingIDLinks(const QString& text);
    static QString strippingStrayBackticks(const QString& text);
    static bool isStruck(const QString& text);

    // Edits: each changes only the line or cell concerned.
    // Replaces or adds one header row; nullopt when the file has no header table.
    static std::optional<QString> setField(const QString& markdown, const QString& key, const QString& value,
                                           bool verbatim);
    static QString restyle(const QString& value, const QString& oldCell);
    static QString appendingRef(const QString& id, const QString& cell);
};
