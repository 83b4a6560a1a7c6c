#pragma once
// Readable GoogleTest output for Qt texts; include in every test file of this program.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
