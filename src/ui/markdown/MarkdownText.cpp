#include "MarkdownText.h"

#include <markdown/MarkdownAttributed.h>
#include <markdown/MarkdownBlockCache.h>
#include <markdown/MarkdownParser.h>
#include <markdown/MarkdownStyle.h>

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using MarkdownStyle::ColorRole;
using MarkdownStyle::FontRole;

MarkdownText::DiagramFactory& diagramFactory()
{
    static MarkdownText::DiagramFactory factory;
    return factory;
}

QString rgba(ColorRole role, qreal opacity)
{
    const QColor c = MarkdownStyle::color(role, opacity);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QFrame* filledBox(QWidget* parent, ColorRole role, qreal opacity)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("markdownFill"));
    box->setStyleSheet(QStringLiteral("QFrame#markdownFill { background-color: %1; border: none; }")
                           .arg(rgba(role, opacity)));
    return box;
}

// A line one point high across the width: under large headings, between table rows and as a rule.
QFrame* thinLine(QWidget* parent, qreal opacity)
{
    QFrame* line = filledBox(parent, ColorRole::secondaryLabel, opacity);
    line->setFixedHeight(1);
    return line;
}

// Rich text for one span: each segment escaped by the inline step, struck segments wrapped, spaces kept,
// `lineSpacing` points added between wrapped lines.
QString inlineRichText(const QString& text, int lineSpacing)
{
    QString html;
    for (const MarkdownParser::Segment& segment : MarkdownParser::strikethroughSegments(text)) {
        const QString piece = MarkdownBlockCache::inlineAttributed(segment.text);
        html += segment.struck ? QStringLiteral("<s>") + piece + QStringLiteral("</s>") : piece;
    }
    return QStringLiteral("<p style=\"margin:0; white-space:pre-wrap; -qt-line-height-type:line-distance; "
                          "line-height:%1px;\">")
               .arg(lineSpacing) +
           html + QStringLiteral("</p>");
}

QFont headingFont(int level)
{
    return MarkdownStyle::font(level == 1   ? FontRole::blockHeading1
                               : level == 2 ? FontRole::blockHeading2
                               : level == 3 ? FontRole::blockHeading3
                                            : FontRole::blockHeading4);
}

// The bullet: a dot whose bottom sits one point above the baseline of the item's first line.
class BulletDot : public QWidget {
public:
    BulletDot(const QFont& textFont, QWidget* parent) : QWidget(parent)
    {
        const int top = QFontMetrics(textFont).ascent() - 6 - 1;
        setFixedSize(6, 6 + std::max(top, 0));
        m_top = std::max(top, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MarkdownStyle::color(ColorRole::secondaryLabel));
        p.drawEllipse(QRectF(0, m_top, 6, 6));
    }

private:
    int m_top = 0;
};

} // namespace

MarkdownText::MarkdownText(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
}

void MarkdownText::setDiagramFactory(DiagramFactory factory)
{
    diagramFactory() = std::move(factory);
}

void MarkdownText::setText(const QString& text)
{
    if (text == m_text && m_layout->count() > 0)
        return;
    m_text = text;
    rebuild();
}

void MarkdownText::setRenderMermaid(bool on)
{
    if (on == m_renderMermaid)
        return;
    m_renderMermaid = on;
    rebuild();
}

void MarkdownText::rebuild()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<MarkdownBlock> blocks = MarkdownBlockCache::blocks(m_text);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        QWidget* view = blockView(blocks.at(i), this);
        if (i > 0 && blocks.at(i).kind == MarkdownBlock::Kind::heading)
            view->setContentsMargins(0, 12, 0, 0);
        m_layout->addWidget(view);
    }
    updateGeometry();
}

QLabel* MarkdownText::inlineLabel(const QString& text, QWidget* parent, int lineSpacing)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(inlineRichText(text, lineSpacing));
    label->setWordWrap(true);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(label, &QLabel::linkActivated, this, [this](const QString& link) {
        const QUrl url(link);
        if (m_onLink && url.isValid())
            m_onLink(url);
    });
    return label;
}

QWidget* MarkdownText::blockView(const MarkdownBlock& block, QWidget* parent)
{
    switch (block.kind) {
    case MarkdownBlock::Kind::heading:
        return headingView(block, parent);
    case MarkdownBlock::Kind::paragraph: {
        QLabel* label = inlineLabel(block.text, parent, 5);
        label->setFont(MarkdownStyle::font(FontRole::blockBody));
        return label;
    }
    case MarkdownBlock::Kind::list:
        return listView(block.items, parent);
    case MarkdownBlock::Kind::code:
        return codeView(block, parent);
    case MarkdownBlock::Kind::quote:
        return quoteView(block.blocks, parent);
    case MarkdownBlock::Kind::table:
        return tableView(block.header, block.rows, parent);
    case MarkdownBlock::Kind::rule:
        return thinLine(parent, 0.25);
    }
    return new QWidget(parent);
}

QWidget* MarkdownText::headingView(const MarkdownBlock& block, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* title = inlineLabel(block.text, box);
    title->setFont(headingFont(block.level));
    layout->addWidget(title);
    if (block.level <= 2)
        layout->addWidget(thinLine(box, 0.25));
    return box;
}

QWidget* MarkdownText::listView(const QList<MarkdownListItem>& items, QWidget* parent)
{
    const QStringList labels = MarkdownAttributed::orderedLabels(items);
    const QFont font = MarkdownStyle::font(FontRole::blockBody);
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto* row = new QWidget(box);
        row->setFont(font);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(items.at(i).depth * 24 + 22, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(markerView(items.at(i), labels.at(i), row), 0, Qt::AlignTop);
        QLabel* text = inlineLabel(items.at(i).text, row, 5);
        text->setFont(font);
        rowLayout->addWidget(text, 1);
        layout->addWidget(row);
    }
    return box;
}

QWidget* MarkdownText::markerView(const MarkdownListItem& item, const QString& label, QWidget* parent)
{
    const QFont font = MarkdownStyle::font(FontRole::blockBody);
    QString text;
    QColor color = MarkdownStyle::color(ColorRole::secondaryLabel);
    switch (item.marker.kind) {
    case MarkdownListItem::Marker::Kind::bullet:
        return new BulletDot(font, parent);
    case MarkdownListItem::Marker::Kind::task:
        text = item.marker.checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
        if (item.marker.checked)
            color = MarkdownStyle::color(ColorRole::accent);
        break;
    case MarkdownListItem::Marker::Kind::ordered:
        text = label;
        break;
    }
    auto* marker = new QLabel(parent);
    marker->setTextFormat(Qt::PlainText);
    marker->setText(text);
    marker->setFont(font);
    QPalette palette = marker->palette();
    palette.setColor(QPalette::WindowText, color);
    marker->setPalette(palette);
    return marker;
}

QWidget* MarkdownText::codeView(const MarkdownBlock& block, QWidget* parent)
{
    if (m_renderMermaid && block.language == QStringLiteral("mermaid") && diagramFactory()) {
        if (QWidget* diagram = diagramFactory()(block.text, parent))
            return diagram;
    }
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("markdownCode"));
    box->setStyleSheet(QStringLiteral("QFrame#markdownCode { background-color: %1; border-radius: 8px; }")
                           .arg(rgba(ColorRole::secondaryLabel, 0.1)));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* code = new QLabel(box);
    code->setTextFormat(Qt::PlainText);
    code->setText(block.text);
    code->setFont(MarkdownStyle::font(FontRole::blockCode));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    code->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(code);
    return box;
}

QWidget* MarkdownText::quoteView(const QList<MarkdownBlock>& blocks, QWidget* parent)
{
    auto* quote = new QFrame(parent);
    quote->setObjectName(QStringLiteral("markdownQuote"));
    quote->setStyleSheet(
        QStringLiteral("QFrame#markdownQuote { background-color: %1; border-top-right-radius: 2px; "
                       "border-bottom-right-radius: 2px; }")
            .arg(rgba(ColorRole::secondaryLabel, 0.07)));
    auto* layout = new QHBoxLayout(quote);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QFrame* bar = filledBox(quote, ColorRole::secondaryLabel, 0.35);
    bar->setFixedWidth(4);
    layout->addWidget(bar);
    auto* content = new QWidget(quote);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(12);
    for (const MarkdownBlock& b : blocks)
        inner->addWidget(blockView(b, content));
    layout->addWidget(content, 1);
    return quote;
}

QWidget* MarkdownText::tableView(const QStringList& header, const QList<QStringList>& rows, QWidget* parent)
{
    qsizetype columns = header.size();
    for (const QStringList& row : rows)
        columns = std::max(columns, row.size());
    auto* table = new QFrame(parent);
    table->setObjectName(QStringLiteral("markdownTable"));
    table->setStyleSheet(
        QStringLiteral(
            "QFrame#markdownTable { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(rgba(ColorRole::secondaryLabel, 0.05), rgba(ColorRole::secondaryLabel, 0.18)));
    table->setFont(MarkdownStyle::font(FontRole::blockTable));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(14, 2, 14, 2);
    grid->setHorizontalSpacing(22);
    grid->setVerticalSpacing(0);
    const auto cell = [&](const QStringList& row, qsizetype c, bool isHeader) {
        QLabel* label = inlineLabel(c < row.size() ? row.at(c) : QString(), table);
        QFont f = table->font();
        if (isHeader)
            f.setWeight(QFont::DemiBold);
        label->setFont(f);
        label->setContentsMargins(0, isHeader ? 9 : 8, 0, isHeader ? 9 : 8);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    for (qsizetype c = 0; c < columns; ++c)
        grid->addWidget(cell(header, c, true), 0, int(c));
    int gridRow = 1;
    for (const QStringList& row : rows) {
        grid->addWidget(thinLine(table, 0.18), gridRow++, 0, 1, int(std::max<qsizetype>(columns, 1)));
        for (qsizetype c = 0; c < columns; ++c)
            grid->addWidget(cell(row, c, false), gridRow, int(c));
        ++gridRow;
    }
    table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return table;
}
