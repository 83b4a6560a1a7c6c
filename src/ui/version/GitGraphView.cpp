#include "GitGraphView.h"

#include "ui/version/GitGraphDelegate.h"
#include "ui/version/GitGraphModel.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

GitGraphView::GitGraphView(QWidget* parent)
    : QTableView(parent), m_model(new GitGraphModel(this)), m_delegate(new GitGraphDelegate(*m_model, this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // Every row is 24 high: the view never asks the delegate to measure.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->setMinimumSectionSize(24);
    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(0);
    header->setFixedHeight(22);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setAccessibleName(u"커밋 표 머리"_s);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (!m_applyingColumns && column != GitGraphModel::descriptionColumn)
            emit columnResized(column, size);
    });
}

void GitGraphView::setColumns(const GitLogColumns& columns)
{
    m_columns = columns;
    m_applyingColumns = true;
    QHeaderView* header = horizontalHeader();
    header->resizeSection(GitGraphModel::graphColumn, int(columns.graph));
    header->resizeSection(GitGraphModel::descriptionColumn, int(columns.description));
    header->resizeSection(GitGraphModel::commitColumn, int(columns.commit));
    setColumnHidden(GitGraphModel::authorColumn, !columns.author);
    setColumnHidden(GitGraphModel::dateColumn, !columns.date);
    if (columns.author)
        header->resizeSection(GitGraphModel::authorColumn, int(*columns.author));
    if (columns.date)
        header->resizeSection(GitGraphModel::dateColumn, int(*columns.date));
    header->setSectionResizeMode(GitGraphModel::descriptionColumn, QHeaderView::Fixed);
    m_applyingColumns = false;
}

void GitGraphView::setSelectedKey(const std::optional<QString>& key)
{
    m_selectedKey = key;
    m_delegate->setSelectedKey(key);
    viewport()->update();
}

void GitGraphView::copyToken(const QString& value)
{
    QApplication::clipboard()->setText(value);
    m_copiedValue = value;
    m_delegate->setCopiedValue(m_copiedValue);
    viewport()->update();
    QTimer::singleShot(1400, this, [this, value] {
        if (m_copiedValue != value)
            return;
        m_copiedValue.reset();
        m_delegate->setCopiedValue(m_copiedValue);
        viewport()->update();
    });
}

std::optional<QString> GitGraphView::tokenAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || index.data(GitGraphModel::isWorkingTreeRole).toBool())
        return std::nullopt;
    const QRect cell = visualRect(index);
    if (index.column() == GitGraphModel::commitColumn) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(10);
        const int width = QFontMetrics(font).horizontalAdvance(index.data().toString());
        if (viewportPos.x() <= cell.left() + 6 + width)
            return index.data(Qt::EditRole).toString();
        return std::nullopt;
    }
    if (index.column() == GitGraphModel::descriptionColumn)
        for (const auto& [rect, name] : m_delegate->refTokenRects(cell, index, font()))
            if (rect.contains(viewportPos))
                return name;
    return std::nullopt;
}

void GitGraphView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (const auto token = tokenAt(pos)) {
        copyToken(*token);
        return;
    }
    const auto row = GitGraphLayout::rowIndex(pos.y() + verticalOffset(), m_model->rowCount());
    if (!row)
        return;
    const QString key = m_model->renderedRows()[*row].key();
    setSelectedKey(key);
    emit rowClicked(key);
}

void GitGraphView::mouseMoveEvent(QMouseEvent* event)
{
    const auto token = tokenAt(event->position().toPoint());
    viewport()->setCursor(token ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (token) {
        const QString tip =
            m_copiedValue == *token ? u"복사되었습니다"_s : u"클릭하면 “"_s + *token + u"”를 복사합니다"_s;
        QToolTip::showText(event->globalPosition().toPoint(), tip, viewport());
    }
    QTableView::mouseMoveEvent(event);
}

QString GitGraphView::pullPrompt(double offset)
{
    return offset >= 50 ? u"놓으면 새로고침"_s : u"당겨서 새로고침"_s;
}

void GitGraphView::wheelEvent(QWheelEvent* event)
{
    // Qt has no elastic overscroll: a touchpad scroll up while already at the top counts as the pull.
    const bool atTop = verticalScrollBar()->value() <= verticalScrollBar()->minimum();
    if (event->phase() == Qt::ScrollEnd) {
        const double offset = m_pullOffset;
        m_pullOffset = 0;
        viewport()->update();
        if (offset > 0)
            emit pullReleased(offset);
    } else if (event->phase() == Qt::ScrollUpdate && atTop &&
               (m_pullOffset > 0 || event->pixelDelta().y() > 0)) {
        m_pullOffset = std::max(0.0, m_pullOffset + event->pixelDelta().y());
        viewport()->update();
        event->accept();
        return;
    }
    QTableView::wheelEvent(event);
}

void GitGraphView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (m_pullOffset > 4) {
        QPainter prompt(viewport());
        prompt.setOpacity(std::min(m_pullOffset / 50, 1.0));
        prompt.fillRect(QRect(0, 0, viewport()->width(), int(m_pullOffset)),
                        palette().color(QPalette::Window));
        prompt.setPen(palette().color(QPalette::PlaceholderText));
        prompt.drawText(QRect(0, 0, viewport()->width(), int(m_pullOffset)), Qt::AlignCenter,
                        pullPrompt(m_pullOffset));
    }
    if (!m_copiedValue)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPointSizeF(10);
    painter.setFont(font);
    const QString text = u"복사되었습니다"_s;
    const QFontMetricsF metrics(font);
    const int first = std::max(0, rowAt(0));
    const int last = rowAt(viewport()->height()) < 0 ? m_model->rowCount() - 1 : rowAt(viewport()->height());
    for (int row = first; row <= last && row < m_model->rowCount(); ++row) {
        const auto& rendered = m_model->renderedRows()[row];
        if (!rendered.commit)
            continue;
        const auto& commit = rendered.commit->commit;
        if (commit.hash != *m_copiedValue && !commit.refs.contains(*m_copiedValue))
            continue;
        const QRectF bubble(6, rowViewportPosition(row) - 14, metrics.horizontalAdvance(text) + 14,
                            metrics.height() + 6);
        QPainterPath shape;
        shape.addRoundedRect(bubble, 5, 5);
        painter.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 77));
        painter.fillPath(shape, QColor::fromRgbF(0.18f, 0.19f, 0.21f));
        painter.setPen(Qt::white);
        painter.drawText(bubble, Qt::AlignCenter, text);
    }
}
