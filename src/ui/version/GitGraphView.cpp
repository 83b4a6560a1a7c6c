/*
 * Shows the commit rows and turns mouse and keyboard input into one selection, kept as a key
 * instead of in Qt's selection model. Clicks, cursor keys and activation through ItemRows meet in
 * choose, which stores the key, hands it to the delegate, moves the current index and then emits
 * rowClicked. m_followingSelection marks index moves made by the code, so that currentChanged does
 * not take them for the user's. Hover and copy state take a second path: tokenAt finds the token
 * under a point, and changes go to the delegate before a repaint.
 */
#include "GitGraphView.h"

#include "ui/kit/AlertText.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/ItemRows.h"
#include "ui/version/GitGraphDelegate.h"
#include "ui/version/GitGraphModel.h"

#include <core/text/KoreanParticle.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

using namespace Qt::StringLiterals;

// The delegate is built from *m_model, so m_model has to stay declared before m_delegate: members
// are initialised in declaration order.
GitGraphView::GitGraphView(QWidget* parent)
    : QTableView(parent), m_model(new GitGraphModel(this)), m_delegate(new GitGraphDelegate(*m_model, this))
{
    setModel(m_model);
    setAccessibleName(u"커밋 기록"_s);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    // The rows take the focus themselves, not the scroll view around them.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // Every row is 24 high: the view never asks the delegate to measure.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->setMinimumSectionSize(24);
    // The panel draws the header with its own drag handles; sections are sized only by setColumns.
    QHeaderView* header = horizontalHeader();
    // GitLogColumns::compute can leave the description at 0, so the header must accept sections
    // that narrow.
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->hide();
    // Tab leaves the rows instead of walking their cells.
    setTabKeyNavigation(false);
    ItemRows::install(this, {.open = [this](const QModelIndex& index) { choose(index.row()); },
                             .isSelected =
                                 [this](const QModelIndex& index) {
                                     return m_selectedKey &&
                                            index.data(GitGraphModel::keyRole) == *m_selectedKey;
                                 }});
}

void GitGraphView::setColumns(const GitLogColumns& columns)
{
    m_columns = columns;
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
}

// The key is kept even when no row carries it; the current index then stays where it was. No
// rowClicked is emitted, so a host can set the selection without hearing it back.
void GitGraphView::setSelectedKey(const std::optional<QString>& key)
{
    m_selectedKey = key;
    m_delegate->setSelectedKey(key);
    // The delegate draws the selection (the view's own would paint the rows over); the keyboard goes on
    // from the selected row.
    if (const std::optional<int> row = key ? m_model->rowOfKey(*key) : std::nullopt) {
        // Moving the index calls currentChanged at once; without the flag that could run choose
        // and report the row as the user's pick.
        const QScopedValueRollback following(m_followingSelection, true);
        selectionModel()->setCurrentIndex(m_model->index(*row, GitGraphModel::descriptionColumn),
                                          QItemSelectionModel::NoUpdate);
    }
    viewport()->update();
}

void GitGraphView::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString key = m_model->renderedRows()[row].key();
    setSelectedKey(key);
    // The selection is already in place, so a slot that reads selectedKey() gets the new key.
    emit rowClicked(key);
}

// Only works out the target; the base view makes it current and currentChanged then selects it.
// With no current row, current is -1: Down gives 0, Up is sent to 0, and Left or Right reach 0
// through the clamp.
QModelIndex GitGraphView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return {};
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    int row = current;
    // The rows are as tall as all of them; a page is what the scroll view around them shows.
    const int page = std::max(1, visibleRegion().boundingRect().height() / 24 - 1);
    // With 240 points visible, page is 240 / 24 - 1 = 9, so one row of the old page stays in
    // sight. From row 5, Page Up gives -4, which the clamp turns into 0.
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = current < 0 ? 0 : current - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = current + 1;
        break;
    case MovePageUp:
        row = current - page;
        break;
    case MovePageDown:
        row = current + page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    // A row at a time, read by its description.
    return m_model->index(std::clamp(row, 0, rows - 1), GitGraphModel::descriptionColumn);
}

// QTableView would tell assistive technology of the new cell by its own count of children (headers first),
// which is not how the rows are read here; ItemRows tells it. The keyboard's current row is the selected one.
// Nothing is selected in the selection model, so there is no selection change to tell.
void GitGraphView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
    // This path is for the keyboard; mousePressEvent calls choose itself, hence the test for a
    // held button. choose may move the index again, to the description column, but with the flag
    // set, so the recursion stops there.
    if (!m_followingSelection && current.isValid() && hasFocus() &&
        QGuiApplication::mouseButtons() == Qt::NoButton)
        choose(current.row());
}

// Arriving by Tab puts the keyboard on the first row when none is selected, as Qt's views do, without
// selecting it: Return or an arrow does that.
void GitGraphView::focusInEvent(QFocusEvent* event)
{
    const QScopedValueRollback following(m_followingSelection, true);
    QTableView::focusInEvent(event);
}

void GitGraphView::copyToken(const QString& value)
{
    QApplication::clipboard()->setText(value);
    m_copiedValue = value;
    m_delegate->setCopiedValue(m_copiedValue);
    viewport()->update();
    // Each copy starts its own timer, and one whose value has been replaced does nothing: copy A
    // at 0 ms and B at 1000 ms, and A's timer at 1400 ms leaves B marked until 2400 ms. With this
    // as context, the timer dies with the view.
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
        // The hit area runs from the cell's left edge to the end of the text, which is taken to
        // start 6 in: a cell at 300 with text 50 wide accepts x up to 356. The width is that of
        // the display text, but the value returned comes from Qt::EditRole.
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
    // Tokens are tested before rows, so a click on one copies it and leaves the selection alone.
    if (const auto token = tokenAt(pos)) {
        copyToken(*token);
        return;
    }
    const auto row = GitGraphLayout::rowIndex(pos.y() + verticalOffset(), m_model->rowCount());
    if (!row)
        return;
    choose(*row);
}

QString GitGraphView::tokenToolTip(const QString& value, bool copied)
{
    return copied ? u"복사되었습니다"_s
                  : AlertText::plainToolTip(
                        u"클릭하면 "_s +
                        KoreanParticle::join(u"“"_s + value + u"”"_s, KoreanParticle::Particle::reul) +
                        u" 복사합니다"_s);
}

void GitGraphView::setHoveredToken(const std::optional<QString>& token)
{
    if (token == m_hoveredToken)
        return;
    m_hoveredToken = token;
    m_delegate->setHoveredToken(token);
    viewport()->setCursor(token ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

void GitGraphView::mouseMoveEvent(QMouseEvent* event)
{
    setHoveredToken(tokenAt(event->position().toPoint()));
    QTableView::mouseMoveEvent(event);
}

bool GitGraphView::viewportEvent(QEvent* event)
{
    // No move event follows once the pointer has left, so the hover has to be cleared here.
    if (event->type() == QEvent::Leave)
        setHoveredToken(std::nullopt);
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const auto token = tokenAt(help->pos())) {
            QToolTip::showText(help->globalPos(), tokenToolTip(*token, m_copiedValue == *token), viewport());
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

int GitGraphView::contentHeight() const
{
    // Ten rows give 10 * 24 + 12 = 252; no rows still give 12.
    return m_model->rowCount() * 24 + 12;
}

void GitGraphView::wheelEvent(QWheelEvent* event)
{
    // The host scrolls the rows.
    event->ignore();
}

void GitGraphView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // The ring goes over the finished rows. Its painter ends with this block, because Qt allows
    // one active painter per device and another opens below.
    if (hasFocus() && currentIndex().isValid() && FocusRing::keyboardInUse(this)) {
        QPainter ring(viewport());
        FocusRing::paint(ring, QRectF(0, rowViewportPosition(currentIndex().row()), viewport()->width(), 24),
                         palette(), 5);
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
    // rowAt gives -1 where there is no row: at the top that becomes row 0, and at the bottom it
    // means the rows end early, so the last row is taken. With no rows, last is -1 and the loop
    // does not run.
    const int first = std::max(0, rowAt(0));
    const int last = rowAt(viewport()->height()) < 0 ? m_model->rowCount() - 1 : rowAt(viewport()->height());
    for (int row = first; row <= last && row < m_model->rowCount(); ++row) {
        const auto& rendered = m_model->renderedRows()[row];
        if (!rendered.commit)
            continue;
        const auto& commit = rendered.commit->commit;
        if (commit.hash != *m_copiedValue && !commit.refs.contains(*m_copiedValue))
            continue;
        // The bubble starts 14 above its row and so covers part of the row before: unscrolled, row
        // 3 begins at 72 and its bubble at 58.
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
