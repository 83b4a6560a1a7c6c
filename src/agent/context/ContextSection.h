#pragma once
// One table of the /context report other than the category table.

#include "ContextItem.h"

#include <QList>
#include <QString>

struct ContextSection {
    QString title;
    QList<ContextItem> items;

    bool operator==(const ContextSection&) const = default;
};
