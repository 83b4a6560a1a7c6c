/*
 * Answers for parsed blocks and inline rich text from two separate caches, each a function-local
 * static keyed by the source text. On a miss the lambda runs the parser or richText(), which
 * escapes each run and wraps it in tags by its flags.
 */
#include "MarkdownBlockCache.h"

#include "BoundedTextCache.h"
#include "MarkdownInline.h"
#include "MarkdownParser.h"
#include "MarkdownStyle.h"

namespace {

QString cssColor(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

QString codeSpanStyle()
{
    const QFont f = MarkdownStyle::font(MarkdownStyle::FontRole::blockInlineCode);
    QStringList families;
    // Each name goes in single quotes inside a double-quoted style attribute, where a quote of its
    // own would end the name or the attribute early.
    for (QString family : f.families())
        families.append(u'\'' + family.remove(u'\'').remove(u'"').remove(u';') + u'\'');
    return QStringLiteral("font-family:%1; font-size:%2pt; font-weight:normal; font-style:normal; "
                          "background-color:%3;")
        .arg(families.join(u','), QString::number(f.pointSizeF(), 'f', 2),
             cssColor(MarkdownStyle::color(MarkdownStyle::ColorRole::secondaryLabel, 0.16)));
}

QString richText(const QString& span)
{
    QString out;
    for (const MarkdownInline::Run& r : MarkdownInline::runs(span)) {
        // Escaped before any tag is added, since escaping later would turn the tags themselves
        // into visible text.
        QString piece = r.text.toHtmlEscaped();
        if (r.code)
            piece = QStringLiteral("<span style=\"%1\">%2</span>").arg(codeSpanStyle(), piece);
        if (r.strike)
            piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
        if (r.emphasis)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (r.strong)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        // Both values go in with one call: chained calls would take the start of a %2F in the link
        // for the second placeholder.
        if (!r.link.isEmpty())
            piece = QStringLiteral("<a href=\"%1\">%2</a>").arg(r.link.toHtmlEscaped(), piece);
        out += piece;
    }
    return out;
}

} // namespace

namespace MarkdownBlockCache {

QList<MarkdownBlock> blocks(const QString& text)
{
    static BoundedTextCache<QList<MarkdownBlock>> blockCache;
    return blockCache.value(text, [&] { return MarkdownParser::blocks(text); });
}

QString inlineAttributed(const QString& span)
{
    static BoundedTextCache<QString> inlineCache;
    return inlineCache.value(span, [&] { return richText(span); });
}

} // namespace MarkdownBlockCache
