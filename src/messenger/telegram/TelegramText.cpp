#include "messenger/telegram/TelegramText.h"

#include "messenger/MarkupEscape.h"

#include <QStringList>

namespace {

qsizetype runLength(QStringView text, qsizetype at)
{
    qsizetype n = 0;
    while (at + n < text.size() && text[at + n] == u'`')
        ++n;
    return n;
}

// One line outside a fence: backtick spans closed on the same line become code.
QString inlineLine(QStringView line, bool& sawCode)
{
    QString out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] != u'`') {
            const qsizetype next = line.indexOf(u'`', i);
            const qsizetype end = next < 0 ? line.size() : next;
            out.append(escapeMarkupCharacters(line.sliced(i, end - i)));
            i = end;
            continue;
        }
        const qsizetype open = runLength(line, i);
        // The closing run has exactly the opening's length.
        qsizetype close = -1;
        for (qsizetype j = i + open; j < line.size();) {
            if (line[j] != u'`') {
                ++j;
                continue;
            }
            const qsizetype run = runLength(line, j);
            if (run == open) {
                close = j;
                break;
            }
            j += run;
        }
        QStringView code = close < 0 ? QStringView() : line.sliced(i + open, close - i - open);
        if (close < 0 || code.trimmed().isEmpty()) {
            out.append(line.sliced(i, open).toString());
            i += open;
            continue;
        }
        // As Markdown reads it: a space inside each fence only keeps a backtick at the edge off the fence.
        if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ')
            code = code.sliced(1, code.size() - 2);
        out.append(QStringLiteral("<code>") + escapeMarkupCharacters(code) + QStringLiteral("</code>"));
        sawCode = true;
        i = close + open;
    }
    return out;
}

} // namespace

namespace TelegramText {

std::optional<QString> html(const QString& text)
{
    if (!text.contains(u'`'))
        return std::nullopt;
    const QStringList lines = text.split(u'\n');
    QStringList out;
    bool sawCode = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.trimmed().startsWith(u"```")) {
            qsizetype end = i + 1;
            while (end < lines.size() && lines[end].trimmed() != u"```")
                ++end;
            if (end < lines.size()) {
                out.append(QStringLiteral("<pre>") +
                           escapeMarkupCharacters(lines.mid(i + 1, end - i - 1).join(u'\n')) +
                           QStringLiteral("</pre>"));
                sawCode = true;
                i = end;
                continue;
            }
        }
        out.append(inlineLine(line, sawCode));
    }
    if (!sawCode)
        return std::nullopt;
    return out.join(u'\n');
}

} // namespace TelegramText
