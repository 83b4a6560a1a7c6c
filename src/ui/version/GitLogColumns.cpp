/*
 * Fits the history columns into a table's width and words the author and date cells. Widths are
 * first brought into their ranges, then optional columns are dropped until the description has
 * room; blank or absent values show as a dash.
 */
#include "GitLogColumns.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

double clamped(double value, double low, double high)
{
    // NaN and both infinities end at low, not only values below it.
    if (!std::isfinite(value) || value <= low)
        return low;
    return value > high ? high : value;
}

// Spaces of every kind and tabs go; line breaks stay.
QString trimmed(const QString& text)
{
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

GitLogColumns GitLogColumns::compute(double tableWidth, double automaticGraph, const Stored& stored)
{
    GitLogColumns out;
    out.graph = clamped(stored.graph > 0 ? stored.graph : automaticGraph, 24, 480);
    out.commit = clamped(stored.commit, 56, 180);
    const double author = clamped(stored.author, 60, 320);
    const double date = clamped(stored.date, 80, 220);
    const double inner = tableWidth - 16;
    const double room = (inner > 0 ? inner : 0) - out.graph - out.commit;
    // With the stored defaults and a graph of 60, a table 800 wide leaves room 648 and shows both,
    // description 402. At 500, room is 348: author goes, date stays, description 232. At 400 both
    // go. Author is never shown without date.
    if (room - author - date >= 140)
        out.author = author;
    const double rest = out.author ? room - author : room;
    if (rest - date >= 140)
        out.date = date;
    out.description = std::max(0.0, out.date ? rest - date : rest);
    return out;
}

QString GitLogColumns::authorDisplay(const QString& name, const QString& email)
{
    const QString n = trimmed(name);
    if (!n.isEmpty())
        return n;
    const QString e = trimmed(email);
    return e.isEmpty() ? u"—"_s : e;
}

QString GitLogColumns::authorHelp(const QString& name, const QString& email)
{
    const QString e = trimmed(email);
    if (e.isEmpty())
        return authorDisplay(name, email);
    // The empty email keeps a nameless author from showing the address twice: the dash stands
    // before the brackets.
    return authorDisplay(name, QString()) + u" <"_s + e + u">"_s;
}

QString GitLogColumns::dateDisplay(qint64 timestamp, const QTimeZone& timeZone)
{
    if (timestamp < 1)
        return u"—"_s;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(timestamp, timeZone);
    return QLocale::c().toString(when, u"yyyy-MM-dd HH:mm"_s);
}
