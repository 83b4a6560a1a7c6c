/*
 * Splits both versions at the dots into numbers and compares them from the left; the first
 * difference decides.
 */
#include "VersionCompare.h"

#include <QList>
#include <QStringList>
#include <algorithm>

namespace VersionCompare {

namespace {

QList<qint64> numbers(const QString& version)
{
    QList<qint64> out;
    for (const QString& piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok, 10);
        // A piece must parse as a whole: "1.3-beta" reads as 1, 0.
        out.append(ok ? n : 0);
    }
    return out;
}

} // namespace

bool atLeast(const QString& a, const QString& b)
{
    const QList<qint64> x = numbers(a);
    const QList<qint64> y = numbers(b);
    const qsizetype length = std::max(x.size(), y.size());
    for (qsizetype i = 0; i < length; ++i) {
        // The shorter list is padded with zeros, so "1.2" equals "1.2.0".
        const qint64 p = i < x.size() ? x[i] : 0;
        const qint64 q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p > q;
    }
    // No difference means equal, which counts as at least; two empty texts end here too.
    return true;
}

} // namespace VersionCompare
