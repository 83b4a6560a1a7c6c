#include "MarkdownText.h"

#include <markdown/MarkdownAttributed.h>
#include <markdown/MarkdownBlockCache.h>
#include <markdown/MarkdownParser.h>
#include <markdown/MarkdownStyle.h>

#include <QElapsedTimer>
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
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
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
// rich text out anew for each question. A label whose text fits on one line at a width is as high, and its
// first line as tall, at every width that holds it, so a table column that widens by a point as rows come
// in lays none of its cells out again. Its text is set once, when the label is made.
class InlineLabel : public QLabel {
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override
    {
        const QMargins margins = contentsMargins();
        const bool fits = width - margins.left() - margins.right() >= unwrapped().width;
        if (fits && m_lineHeight >= 0)
            return m_lineHeight + margins.top() + margins.bottom();
        if (const auto hit = m_heights.constFind(width); hit != m_heights.constEnd())
            return *hit;
        const int height = QLabel::heightForWidth(width);
        if (fits)
            m_lineHeight = height - margins.top() - margins.bottom();
        else
            m_heights.insert(width, height);
        return height;
    }

    // The ascent of the first line at `width`: how far below the top its baseline stands. A fallback font
    // (Hangul, emoji) raises it above the table font's own.
    qreal firstLineAscent(int width) const
    {
        if (width >= unwrapped().width)
            return unwrapped().ascent;
        if (const auto hit = m_ascents.constFind(width); hit != m_ascents.constEnd())
            return *hit;
        const qreal ascent = laidOut(width).ascent;
        m_ascents.insert(width, ascent);
        return ascent;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            m_ascents.clear();
            m_unwrapped.reset();
            m_lineHeight = -1;
        }
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::ContentsRectChange)
            m_heights.clear();
        QLabel::changeEvent(event);
    }

private:
    struct Layout {
        int width = 0;    // the widest line
        qreal ascent = 0; // of the first line
    };
    // The text laid out at `width`, or unwrapped at -1.
    Layout laidOut(int width) const
    {
        QTextDocument doc;
        doc.setDefaultFont(font());
        doc.setDocumentMargin(0);
        doc.setHtml(text());
        doc.setTextWidth(width);
        (void)doc.size(); // lays the text out
        const QTextLayout* layout = doc.firstBlock().layout();
        return {int(std::ceil(doc.idealWidth())),
                layout && layout->lineCount() > 0 ? layout->lineAt(0).ascent() : 0};
    }
    const Layout& unwrapped() const
    {
        if (!m_unwrapped)
            m_unwrapped = laidOut(-1);
        return *m_unwrapped;
    }

    mutable QHash<int, int> m_heights;
    mutable QHash<int, qreal> m_ascents;
    mutable std::optional<Layout> m_unwrapped;
    mutable int m_lineHeight = -1; // of the text's lines, unwrapped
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
        // Grid row 0 is the header; rows 2, 4, … hold the cells, the odd ones the dividers. The items are
        // walked once: finding each cell by its position walks them all again, which a long table cannot pay.
        QList<QList<std::pair<InlineLabel*, qreal>>> rows((grid->rowCount() + 1) / 2);
        for (int i = 0; i < grid->count(); ++i) {
            int gridRow = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(i, &gridRow, &column, &rowSpan, &columnSpan);
            auto* label = gridRow % 2 == 0 ? dynamic_cast<InlineLabel*>(grid->itemAt(i)->widget()) : nullptr;
            if (label)
                rows[gridRow / 2].append({label, label->firstLineAscent(label->contentsRect().width())});
        }
        for (qsizetype r = 0; r < rows.size(); ++r)
            alignRow(rows.at(r), r == 0);
    }

public:
    // Sets the top margins of one row's cells, each given with its first line's ascent, so that their first
    // lines stand on one baseline.
    static void alignRow(const QList<std::pair<InlineLabel*, qreal>>& cells, bool isHeader)
    {
        qreal highest = 0;
        for (const auto& cell : cells)
            highest = std::max(highest, cell.second);
        const int inset = isHeader ? 9 : 8;
        for (const auto& [label, ascent] : cells) {
            const int top = inset + int(std::lround(highest - ascent));
            if (label->contentsMargins().top() != top)
                label->setContentsMargins(0, top, 0, inset);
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

MarkdownText::MarkdownText(QWidget* parent)
    : QWidget(parent), m_slices(new QTimer(this)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_slices->setSingleShot(true);
    m_slices->setInterval(0);
    connect(m_slices, &QTimer::timeout, this, [this] { buildSlice(1); });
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
    m_built.clear();
    showBlocks(MarkdownBlockCache::blocks(m_text));
}

namespace {

// A slice builds for this long before the event loop runs again.
constexpr qint64 sliceMs = 25;
// The first slice builds at least this many rows, items or blocks: more than a screen holds.
constexpr qsizetype screenful = 60;
// A long table or list is built this many rows or items at a time.
constexpr qsizetype rowsPerStep = 8;

qsizetype lineCount(const MarkdownBlock& block)
{
    return block.kind == MarkdownBlock::Kind::table  ? block.rows.size()
           : block.kind == MarkdownBlock::Kind::list ? block.items.size()
                                                     : 1;
}

qsizetype columnCount(const MarkdownBlock& table)
{
    qsizetype columns = table.header.size();
    for (const QStringList& row : table.rows)
        columns = std::max(columns, row.size());
    return columns;
}

} // namespace

bool MarkdownText::isWhole(qsizetype index) const
{
    return m_built.at(index) == lineCount(m_blocks.at(index));
}

// The views of blocks that did not change are kept and a table that only gained or finished rows keeps the
// rows it had, so a streamed reply builds views only for what it added.
void MarkdownText::showBlocks(const QList<MarkdownBlock>& blocks)
{
    qsizetype keep = 0;
    while (keep < m_blocks.size() && keep < blocks.size() && isWhole(keep) &&
           m_blocks.at(keep) == blocks.at(keep))
        ++keep;
    if (keep < m_blocks.size() && keep < blocks.size() && growTable(keep, blocks.at(keep)))
        ++keep;
    // The blocks after a change that are as they were keep their views too: a file read again after one
    // cell of its table changed makes that table again, not the long text below it.
    qsizetype tail = 0;
    while (tail < m_blocks.size() - keep && tail < blocks.size() - keep &&
           isWhole(m_blocks.size() - 1 - tail) &&
           m_blocks.at(m_blocks.size() - 1 - tail) == blocks.at(blocks.size() - 1 - tail))
        ++tail;
    while (m_layout->count() > keep + tail) {
        QLayoutItem* item = m_layout->takeAt(int(keep));
        delete item->widget();
        delete item;
    }
    // Each block still to be built has a hidden stand-in in its place until its view comes.
    for (qsizetype i = keep; i < blocks.size() - tail; ++i) {
        auto* standIn = new QWidget(this);
        standIn->hide();
        m_layout->insertWidget(int(i), standIn);
    }
    // The first kept view after the change may stand elsewhere now: a heading has room above it unless it
    // opens the text, the one it had when it was built or not.
    if (const qsizetype first = blocks.size() - tail;
        tail > 0 && blocks.at(first).kind == MarkdownBlock::Kind::heading)
        m_layout->itemAt(int(first))->widget()->setContentsMargins(0, first > 0 ? 12 : 0, 0, 0);
    m_built = m_built.first(keep) + QList<qsizetype>(blocks.size() - tail - keep, -1) + m_built.last(tail);
    m_blocks = blocks;
    m_next = 0;
    m_listLabels.clear();
    m_slices->stop();
    buildSlice(screenful);
}

void MarkdownText::buildSlice(qsizetype lines)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype built = 0;
    while (m_next < m_blocks.size()) {
        if (isWhole(m_next)) {
            ++m_next;
            m_listLabels.clear();
            continue;
        }
        built += buildStep(m_next);
        if (m_inSlices && built >= lines && clock.elapsed() >= sliceMs)
            break;
    }
    // The rows built are laid out before the window is painted, not drawn first on top of each other.
    if (m_grown)
        std::exchange(m_grown, nullptr)->activate();
    if (isBuilding())
        m_slices->start();
    updateGeometry();
}

qsizetype MarkdownText::buildStep(qsizetype index)
{
    const MarkdownBlock& block = m_blocks.at(index);
    const qsizetype built = m_built.at(index);
    QLayoutItem* item = m_layout->itemAt(int(index));
    if (built < 0) {
        QWidget* view = block.kind == MarkdownBlock::Kind::table  ? tableView(block, this, 0)
                        : block.kind == MarkdownBlock::Kind::list ? listView({}, this)
                                                                  : blockView(block, this);
        if (index > 0 && block.kind == MarkdownBlock::Kind::heading)
            view->setContentsMargins(0, 12, 0, 0);
        QWidget* standIn = item->widget();
        delete m_layout->takeAt(int(index));
        delete standIn;
        m_layout->insertWidget(int(index), view);
        // Shown now, not on the layout's next pass, so a height asked for right away counts the block.
        view->show();
        const bool inRows =
            block.kind == MarkdownBlock::Kind::table || block.kind == MarkdownBlock::Kind::list;
        m_built[index] = inRows ? 0 : 1;
        return inRows ? 0 : 1;
    }
    const qsizetype to = std::min(built + rowsPerStep, lineCount(block));
    // Each row shown in a shown table would lay the whole table out at once; it is laid out once, after.
    QLayout* rows = item->widget()->layout();
    rows->setEnabled(false);
    if (block.kind == MarkdownBlock::Kind::table) {
        const qsizetype columns = columnCount(block);
        for (qsizetype r = built; r < to; ++r)
            addTableRow(item->widget(), block, r, columns);
    } else {
        if (m_listLabels.isEmpty())
            m_listLabels = MarkdownAttributed::orderedLabels(block.items);
        addListItems(item->widget(), block.items, m_listLabels, built, to);
    }
    rows->setEnabled(true);
    rows->invalidate();
    m_grown = rows;
    m_built[index] = to;
    return to - built;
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
        return tableView(block, parent, block.rows.size());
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
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    addListItems(box, items, MarkdownAttributed::orderedLabels(items), 0, items.size());
    return box;
}

void MarkdownText::addListItems(QWidget* list, const QList<MarkdownListItem>& items,
                                const QStringList& labels, qsizetype from, qsizetype to)
{
    const QFont font = MarkdownStyle::font(FontRole::blockBody);
    for (qsizetype i = from; i < to; ++i) {
        auto* row = new QWidget(list);
        row->setFont(font);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(items.at(i).depth * 24 + 22, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(markerView(items.at(i), labels.at(i), row), 0, Qt::AlignTop);
        QLabel* text = inlineLabel(items.at(i).text, row, 5);
        text->setFont(font);
        rowLayout->addWidget(text, 1);
        list->layout()->addWidget(row);
        row->show(); // an item added to a shown list counts in its height at once
    }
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

// Deletes the views of table rows `from` to `to`, their dividers with them, walking the grid once.
void dropRows(QGridLayout* grid, qsizetype from, qsizetype to)
{
    QList<QWidget*> doomed;
    for (int i = 0; i < grid->count(); ++i) {
        int gridRow = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &gridRow, &column, &rowSpan, &columnSpan);
        if (gridRow > 2 * from && gridRow <= 2 * to)
            doomed.append(grid->itemAt(i)->widget());
    }
    qDeleteAll(doomed);
}

} // namespace

QWidget* MarkdownText::tableView(const MarkdownBlock& block, QWidget* parent, qsizetype rows)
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
    for (qsizetype r = 0; r < rows; ++r)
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
    QList<std::pair<InlineLabel*, qreal>> cells;
    for (qsizetype c = 0; c < columns; ++c) {
        auto* label = static_cast<InlineLabel*>(inlineLabel(c < row.size() ? row.at(c) : QString(), table));
        label->setFont(font);
        // Aligned as cells on one line are; the table aligns those that wrap once it is laid out.
        cells.append({label, label->firstLineAscent(QWIDGETSIZE_MAX)});
        const MarkdownBlock::Align align = block.alignment(c);
        label->setAlignment(Qt::AlignTop | (align == MarkdownBlock::Align::trailing ? Qt::AlignRight
                                            : align == MarkdownBlock::Align::center ? Qt::AlignHCenter
                                                                                    : Qt::AlignLeft));
        grid->addWidget(label, gridRow, int(c));
    }
    TableFrame::alignRow(cells, isHeader);
    for (const auto& cell : cells)
        cell.first->show();
}

bool MarkdownText::growTable(qsizetype index, const MarkdownBlock& now)
{
    const MarkdownBlock& before = m_blocks.at(index);
    const qsizetype built = m_built.at(index);
    if (built < 0 || before.kind != MarkdownBlock::Kind::table || now.kind != MarkdownBlock::Kind::table ||
        before.header != now.header || !before.sameAlignments(now) || columnCount(before) != columnCount(now))
        return false;
    QWidget* table = m_layout->itemAt(int(index))->widget();
    auto* grid = static_cast<QGridLayout*>(table->layout());
    qsizetype same = 0;
    while (same < built && same < now.rows.size() && before.rows.at(same) == now.rows.at(same))
        ++same;
    // As many rows as before, all built: only the rows that changed are made again, in their places.
    if (built == before.rows.size() && built == now.rows.size()) {
        qsizetype end = built;
        while (end > same && before.rows.at(end - 1) == now.rows.at(end - 1))
            --end;
        dropRows(grid, same, end);
        const qsizetype columns = columnCount(now);
        for (qsizetype r = same; r < end; ++r)
            addTableRow(table, now, r, columns);
        return true;
    }
    // Otherwise the rows from the first change on are left to the build.
    dropRows(grid, same, built);
    m_built[index] = same;
    return true;
}
