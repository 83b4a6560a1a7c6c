#include "messenger/slack/SlackText.h"

#include <QStringView>
#include <array>
#include <utility>

namespace SlackText {

QString unescape(const QString& text)
{
    static constexpr std::array<std::pair<QStringView, QChar>, 3> entities{{
        {u"&amp;", u'&'},
        {u"&lt;", u'<'},
        {u"&gt;", u'>'},
    }};
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype i = 0;
    while (i < view.size()) {
        bool replaced = false;
        if (view[i] == u'&') {
            for (const auto& [entity, character] : entities) {
                if (view.sliced(i).startsWith(entity)) {
                    out.append(character);
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out.append(view[i++]);
    }
    return out;
}

QString escape(const QString& text)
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

} // namespace SlackText
