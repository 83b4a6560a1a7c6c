#include "AlertText.h"

#include <QTextDocument>

namespace AlertText {

QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace AlertText
