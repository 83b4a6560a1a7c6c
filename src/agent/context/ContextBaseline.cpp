/*
 * Reads the markdown of a context report line by line into used and window figures, the model, the
 * categories and the other tables. A "### " heading opens a table, which then collects the rows
 * starting with "|" until the next heading or the end of the text. Rows of the category table go
 * straight into the result, while other tables gather their items first and become sections when
 * closed. Unreadable rows are skipped, but a report without a usable token figure gives nothing at
 * all.
 */
#include "ContextBaseline.h"

#include <core/text/HorizontalSpace.h>

#include <charconv>
#include <cmath>

namespace {

QString trimHorizontal(const QString& text)
{
    return HorizontalSpace::trimmed(text).toString();
}

// Splits once at a "/", leaving out empty pieces (an empty piece does not use up the one split).
QStringList splitOnceAtSlash(const QString& text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = text.indexOf(QLatin1Char('/')); i >= 0; i = text.indexOf(QLatin1Char('/'), start)) {
        const QString piece = text.mid(start, i - start);
        start = i + 1;
        // For "/12k/200k" the empty piece before the first slash is passed over, and the split
        // falls at the second: "12k" and "200k".
        if (piece.isEmpty())
            continue;
        pieces << piece;
        break;
    }
    if (start < text.size())
        pieces << text.mid(start);
    return pieces;
}

// Reads "24.1k/200k (12%)" as 24100 and 200000: after the slash just the first word counts, so a
// trailing percentage does no harm. Both numbers must be readable.
std::optional<std::pair<qint64, qint64>> usedOverWindow(const QString& text)
{
    const QStringList pieces = splitOnceAtSlash(text);
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<qint64> used = ContextBaseline::tokenCount(trimHorizontal(pieces.at(0)));
    const QString windowWord =
        trimHorizontal(pieces.at(1)).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
    const std::optional<qint64> window = ContextBaseline::tokenCount(windowWord);
    if (!used || !window)
        return std::nullopt;
    return std::pair{*used, *window};
}

// Drops one outer bar at each end, since splitting would otherwise add an empty first and last
// cell, and dataRow() reads counts from the last one. Empty inner cells are kept so that columns
// hold their positions.
QStringList tableCells(QString row)
{
    if (row.startsWith(QLatin1Char('|')))
        row.remove(0, 1);
    if (row.endsWith(QLatin1Char('|')))
        row.chop(1);
    QStringList cells = row.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    for (QString& cell : cells)
        cell = trimHorizontal(cell);
    return cells;
}

// Cells made of nothing but dashes and colons, as in "|---|:--|". A row of empty cells passes too
// and is skipped likewise.
bool isAlignmentRow(const QStringList& cells)
{
    for (const QString& cell : cells)
        for (const QChar c : cell)
            if (c != QLatin1Char('-') && c != QLatin1Char(':'))
                return false;
    return true;
}

bool isCategoryTitle(const QString& title)
{
    return title.toLower().contains(QStringLiteral("by category"));
}

// The table being read. headerSeen turns true at its first row that is not an alignment row; that
// row holds column names and is not stored.
struct OpenTable {
    QString title;
    QList<ContextItem> items;
    bool headerSeen = false;
};

} // namespace

// Strips "~" and commas, then scales by the suffix: "~12.3k" becomes 12.3 times 1000, so 12300.
// Negative numbers and text with anything left over after the number give nothing.
std::optional<qint64> ContextBaseline::tokenCount(const QString& text)
{
    QString t = trimHorizontal(text).toLower();
    if (t.startsWith(QLatin1Char('~')))
        t.remove(0, 1);
    t.remove(QLatin1Char(','));
    double multiplier = 1;
    if (t.endsWith(QLatin1Char('k'))) {
        t.chop(1);
        multiplier = 1000;
    } else if (t.endsWith(QLatin1Char('m'))) {
        t.chop(1);
        multiplier = 1000000;
    }
    QByteArray bytes = t.toUtf8();
    // A leading plus is accepted as a floating-point reader would; from_chars itself does not take one.
    if (bytes.startsWith('+') && !bytes.startsWith("+-") && !bytes.startsWith("++"))
        bytes.remove(0, 1);
    if (bytes.isEmpty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // from_chars stops at the first character it can't use, so the end check rejects "12 tokens";
    // it also reads "inf" and "nan", which the finite check rejects.
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    if (value < 0 && value != 0)
        return std::nullopt;
    const double count = std::round(value * multiplier);
    // The literal rounds to 2^63 as a double, one more than qint64 holds, so an equal count must
    // be refused before the cast.
    if (!std::isfinite(count) || count >= 9223372036854775807.0)
        return std::nullopt;
    return static_cast<qint64>(count);
}

std::optional<ContextBaseline> ContextBaseline::parse(const QString& markdown, const QDateTime& now)
{
    const QStringList lines = markdown.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    ContextBaseline result;
    std::optional<std::pair<qint64, qint64>> figures;
    std::optional<OpenTable> table;

    // Category tables never become sections, as their rows are already in the result; a table
    // without a readable row is dropped.
    const auto closeTable = [&] {
        if (table && !isCategoryTitle(table->title) && !table->items.isEmpty())
            result.sections.append(ContextSection{table->title, table->items});
        table.reset();
    };
    // Needs an open table, which the loop checks before calling. The category table has its count
    // in the second cell, other tables in the last.
    const auto dataRow = [&](const QStringList& cells) {
        if (cells.size() < 2)
            return;
        if (isCategoryTitle(table->title)) {
            const std::optional<qint64> count = tokenCount(cells.at(1));
            if (!count)
                return;
            // The buffer gets its own field because the gauge subtracts it from the window; free
            // space is left out as it is not usage.
            if (cells.at(0).compare(autocompactName(), Qt::CaseInsensitive) == 0)
                result.autocompactBuffer = count;
            else if (cells.at(0).compare(freeSpaceName(), Qt::CaseInsensitive) != 0)
                result.categories.append(ContextItem{cells.at(0), std::nullopt, *count});
            return;
        }
        const std::optional<qint64> count = tokenCount(cells.last());
        // With three or more cells, "Memory Files" rows have the source first and the path second,
        // so the two are swapped to make the path the item's name.
        if (!count)
            return;
        if (cells.size() == 2)
            table->items.append(ContextItem{cells.at(0), std::nullopt, *count});
        else if (table->title.compare(QStringLiteral("Memory Files"), Qt::CaseInsensitive) == 0)
            table->items.append(ContextItem{cells.at(1), cells.at(0), *count});
        else
            table->items.append(ContextItem{cells.at(0), cells.at(1), *count});
    };

    for (const QString& raw : lines) {
        const QString line = trimHorizontal(raw);
        if (line.startsWith(QStringLiteral("**Model:**"))) {
            result.modelRaw = trimHorizontal(line.mid(10));
        } else if (line.startsWith(QStringLiteral("**Tokens:**"))) {
            // An unreadable token line leaves earlier figures in place; a later readable one
            // replaces them.
            if (const auto pair = usedOverWindow(trimHorizontal(line.mid(11))))
                figures = pair;
        } else if (line.startsWith(QStringLiteral("### "))) {
            // Must come before the assignment below, which would discard the rows of the previous
            // table.
            closeTable();
            table = OpenTable{trimHorizontal(line.mid(4)), {}, false};
        } else if (line.startsWith(QLatin1Char('|'))) {
            if (!table)
                continue;
            const QStringList cells = tableCells(line);
            if (isAlignmentRow(cells))
                continue;
            if (!table->headerSeen) {
                table->headerSeen = true;
                continue;
            }
            dataRow(cells);
        }
    }
    // No heading follows the last table, so it is closed here.
    closeTable();

    if (!figures || figures->second < 1)
        return std::nullopt;
    result.used = figures->first;
    result.window = figures->second;
    result.observedAt = now;
    return result;
}

std::optional<ContextSection> ContextBaseline::section(const QString& name) const
{
    for (const ContextSection& s : sections)
        if (s.title.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return std::nullopt;
}
