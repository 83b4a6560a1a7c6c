#include "messenger/slack/SlackText.h"

#include "messenger/MarkupEscape.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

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
    return escapeMarkupCharacters(text);
}

namespace {

bool isIdChar(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isIdentifier(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isIdChar);
}

// "scheme:rest" without white space, the scheme as RFC 3986 spells it.
bool isAddress(QStringView target)
{
    const qsizetype colon = target.indexOf(u':');
    if (colon < 1 || colon + 1 >= target.size() || !target[0].isLetter() || target[0].unicode() > 0x7f)
        return false;
    for (const QChar c : target.first(colon))
        if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || c == u'+' || c == u'.' || c == u'-'))
            return false;
    return std::none_of(target.begin(), target.end(), [](QChar c) { return c.isSpace(); });
}

// Slack links what was typed as an address ("example.com", "mina@example.com") under the address with its
// scheme: such a label says the address already.
bool labelIsTheAddress(QStringView label, QStringView target)
{
    if (label == target)
        return true;
    QStringView rest = target.sliced(target.indexOf(u':') + 1);
    if (rest.startsWith(u"//"))
        rest = rest.sliced(2);
    return label == rest;
}

// What one control sequence (the text between "<" and ">") stands for; nothing when it is not one.
std::optional<QString> decoded(QStringView inner)
{
    const qsizetype bar = inner.indexOf(u'|');
    const QStringView target = bar < 0 ? inner : inner.first(bar);
    // Empty when there is no label or it is blank: either way the target is what shows.
    const QStringView label = bar < 0 ? QStringView() : inner.sliced(bar + 1);
    if (target.startsWith(u'@') || target.startsWith(u'#')) {
        if (!isIdentifier(target.sliced(1)))
            return std::nullopt;
        const QStringView name = !label.isEmpty() ? label : target.sliced(1);
        return target.first(1).toString() + name.toString();
    }
    if (target.startsWith(u'!')) {
        // "<!here>", "<!subteam^S1|@team>", "<!date^…|fallback>": the label is what Slack shows.
        if (!label.isEmpty())
            return label.toString();
        const QStringView name = target.sliced(1).split(u'^').front();
        if (name.isEmpty() || std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSpace(); }))
            return std::nullopt;
        return u'@' + name.toString();
    }
    if (!isAddress(target))
        return std::nullopt;
    if (label.isEmpty() || labelIsTheAddress(label, target))
        return label.isEmpty() ? target.toString() : label.toString();
    // The address is what the agent can open; the words alone would lose it.
    return label.toString() + u" ("_s + target.toString() + u')';
}

} // namespace

QString decodeMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype i = 0;
    while (i < view.size()) {
        if (view[i] == u'<') {
            const qsizetype close = view.indexOf(u'>', i + 1);
            const QStringView inner = close < 0 ? QStringView() : view.sliced(i + 1, close - i - 1);
            // A sequence never spans lines and never holds another "<".
            if (close >= 0 && !inner.contains(u'<') && !inner.contains(u'\n')) {
                if (const std::optional<QString> typed = decoded(inner)) {
                    out.append(*typed);
                    i = close + 1;
                    continue;
                }
            }
        }
        out.append(view[i++]);
    }
    return out;
}

} // namespace SlackText
