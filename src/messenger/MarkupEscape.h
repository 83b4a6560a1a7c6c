#pragma once
// Slack's text and Telegram's HTML both read "&", "<" and ">" as markup, so literal text escapes exactly
// those three and nothing else.

#include <QString>
#include <QStringView>

inline QString escapeMarkupCharacters(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out.append(u"&amp;");
        else if (c == u'<')
            out.append(u"&lt;");
        else if (c == u'>')
            out.append(u"&gt;");
        else
            out.append(c);
    }
    return out;
}
