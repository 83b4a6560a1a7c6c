#pragma once
// The form bodies of the messenger Web APIs: letters, marks and numbers of any script pass as UTF-8, so
// Korean text stays readable on the wire; everything else is percent-encoded byte by byte.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace FormEncoding {

// Every character except Unicode letters, marks, numbers and "-", ".", "_", "~" becomes %XX per UTF-8 byte.
QByteArray percentEncoded(const QString& text);
// "key=value" pairs joined by "&"; the order of the fields carries no meaning.
QByteArray body(const QMap<QString, QString>& form);

} // namespace FormEncoding
