#pragma once
// One session's counts of stream lines it could not use: lines that failed to decode, records of kinds it
// does not handle, and lines on standard error; with the texts that report them.

#include <QMap>
#include <QString>
#include <optional>

struct StreamObservation {
    static constexpr qsizetype kUnknownNameLimit = 32;

    qint64 totalLines = 0;
    qint64 decodeFailures = 0;
    QMap<QString, qint64> unknownCounts;
    qint64 unknownOverflow = 0;
    qint64 stderrLines = 0;

    bool operator==(const StreamObservation&) const = default;

    // Counts one unknown line under `name`; past 32 names a new name only raises `unknownOverflow`.
    void noteUnknown(const QString& name);
    qint64 droppedLines() const;
    // The one-time conversation note once a quarter or more of at least 20 lines was dropped.
    std::optional<QString> warningLine() const;
    // "못 읽은 줄 3/40 (8%) · stderr 2줄", or none when there is nothing to say.
    std::optional<QString> summaryLine() const;
    // The breakdown for the background panel; empty when there is nothing to report.
    QString detailText() const;

    // The name an unknown record is counted and audited under: "type" or "type/subtype", with "?" for a
    // part that is not a short token of letters, digits, "_", "-" and ".".
    static QString name(const QString& type, const std::optional<QString>& subtype);
    // A raw line on one line for the audit log: line ends and tabs become blanks, other controls go, at most
    // 200 UTF-8 bytes plus "…".
    static QString rawPreview(const QString& line);
};
