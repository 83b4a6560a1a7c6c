#include "messenger/ReplySplitter.h"

#include <QTextBoundaryFinder>

namespace ReplySplitter {

namespace {

// The longest grapheme-aligned prefix of `rest` that measures at most `limit` (at least one character,
// so a lone character longer than the limit still makes progress). The measure adds up piece by piece.
qsizetype fittingPrefix(const QString& rest, qsizetype limit, const Measure& measure)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, rest);
    qsizetype fits = 0;
    qsizetype first = -1;
    qsizetype used = 0;
    for (qsizetype boundary = finder.toNextBoundary(); boundary > 0; boundary = finder.toNextBoundary()) {
        if (first < 0)
            first = boundary;
        used += measure(QStringView(rest).sliced(fits, boundary - fits));
        if (used > limit)
            break;
        fits = boundary;
    }
    if (fits == 0)
        fits = first > 0 ? first : rest.size();
    return fits;
}

} // namespace

QStringList split(const QString& text, qsizetype limit, const Measure& givenMeasure)
{
    const Measure measure = givenMeasure ? givenMeasure : [](QStringView piece) { return piece.size(); };
    if (limit <= 0 || measure(text) <= limit)
        return {text};
    QStringList pieces;
    QString rest = text;
    while (measure(rest) > limit) {
        const qsizetype fits = fittingPrefix(rest, limit, measure);
        // After the last line feed within the piece, when that leaves at least half of it.
        qsizetype cut = rest.lastIndexOf(u'\n', fits - 1) + 1;
        if (cut < fits / 2)
            cut = fits;
        pieces.append(rest.left(cut));
        rest.remove(0, cut);
    }
    if (!rest.isEmpty())
        pieces.append(rest);
    return pieces;
}

} // namespace ReplySplitter
