/*
 * Converts between plain text and labels with shortcut marks by doubling or dropping ampersands.
 */
#include "MenuText.h"

using namespace Qt::StringLiterals;

namespace MenuText {

QString literal(const QString& text)
{
    return QString(text).replace(u'&', u"&&"_s);
}

QString shown(const QString& label)
{
    QString plain;
    plain.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        // A single "&" at the very end has no character after it and is kept.
        if (label[i] == u'&' && i + 1 < label.size())
            ++i;
        plain += label[i];
    }
    return plain;
}

} // namespace MenuText
