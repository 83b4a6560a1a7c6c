#include "MenuText.h"

using namespace Qt::StringLiterals;

namespace MenuText {

QString literal(const QString& text)
{
    return QString(text).replace(u'&', u"&&"_s);
}

} // namespace MenuText
