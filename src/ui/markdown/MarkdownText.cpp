#include "MarkdownText.h"

#include <markdown/MarkdownAttributed.h>
#include <markdown/MarkdownBlockCache.h>
#include <markdown/MarkdownParser.h>
#include <markdown/MarkdownStyle.h>

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <optional>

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

// A filled panel, outlined when given a border colour, drawn rather than styled: a style sheet on a table
// would style each of its cells and lines, which costs a long table its showing and deleting.
class Panel : public QFrame {
public:
    Panel(QWidget* parent, QColor fill, std::optional<QColor> border = std::nullopt, qreal radius = 0)
        : QFrame(parent), m_fill(std::move(fill)), m_border(std::move(border)), m_radius(radius)
    {
        if (m_border)
            setContentsMargins(1, 1, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QRectF area(rect());
        if (m_radius > 0)
            painter.setRenderHint(QPainter::Antialiasing);
        if (m_border) {
            painter.setPen(QPen(*m_border, 1));
            area.adjust(0.5, 0.5, -0.5, -0.5);
        } else {
            painter.setPen(Qt::NoPen);
        }
        painter.setBrush(m_fill);
        painter.drawRoundedRect(area, m_radius, m_radius);
    }

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    qreal m_radius;
};

QFrame* filledBox(QWidget* parent, ColorRole role, qreal opacity)
{
    auto* box = new Panel(parent, MarkdownStyle::color(role, opacity));
    box->setObjectName(QStringLiteral("markdownFill"));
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

// A wrapping label remembers its height per width: layouts ask for it on every pass, and QLabel lays its
// rich text out anew for each question. Its text is set once, when the label is made.
class InlineLabel : public QLabel {
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override
    {
        if (const auto hit = m_heights.constFind(width); hit != m_heights.constEnd())
            return *hit;
        const int height = QLabel::heightForWidth(width);
        m_heights.insert(width, height);
        return height;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_ascents.clear();
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::ContentsRectChange)
            m_heights.clear();
        QLabel::changeEvent(event);
    }

public:
    // The ascent of the first line at `width`: how far below the top its baseline stands. A fallback font
    // (Hangul, emoji) raises it above the table font's own.
    qreal firstLineAscent(int width) const
    {
        if (const auto hit = m_ascents.constFind(width); hit != m_ascents.constEnd())
            return *hit;
        QTextDocument doc;
        doc.setDefaultFont(font());
        doc.setDocumentMargin(0);
        doc.setHtml(text());
        doc.setTextWidth(width);
        (void)doc.size(); // lays the text out
        const QTextLayout* layout = doc.firstBlock().layout();
        const qreal ascent = layout && layout->lineCount() > 0 ? layout->lineAt(0).ascent() : 0;
        m_ascents.insert(width, ascent);
        return ascent;
    }

private:
    mutable QHash<int, int> m_heights;
    mutable QHash<int, qreal> m_ascents;
};

// A table whose cells of one row stand on one baseline: a cell whose first line has a taller font (an
// emoji, Hangul beside Latin) would otherwise sit lower than its neighbours, each being aligned by its top.
class TableFrame : public Panel {
public:
    using Panel::Panel;

protected:
    bool event(QEvent* event) override
    {
        const bool handled = Panel::event(event);
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
            alignBaselines();
        return handled;
    }

private:
    void alignBaselines()
    {
        auto* grid = static_cast<QGridLayout*>(layout());
        // Grid row 0 is the header; rows 2, 4, … hold the cells, the odd ones the dividers.
        for (int gridRow = 0; gridRow < grid->rowCount(); gridRow += 2) {
            QList<std::pair<InlineLabel*, qreal>> cells;
            qreal highest = 0;
            for (int c = 0; c < grid->columnCount(); ++c) {
                QLayoutItem* item = grid->itemAtPosition(gridRow, c);
                auto* label = item ? dynamic_cast<InlineLabel*>(item->widget()) : nullptr;
                if (!label)
                    continue;
                const qreal ascent = label->firstLineAscent(label->contentsRect().width());
                cells.append({label, ascent});
                highest = std::max(highest, ascent);
            }
            const int inset = gridRow == 0 ? 9 : 8;
            for (const auto& [label, ascent] : cells) {
                const int top = inset + int(std::lround(highest - ascent));
                if (label->contentsMargins().top() != top)
                    label->setContentsMargins(0, top, 0, inset);
            }
        }
    }
};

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
    showBlocks(MarkdownBlockCache::blocks(m_text));
}

void MarkdownText::setRenderMermaid(bool on)
{
    if (on == m_renderMermaid)
        return;
    m_renderMermaid = on;
    m_blocks.clear();
    showBlocks(MarkdownBlockCache::blocks(m_text));
}

// The views of blocks that did not change are kept and a table that only gained or finished rows keeps the
// rows it had, so a streamed reply builds views only for what it added.
void MarkdownText::showBlocks(const QList<MarkdownBlock>& blocks)
{
    qsizetype keep = 0;
    while (keep < m_blocks.size() && keep < blocks.size() && m_blocks.at(keep) == blocks.at(keep))
        ++keep;
    if (keep < m_blocks.size() && keep < blocks.size() && growTable(keep, m_blocks.at(keep), blocks.at(keep)))
        ++keep;
    // The blocks after a change that are as they were keep their views too: a file read again after one
    // cell of its table changed makes that table again, not the long text below it.
    qsizetype tail = 0;
    while (tail < m_blocks.size() - keep && tail < blocks.size() - keep &&
           m_blocks.at(m_blocks.size() - 1 - tail) == blocks.at(blocks.size() - 1 - tail))
        ++tail;
    while (m_layout->count() > keep + tail) {
        QLayoutItem* item = m_layout->takeAt(int(keep));
        delete item->widget();
        delete item;
    }
    for (qsizetype i = keep; i < blocks.size() - tail; ++i) {
        QWidget* view = blockView(blocks.at(i), this);
        if (i > 0 && blocks.at(i).kind == MarkdownBlock::Kind::heading)
            view->setContentsMargins(0, 12, 0, 0);
        m_layout->insertWidget(int(i), view);
        // Shown now, not on the layout's next pass, so a height asked for right away counts the block.
        view->show();
    }
    // A kept heading that now opens the text has no room above it.
    if (keep == 0 && tail > 0 && blocks.size() == tail && blocks.first().kind == MarkdownBlock::Kind::heading)
        m_layout->itemAt(0)->widget()->setContentsMargins(0, 0, 0, 0);
    m_blocks = blocks;
    updateGeometry();
}

QLabel* MarkdownText::inlineLabel(const QString& text, QWidget* parent, int lineSpacing)
{
    auto* label = new InlineLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(inlineRichText(text, lineSpacing));
    label->setWordWrap(true);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (!m_blocksTakeTabFocus)
        label->setFocusPolicy(Qt::ClickFocus);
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
        return tableView(block, parent);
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

namespace {

qsizetype columnCount(const MarkdownBlock& table)
{
    qsizetype columns = table.header.size();
    for (const QStringList& row : table.rows)
        columns = std::max(columns, row.size());
    return columns;
}

} // namespace

QWidget* MarkdownText::tableView(const MarkdownBlock& block, QWidget* parent)
{
    const qsizetype columns = columnCount(block);
    auto* table = new TableFrame(parent, MarkdownStyle::color(ColorRole::secondaryLabel, 0.05),
                                 MarkdownStyle::color(ColorRole::secondaryLabel, 0.18), 8);
    table->setObjectName(QStringLiteral("markdownTable"));
    table->setFont(MarkdownStyle::font(FontRole::blockTable));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(14, 2, 14, 2);
    grid->setHorizontalSpacing(22);
    grid->setVerticalSpacing(0);
    addTableRow(table, block, -1, columns);
    for (qsizetype r = 0; r < block.rows.size(); ++r)
        addTableRow(table, block, r, columns);
    table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return table;
}

// Row -1 is the header, in grid row 0; data row r has its divider in grid row 2r + 1 and its cells in 2r + 2.
void MarkdownText::addTableRow(QWidget* table, const MarkdownBlock& block, qsizetype r, qsizetype columns)
{
    auto* grid = static_cast<QGridLayout*>(table->layout());
    const bool isHeader = r < 0;
    const QStringList& row = isHeader ? block.header : block.rows.at(r);
    QFont font = table->font();
    if (isHeader)
        font.setWeight(QFont::DemiBold);
    const int gridRow = int(2 * r + 2);
    if (!isHeader) {
        QWidget* line = thinLine(table, 0.18);
        grid->addWidget(line, gridRow - 1, 0, 1, int(std::max<qsizetype>(columns, 1)));
        line->show(); // a row added to a shown table counts in its height at once
    }
    for (qsizetype c = 0; c < columns; ++c) {
        QLabel* label = inlineLabel(c < row.size() ? row.at(c) : QString(), table);
        label->setFont(font);
        label->setContentsMargins(0, isHeader ? 9 : 8, 0, isHeader ? 9 : 8);
        const MarkdownBlock::Align align = block.alignment(c);
        label->setAlignment(Qt::AlignTop | (align == MarkdownBlock::Align::trailing ? Qt::AlignRight
                                            : align == MarkdownBlock::Align::center ? Qt::AlignHCenter
                                                                                    : Qt::AlignLeft));
        grid->addWidget(label, gridRow, int(c));
        label->show();
    }
}

bool MarkdownText::growTable(qsizetype index, const MarkdownBlock& before, const MarkdownBlock& now)
{
    if (before.kind != MarkdownBlock::Kind::table || now.kind != MarkdownBlock::Kind::table ||
        before.header != now.header || !before.sameAlignments(now) || columnCount(before) != columnCount(now))
        return false;
    QWidget* table = m_layout->itemAt(int(index))->widget();
    auto* grid = static_cast<QGridLayout*>(table->layout());
    qsizetype same = 0;
    while (same < before.rows.size() && same < now.rows.size() && before.rows.at(same) == now.rows.at(same))
        ++same;
    for (qsizetype r = same; r < before.rows.size(); ++r) {
        for (int gridRow : {int(2 * r + 1), int(2 * r + 2)}) {
            for (int c = 0; c < grid->columnCount(); ++c) {
                if (QLayoutItem* item = grid->itemAtPosition(gridRow, c))
                    delete item->widget();
            }
        }
    }
    const qsizetype columns = columnCount(now);
    for (qsizetype r = same; r < now.rows.size(); ++r)
        addTableRow(table, now, r, columns);
    return true;
}
