#include "AccountPlan.h"

#include <QStringList>

namespace AccountPlan {

std::optional<QString> prettify(const std::optional<QString>& raw)
{
    if (!raw)
        return std::nullopt;
    QString text = raw->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const QLatin1String prefix :
         {QLatin1String("default_claude_"), QLatin1String("claude_"), QLatin1String("default_")}) {
        if (text.startsWith(prefix)) {
            text = text.mid(prefix.size());
            break;
        }
    }
    QStringList pieces = text.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString& piece : pieces) {
        if (!piece.front().isNumber())
            piece.replace(0, 1, piece.left(1).toUpper());
    }
    const QString joined = pieces.join(QLatin1Char(' ')).trimmed();
    return joined.isEmpty() ? std::nullopt : std::optional(joined);
}

} // namespace AccountPlan
