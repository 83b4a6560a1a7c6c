#pragma once
// The versions the kill test's saver writes. They differ in length too, so a torn file could not pass for a
// whole one.

#include <QJsonObject>
#include <QString>

namespace StateFileVersion {

inline QJsonObject of(int n)
{
    return QJsonObject{{QStringLiteral("version"), n},
                       {QStringLiteral("pad"), QString(100 + n % 7919, QChar(u'a' + n % 26))}};
}

} // namespace StateFileVersion
