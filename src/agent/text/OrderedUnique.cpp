/*
 * Copies the list in order, using a hash set to skip texts already copied.
 */
#include "OrderedUnique.h"

#include <QSet>

QStringList orderedUnique(const QStringList& list)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& item : list) {
        if (!seen.contains(item)) {
            seen.insert(item);
            result.append(item);
        }
    }
    return result;
}
