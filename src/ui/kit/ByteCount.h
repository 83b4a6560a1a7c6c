#pragma once
// A size in bytes as the file style writes it: decimal units, whole kilobytes, one decimal for megabytes and
// two from gigabytes on, without padding zeros.

#include <QString>

namespace ByteCount {

QString text(qint64 bytes);

} // namespace ByteCount
