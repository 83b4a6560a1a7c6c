/*
 * Turns marked-up text into HTML in two passes: escapes and "**" are first resolved into a list of
 * pieces, then markers are paired from left to right. Because escapes are gone before pairing, an
 * escaped star can never open or close bold.
 */
#include "AlertMarkup.h"

#include <QList>

namespace AlertMarkup {

namespace {

constexpr QChar escapeMark = u'\\';
constexpr QChar star = u'*';

// One piece of the text: a character shown as written, or a "**" marker.
struct Piece {
    QChar character;
    bool marker = false;
};

QList<Piece> pieces(const QString& text)
{
    QList<Piece> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and falls through to be shown itself.
        if (text[i] == escapeMark && i + 1 < text.size()) {
            out.append({text[++i]});
        } else if (text[i] == star && i + 1 < text.size() && text[i + 1] == star) {
            out.append({QChar(), true});
            ++i;
        } else {
            out.append({text[i]});
        }
    }
    return out;
}

QString html(const QList<Piece>& run, qsizetype from, qsizetype to)
{
    QString plain;
    for (qsizetype i = from; i < to; ++i)
        plain += run[i].marker ? QStringLiteral("**") : QString(run[i].character);
    // Escaping comes first, or the <br> tags put in here would be escaped too.
    return plain.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

} // namespace

// Undone by pieces(): "a**b" becomes "a\*\*b", which reads back as two plain stars and no marker.
QString literal(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == escapeMark || c == star)
            out.append(escapeMark);
        out.append(c);
    }
    return out;
}

QString toHtml(const QString& text)
{
    const QList<Piece> run = pieces(text);
    QString out;
    out.reserve(text.size() + 32);
    qsizetype at = 0;
    while (at < run.size()) {
        qsizetype open = at;
        while (open < run.size() && !run[open].marker)
            ++open;
        // With no opening marker this lies past the end, which the checks below allow for. In
        // "**a** b **c" the first pair turns bold and " b **c" is written out unchanged.
        qsizetype close = open + 1;
        while (close < run.size() && !run[close].marker)
            ++close;
        // An unpaired or empty pair of markers stays as written, and so does the rest.
        if (open >= run.size() || close >= run.size() || close == open + 1) {
            out += html(run, at, run.size());
            break;
        }
        out += html(run, at, open);
        out += QStringLiteral("<b>") + html(run, open + 1, close) + QStringLiteral("</b>");
        at = close + 1;
    }
    return out;
}

} // namespace AlertMarkup
