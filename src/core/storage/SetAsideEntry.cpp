/*
 * Turns skipped entries into Korean text: place, colon, reason, with several entries joined by
 * slashes.
 */
#include "core/storage/SetAsideEntry.h"

#include <QStringList>

QString SetAsideEntry::text() const
{
    QString place;
    if (!list.isEmpty())
        place = QLatin1Char('"') + list + QLatin1Char('"');
    // Position 0 adds no ordinal; the particle 의 appears only when a key precedes the ordinal.
    if (position > 0)
        place += (place.isEmpty() ? QString() : QStringLiteral("의 ")) + QString::number(position) +
                 QStringLiteral("번째 항목");
    return place + QStringLiteral(": ") + reason;
}

QString SetAsideEntry::describe(const QList<SetAsideEntry>& entries)
{
    QStringList texts;
    for (const SetAsideEntry& entry : entries)
        texts.append(entry.text());
    return texts.join(QStringLiteral(" / "));
}
