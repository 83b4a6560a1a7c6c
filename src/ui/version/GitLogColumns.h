#pragma once
// The widths of the history's five columns and the wording of the author and date cells.

#include <QString>
#include <QTimeZone>
#include <optional>

struct GitLogColumns {
    double graph = 0;
    double description = 0;
    double commit = 0;
    std::optional<double> author;
    std::optional<double> date;
    bool operator==(const GitLogColumns&) const = default;

    struct Stored {
        double graph = 0; // not above 0: the graph fits its lanes
        double commit = 76;
        double author = 130;
        double date = 116;
    };
    // Columns for a table `tableWidth` wide: author, then date, hide so the description keeps 140.
    static GitLogColumns compute(double tableWidth, double automaticGraph, const Stored& stored);

    static QString authorDisplay(const QString& name, const QString& email);
    static QString authorHelp(const QString& name, const QString& email);
    static QString dateDisplay(qint64 timestamp, const QTimeZone& timeZone);
};
