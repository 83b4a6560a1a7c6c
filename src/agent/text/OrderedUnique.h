#pragma once
// Removes later repeats from a list of texts, keeping first occurrences in order.

#include <QStringList>

QStringList orderedUnique(const QStringList& list);
