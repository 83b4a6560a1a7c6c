#include "EmojiPictures.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <cmath>

namespace {

constexpr int objectType = QTextFormat::UserObject + 0x3e0;
constexpr int textProperty = QTextFormat::UserProperty + 0x3e0;
constexpr char handlerName[] = "vornEmojiPictures";

bool emojiCodePoint(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) ||
           (c >= 0x2300 && c <= 0x23FF) || c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 ||
           c == 0x2122 || c == 0x2139 || (c >= 0x2194 && c <= 0x21AA) || c == 0x3030 || c == 0x303D ||
           c == 0x3297 || c == 0x3299;
}

struct Measure {
    qreal advance = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal leading = 0;
};

// Measures and pictures are made on the main thread only, where documents are laid out and drawn.
QCache<QString, Measure>& measures()
{
    static QCache<QString, Measure> cache(4000);
    return cache;
}

QCache<QString, QPixmap>& pictures()
{
    // Cost in pixels: a few thousand emoji at any size.
    static QCache<QString, QPixmap> cache(8 * 1024 * 1024);
    return cache;
}

const Measure& measureOf(const QString& text, const QFont& font)
{
    const QString key = font.key() + QChar(0) + text;
    if (Measure* hit = measures().object(key))
        return *hit;
    // Laid out once as text, so the picture stands where and as tall as the font's own glyph would: the
    // colour font's ascent and descent, not the text font's.
    QTextLayout line(text, font);
    line.beginLayout();
    QTextLine only = line.createLine();
    line.endLayout();
    const QFontMetricsF metrics(font);
    auto* made = only.isValid()
                     ? new Measure{only.horizontalAdvance(), only.ascent(), only.descent(), only.leading()}
                     : new Measure{metrics.horizontalAdvance(text), metrics.ascent(), metrics.descent(),
                                   metrics.leading()};
    measures().insert(key, made);
    return *made;
}

class Handler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        const QTextCharFormat chars = format.toCharFormat();
        const Measure& m = measureOf(chars.stringProperty(textProperty), chars.font());
        // Set on the baseline (the object's format says so), it takes the text's own ascent and descent: a
        // line of emoji alone is as tall as a line of text.
        return {m.advance, m.ascent + m.descent + m.leading};
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override
    {
        const QTextCharFormat chars = format.toCharFormat();
        const QString text = chars.stringProperty(textProperty);
        const QFont font = chars.font();
        const Measure& m = measureOf(text, font);
        const QColor color = chars.hasProperty(QTextFormat::ForegroundBrush) ? chars.foreground().color()
                                                                             : painter->pen().color();
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : qreal(1);
        const QString key = font.key() + QChar(0) + text + QChar(0) + color.name(QColor::HexArgb) + QChar(0) +
                            QString::number(ratio);
        const QSizeF size(std::ceil(m.advance) + 2, std::ceil(m.ascent + m.descent) + 2);
        QPixmap* picture = pictures().object(key);
        if (!picture) {
            auto* made = new QPixmap((size * ratio).toSize());
            made->setDevicePixelRatio(ratio);
            made->fill(Qt::transparent);
            QPainter p(made);
            p.setFont(font);
            p.setPen(color);
            p.drawText(QPointF(1, 1 + m.ascent), text);
            p.end();
            const int cost = std::max(1, made->width() * made->height());
            pictures().insert(key, made, cost);
            picture = pictures().object(key);
            if (!picture)
                return;
        }
        painter->drawPixmap(QPointF(rect.left() - 1, rect.top() - 1), *picture);
    }
};

} // namespace

namespace EmojiPictures {

bool isEmoji(QStringView cluster)
{
    for (const char32_t c : cluster.toUcs4()) {
        if (c == 0xFE0F || c == 0x20E3 || emojiCodePoint(c))
            return true;
    }
    return false;
}

void install(QTextDocument& document)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (layout->findChild<Handler*>(QLatin1String(handlerName), Qt::FindDirectChildrenOnly))
        return;
    auto* handler = new Handler(layout);
    handler->setObjectName(QLatin1String(handlerName));
    layout->registerHandler(objectType, handler);
}

void replaceFrom(QTextDocument& document, int firstBlock)
{
    // Found first, so a text without emoji is left untouched: no edit, no layout made for it.
    QList<std::pair<int, QString>> found; // document position, the emoji's text
    for (QTextBlock block = document.findBlockByNumber(firstBlock); block.isValid(); block = block.next()) {
        const QString text = block.text();
        bool any = false;
        for (const QChar c : text)
            if (c.isSurrogate() || c.unicode() >= 0x2000 || c.unicode() == 0xA9 || c.unicode() == 0xAE) {
                any = true;
                break;
            }
        if (!any)
            continue;
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype at = 0, next; at < text.size(); at = next) {
            next = clusters.toNextBoundary();
            if (next < 0)
                next = text.size();
            if (isEmoji(QStringView(text).mid(at, next - at)))
                found.append({block.position() + int(at), text.mid(at, next - at)});
        }
    }
    if (found.isEmpty())
        return;
    QTextCursor cursor(&document);
    // One edit: the layout hears of the change once, not once per emoji.
    cursor.beginEditBlock();
    // From the end, so the positions before stay where they were.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const int position = it->first;
        cursor.setPosition(position + 1);
        QTextCharFormat format = cursor.charFormat();
        format.setObjectType(objectType);
        format.setVerticalAlignment(QTextCharFormat::AlignBaseline);
        format.setProperty(textProperty, it->second);
        cursor.setPosition(position);
        cursor.setPosition(position + int(it->second.size()), QTextCursor::KeepAnchor);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    }
    cursor.endEditBlock();
    // After the emoji are gone: a document's first layout is made at once, and would still meet them.
    install(document);
}

void restore(QTextDocument& document)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.lastBlock(); block.isValid(); block = block.previous()) {
        QList<QTextFragment> objects;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().objectType() == objectType)
                objects.append(it.fragment());
        for (auto it = objects.crbegin(); it != objects.crend(); ++it) {
            QTextCharFormat format = it->charFormat();
            const QString text = format.stringProperty(textProperty);
            format.clearProperty(QTextFormat::ObjectType);
            format.clearProperty(textProperty);
            // Like emoji next to each other share one fragment.
            QString written;
            for (int i = 0; i < it->length(); ++i)
                written += text;
            cursor.setPosition(it->position());
            cursor.setPosition(it->position() + it->length(), QTextCursor::KeepAnchor);
            cursor.insertText(written, format);
        }
    }
    cursor.endEditBlock();
}

QString writtenText(const QTextDocument& document, QList<int>* positions)
{
    // The plain text holds one character for each position of the document but the last (its final
    // paragraph end), so it is walked in step with the positions.
    const QString plain = document.toPlainText();
    QString written;
    written.reserve(plain.size());
    if (positions) {
        positions->clear();
        positions->reserve(plain.size() + 1);
    }
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    for (int at = 0; at < plain.size(); ++at) {
        QString piece(plain.at(at));
        if (plain.at(at) == QChar::ObjectReplacementCharacter) {
            cursor.setPosition(at + 1);
            const QTextCharFormat format = cursor.charFormat();
            if (format.objectType() == objectType)
                piece = format.stringProperty(textProperty);
        }
        written += piece;
        if (positions)
            positions->insert(positions->size(), piece.size(), at);
    }
    if (positions)
        positions->append(int(plain.size()));
    return written;
}

} // namespace EmojiPictures

#include "EmojiPictures.moc"
