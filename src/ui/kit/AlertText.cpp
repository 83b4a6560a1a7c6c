#include "AlertText.h"

#include <QTextDocument>

namespace AlertText {

QString toHtml(const QString& text)
{
    const QString escaped = text.toHtmlEscaped();
    QString html;
    html.reserve(escaped.size() + 32);
    qsizetype at = 0;
    while (at < escaped.size()) {
        const qsizetype open = escaped.indexOf(QLatin1String("**"), at);
        const qsizetype close = open < 0 ? -1 : escaped.indexOf(QLatin1String("**"), open + 2);
        // An unpaired marker stays as written.
        if (open < 0 || close < 0 || close == open + 2) {
            html += escaped.mid(at);
            break;
        }
        html += escaped.mid(at, open - at);
        html += QLatin1String("<b>") + escaped.mid(open + 2, close - open - 2) + QLatin1String("</b>");
        at = close + 2;
    }
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace AlertText
