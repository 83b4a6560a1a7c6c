#pragma once
// git's -z output written readably in tests: '|' stands for each NUL.

#include <QString>

inline QString nul(const QString& text)
{
    QString copy = text;
    return copy.replace(u'|', QChar(0));
}
