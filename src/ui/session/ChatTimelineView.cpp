#include "ChatTimelineView.h"

#include "ChatBubbleDelegate.h"

#include "ToolActivityRow.h"

#include <agent/session/ConversationModel.h>
#include <ui/kit/FocusRing.h>
#include <ui/kit/ItemRows.h>
#include <ui/kit/RowButton.h>
#include <ui/kit/ViewPicture.h>

#include <QAbstractButton>
#include <QFocusEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype poolLimit = 24;
// Settling rows in view measures at least one more row per pass; a screen holds far fewer rows than this.
constexpr int maxSettlePasses = 200;
constexpr int scrollStep = 24;

// A first guess per kind of row, before any row of that kind was measured.
int firstGuess(ChatBubble::Piece piece)
{
    switch (piece) {
    case ChatBubble::Piece::user:
        return 56;
    case ChatBubble::Piece::activity:
        return 32;
    case ChatBubble::Piece::tools:
        return 44;
    case ChatBubble::Piece::spinner:
        return 40;
    case ChatBubble::Piece::streamingText:
    case ChatBubble::Piece::errorText:
        return 80;
    case ChatBubble::Piece::reply:
        return 160;
    }
    return 60;
}

// The style fills the bar's whole height with gradients, which the raster engine splits into slices for
// worker threads: slower than the rows it scrolls. A bar that has not changed since it was last drawn (any
// repaint but a scroll, a tab coming back) is drawn from the picture it made then.
class TimelineScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Hovered and pressed parts are drawn live, the way the style tracks them.
        if (underMouse() || isSliderDown()) {
            QScrollBar::paintEvent(event);
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SC_None;
        const Look look{int(option.state),
                        option.minimum,
                        option.maximum,
                        option.sliderPosition,
                        option.pageStep,
                        option.singleStep,
                        option.orientation,
                        option.upsideDown,
                        option.direction,
                        palette().cacheKey(),
                        style()};
        QPainter(this).drawPixmap(0, 0, m_picture.of(*this, look, [&](QPainter& painter) {
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        }));
    }

private:
    struct Look {
        int state = 0;
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        int pageStep = 0;
        int singleStep = 0;
        Qt::Orientation orientation = Qt::Vertical;
        bool upsideDown = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        bool operator==(const Look&) const = default;
    };
    ViewPicture<Look> m_picture;
};

} // namespace

ChatTimelineView::ChatTimelineView(QWidget* parent)
    : QListView(parent), m_delegate(new ChatBubbleDelegate(this)), m_measureHost(std::make_unique<QWidget>())
{
    setItemDelegate(m_delegate);
    // One stop on the keyboard's road, read by its rows.
    setAccessibleName(u"대화"_s);
    m_delegate->setMeasure([this](const QModelIndex& index, int width) { return measure(index, width); });
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that came and went would change the width and so every row's height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBar(new TimelineScrollBar(Qt::Vertical, this));
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    m_measureHost->setAttribute(Qt::WA_DontShowOnScreen);
    m_measureHost->resize(1, 1);
    m_measureHost->show();
}

ChatTimelineView::~ChatTimelineView() = default;

void ChatTimelineView::setConversation(ConversationModel* conversation)
{
    for (ChatBubble* bubble : std::as_const(m_live))
        releaseBubble(bubble);
    m_live.clear();
    m_toolStates.clear();
    m_changed.clear();
    m_target.reset();
    m_delegate->setWidth(0);
    disconnect(m_destroyWatch);
    m_conversation = conversation;
    if (conversation) {
        m_destroyWatch =
            connect(conversation, &QObject::destroyed, this, &ChatTimelineView::conversationDestroyed);
        // A screen reader reads the rows, not the bubbles drawn over them.
        conversation->setSpokenText(&ChatBubble::spokenLabel);
    }
    setModel(conversation);
    if (conversation) {
        // The rows are read by their spoken text; a press on a row of tool calls opens or closes it, as a
        // click on its summary does. The bubbles over the rows are the timeline's own drawing.
        ItemRows::install(this,
                          {.open = [this](const QModelIndex& index) { toggleToolRow(index); },
                           .opens =
                               [this](const QModelIndex& index) {
                                   return m_conversation && index.row() < m_conversation->size() &&
                                          m_conversation->at(index.row()).role == ChatMessage::Role::tools &&
                                          !m_conversation->at(index.row()).tools.isEmpty();
                               },
                           .rowWidgets = false,
                           // The buttons a bubble shows (a tool group's summary and calls) are read
                           // inside its row, so the focus they take is heard there.
                           .controls = [this](const QModelIndex& index) { return rowControls(index); },
                           .rowOfControl = [this](const QWidget* control) { return rowOfControl(control); }});
    }
    m_delegate->setWidth(viewport()->width());
    rebuildRows();
}

void ChatTimelineView::toggleToolRow(const QModelIndex& index)
{
    if (!m_conversation || !index.isValid() || index.row() >= m_conversation->size())
        return;
    const QUuid id = m_conversation->at(index.row()).id;
    // Brought into view first: the row's own summary is pressed, as a click on it would be.
    scrollTo(index, EnsureVisible);
    if (ChatBubble* bubble = m_live.value(id);
        bubble && bubble->toolRow() && bubble->toolRow()->summaryButton())
        bubble->toolRow()->summaryButton()->click();
}

QList<QWidget*> ChatTimelineView::rowControls(const QModelIndex& index) const
{
    QList<QWidget*> controls;
    if (!m_conversation || index.row() >= m_conversation->size())
        return controls;
    if (ChatBubble* bubble = m_live.value(m_conversation->at(index.row()).id))
        for (QAbstractButton* button : bubble->findChildren<QAbstractButton*>())
            if ((button->focusPolicy() & Qt::TabFocus) && button->isVisibleTo(bubble))
                controls.append(button);
    return controls;
}

QModelIndex ChatTimelineView::rowOfControl(const QWidget* control) const
{
    if (!m_conversation)
        return {};
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        if (it.value()->isAncestorOf(control))
            if (const auto row = m_conversation->rowOf(it.key()))
                return m_conversation->index(int(*row));
    return {};
}

void ChatTimelineView::orderTabStops()
{
    // Bubbles come from a pool in any order and their buttons are made as rows open: the Tab order is put
    // back to the order of the rows on screen, right after the timeline (whose rows are read by name).
    // Text inside a bubble is selected with the mouse, never a Tab stop of its own.
    QList<QPointer<QWidget>> stops;
    if (m_conversation) {
        QList<std::pair<int, ChatBubble*>> shown;
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
            if (const auto row = m_conversation->rowOf(it.key()))
                shown.append({int(*row), it.value()});
        std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [row, bubble] : shown) {
            for (QWidget* child : bubble->findChildren<QWidget*>()) {
                if (!(child->focusPolicy() & Qt::TabFocus))
                    continue;
                if (!qobject_cast<QAbstractButton*>(child)) {
                    child->setFocusPolicy(Qt::ClickFocus);
                    continue;
                }
                stops.append(child);
            }
        }
    }
    if (stops == m_tabStops)
        return;
    m_tabStops = stops;
    QWidget* after = this;
    for (const QPointer<QWidget>& stop : std::as_const(stops)) {
        QWidget::setTabOrder(after, stop);
        after = stop;
    }
}

void ChatTimelineView::focusInEvent(QFocusEvent* event)
{
    // Reached by the keyboard with no current row: the first row that begins in view is current, not the
    // conversation's first (which would scroll the whole timeline back).
    if (m_conversation && !currentIndex().isValid() && event->reason() != Qt::MouseFocusReason &&
        m_rows.size() > 0) {
        const int value = verticalScrollBar()->value();
        int row = m_rows.rowAt(value);
        if (row < m_rows.size() - 1 && m_rows.top(row) < value)
            ++row;
        if (row < m_conversation->size())
            selectionModel()->setCurrentIndex(m_conversation->index(row), QItemSelectionModel::NoUpdate);
    }
    QListView::focusInEvent(event);
    viewport()->update();
}

ConversationModel* ChatTimelineView::conversation() const
{
    return m_conversation.data();
}

void ChatTimelineView::conversationDestroyed()
{
    // The rows are already gone when this is heard. The list view lets go of the model first, so nothing
    // that follows (a hidden bubble handing the focus to the list, a repaint, the screen reader asking for
    // the list's cells) can reach into them.
    m_conversation = nullptr;
    disconnect(m_destroyWatch);
    setModel(nullptr);
    m_delegate->forgetAll();
    for (ChatBubble* bubble : std::as_const(m_live))
        releaseBubble(bubble);
    m_live.clear();
    m_toolStates.clear();
    m_changed.clear();
    rebuildRows();
}

void ChatTimelineView::setOnLink(LinkHandler onLink)
{
    m_onLink = std::move(onLink);
    for (ChatBubble* bubble : std::as_const(m_live))
        bubble->setOnLink(m_onLink ? [this](const QUrl& url) { m_onLink(url); } : ChatBubble::LinkHandler());
}

ChatBubble* ChatTimelineView::bubbleAt(int row) const
{
    if (!m_conversation || row < 0 || row >= m_conversation->size())
        return nullptr;
    return m_live.value(m_conversation->at(row).id);
}

ChatBubble* ChatTimelineView::measurer(ChatBubble::Piece piece)
{
    ChatBubble*& bubble = m_measurers[int(piece)];
    if (!bubble) {
        bubble = new ChatBubble(m_measureHost.get());
        bubble->setDisposesAtOnce(true);
        bubble->show();
    }
    return bubble;
}

int ChatTimelineView::measure(const QModelIndex& index, int width)
{
    if (!m_conversation || width <= 2 * horizontalInset)
        return 0;
    const ChatMessage& message = m_conversation->at(index.row());
    const int inner = width - 2 * horizontalInset;
    ChatBubble* bubble = m_live.value(message.id);
    if (!bubble) {
        // A bubble put aside that still shows the message measures it as it will be shown again: the one
        // that only measures lays out the first part of a long text alone.
        bubble = pooled(message);
        if (!bubble)
            bubble = measurer(ChatBubble::pieceFor(message));
        bubble->setToolState(m_toolStates.value(message.id));
        bubble->setMessage(message);
    }
    const int height = bubble->heightForWidth(inner);
    // A tool group with no calls draws nothing and takes no room.
    if (height <= 0)
        return 0;
    return height + 2 * verticalInset;
}

void ChatTimelineView::bind(ChatBubble* bubble, const ChatMessage& message)
{
    bubble->setToolState(m_toolStates.value(message.id));
    const QUuid id = message.id;
    bubble->setOnToolStateChange(
        [this, id](const ToolActivityRowState& state) { toolStateChanged(id, state); });
    bubble->setOnLink(m_onLink ? [this](const QUrl& url) { m_onLink(url); } : ChatBubble::LinkHandler());
    bubble->setMessage(message);
}

ChatBubble* ChatTimelineView::pooled(const ChatMessage& message) const
{
    for (ChatBubble* bubble : m_pool)
        if (bubble->shows(message, bool(m_onLink)))
            return bubble;
    return nullptr;
}

ChatBubble* ChatTimelineView::takeBubble(const ChatMessage& message)
{
    // The bubble that showed the row before is built already, a long text whole.
    if (ChatBubble* bubble = pooled(message)) {
        m_pool.removeOne(bubble);
        return bubble;
    }
    const ChatBubble::Piece piece = ChatBubble::pieceFor(message);
    for (qsizetype i = 0; i < m_pool.size(); ++i) {
        if (m_pool.at(i)->piece() == piece)
            return m_pool.takeAt(i);
    }
    if (!m_pool.isEmpty())
        return m_pool.takeLast();
    auto* bubble = new ChatBubble(viewport());
    connect(bubble, &ChatBubble::heightChanged, this, [this, bubble] { bubbleGrew(bubble); });
    return bubble;
}

void ChatTimelineView::bubbleGrew(ChatBubble* bubble)
{
    const QUuid id = bubble->message().id;
    if (m_live.value(id) != bubble || !m_conversation)
        return;
    if (const auto row = m_conversation->rowOf(id)) {
        if (m_delegate->cachedHeight(id))
            m_changed.insert(id);
        m_delegate->rowChanged(m_conversation->index(int(*row)));
    }
}

void ChatTimelineView::releaseBubble(ChatBubble* bubble)
{
    bubble->hide();
    bubble->setOnToolStateChange({});
    if (m_pool.size() < poolLimit)
        m_pool.append(bubble);
    else
        bubble->deleteLater();
}

void ChatTimelineView::syncLiveBubbles()
{
    if (!m_conversation)
        return;
    QHash<QUuid, ChatBubble*> keep;
    const int rows = int(m_conversation->size());
    if (rows > 0 && viewport()->height() > 0) {
        QModelIndex first = indexAt(QPoint(1, 0));
        QModelIndex last = indexAt(QPoint(1, viewport()->height() - 1));
        const int from = first.isValid() ? first.row() : 0;
        const int to = last.isValid() ? last.row() : rows - 1;
        for (int row = from; row <= to; ++row) {
            const QModelIndex index = m_conversation->index(row);
            const QRect rect = visualRect(index);
            if (rect.height() <= 0 || !rect.intersects(viewport()->rect()))
                continue;
            const ChatMessage& message = m_conversation->at(row);
            ChatBubble* bubble = m_live.take(message.id);
            if (!bubble)
                bubble = takeBubble(message);
            bind(bubble, message);
            bubble->setGeometry(
                rect.adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset));
            bubble->show();
            keep.insert(message.id, bubble);
        }
    }
    for (ChatBubble* bubble : std::as_const(m_live))
        releaseBubble(bubble);
    m_live = keep;
    orderTabStops();
}

void ChatTimelineView::toolStateChanged(const QUuid& id, const ToolActivityRowState& state)
{
    m_toolStates.insert(id, state);
    // The row's buttons were made anew: Tab reaches them in their place from the next key on.
    orderTabStops();
    if (const auto row = m_conversation ? m_conversation->rowOf(id) : std::nullopt) {
        if (m_delegate->cachedHeight(id))
            m_changed.insert(id);
        m_delegate->rowChanged(m_conversation->index(int(*row)));
    }
}

void ChatTimelineView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    if (!m_conversation)
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const ChatMessage& message = m_conversation->at(row);
        if (ChatBubble* bubble = m_live.value(message.id))
            bubble->setMessage(message);
        if (m_delegate->cachedHeight(message.id))
            m_changed.insert(message.id);
        m_delegate->rowChanged(m_conversation->index(row));
    }
}

void ChatTimelineView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    if (m_conversation && !parent.isValid() && start <= m_rows.size()) {
        QList<int> heights;
        heights.reserve(end - start + 1);
        for (int row = start; row <= end; ++row)
            heights.append(estimate(row));
        m_rows.insert(start, heights);
    }
    QListView::rowsInserted(parent, start, end);
}

void ChatTimelineView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (m_conversation && !parent.isValid()) {
        for (int row = start; row <= end; ++row) {
            const QUuid id = m_conversation->at(row).id;
            if (ChatBubble* bubble = m_live.take(id))
                releaseBubble(bubble);
            m_toolStates.remove(id);
            m_changed.remove(id);
            m_delegate->forget(id);
        }
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
    if (m_conversation && !parent.isValid() && end < m_rows.size())
        m_rows.remove(start, end - start + 1);
}

void ChatTimelineView::resizeEvent(QResizeEvent* event)
{
    // Rows wrap by width: a new one makes every height an estimate again, kept as the best guess there is.
    m_delegate->setWidth(viewport()->width());
    // The list view's own handling would lay every row out; this view settles the rows in view.
    QAbstractItemView::resizeEvent(event);
}

void ChatTimelineView::scrollContentsBy(int dx, int dy)
{
    QAbstractItemView::scrollContentsBy(dx, dy);
    if (m_settling)
        return;
    {
        const QScopedValueRollback scrolling(m_scrollSettling, true);
        settle();
    }
    syncLiveBubbles();
}

void ChatTimelineView::updateGeometries()
{
    // The list view's own geometry reads a layout of every row, which this view never makes.
    QAbstractItemView::updateGeometries();
    horizontalScrollBar()->setRange(0, 0);
    settle();
    syncLiveBubbles();
}

void ChatTimelineView::paintEvent(QPaintEvent*)
{
    // The live bubbles draw the rows; the delegate draws nothing. The current row worked by the keyboard
    // shows its ring in the margin around its bubble.
    if (!hasFocus() || !currentIndex().isValid() || !FocusRing::keyboardInUse(this))
        return;
    const QRect row = visualRect(currentIndex());
    if (!row.intersects(viewport()->rect()))
        return;
    QPainter painter(viewport());
    FocusRing::paint(painter, QRectF(row.adjusted(4, 1, -4, -1)), palette(), 8);
}

void ChatTimelineView::doItemsLayout()
{
    if (m_rows.size() != (m_conversation ? int(m_conversation->size()) : 0))
        rebuildRows();
    QAbstractItemView::doItemsLayout();
}

void ChatTimelineView::reset()
{
    QListView::reset();
    rebuildRows();
}

// ---- Row geometry

bool ChatTimelineView::isMeasured(int row) const
{
    if (!m_conversation || row < 0 || row >= m_rows.size())
        return false;
    const auto height = m_delegate->cachedHeight(m_conversation->at(row).id);
    return height && *height == m_rows.height(row);
}

int ChatTimelineView::estimate(int row) const
{
    const ChatMessage& message = m_conversation->at(row);
    if (const auto height = m_delegate->cachedHeight(message.id))
        return *height;
    const int piece = int(ChatBubble::pieceFor(message));
    if (m_measuredCount[piece] > 0)
        return int(m_measuredSum[piece] / m_measuredCount[piece]);
    return firstGuess(ChatBubble::pieceFor(message)) + 2 * verticalInset;
}

void ChatTimelineView::rebuildRows()
{
    QList<int> heights;
    const int rows = m_conversation ? int(m_conversation->size()) : 0;
    heights.reserve(rows);
    for (int row = 0; row < rows; ++row)
        heights.append(estimate(row));
    m_rows.reset(std::move(heights));
}

void ChatTimelineView::measureRow(int row)
{
    const QModelIndex index = m_conversation->index(row);
    const int height = m_delegate->sizeHint(QStyleOptionViewItem(), index).height();
    m_rows.setHeight(row, height);
    const int piece = int(ChatBubble::pieceFor(m_conversation->at(row)));
    m_measuredSum[piece] += height;
    ++m_measuredCount[piece];
}

ChatTimelineView::Anchor ChatTimelineView::shownAnchor() const
{
    const int value = verticalScrollBar()->value();
    const int page = viewport()->height();
    const int first = m_rows.rowAt(value);
    // The first row in view that is already measured is what the user has seen; rows coming into view
    // around it settle without moving it.
    for (int row = first; row < m_rows.size() && m_rows.top(row) < value + page; ++row) {
        if (isMeasured(row))
            return {row, int(m_rows.top(row) - value)};
    }
    return {first, int(m_rows.top(first) - value)};
}

bool ChatTimelineView::place(const Anchor& anchor, bool atEnd)
{
    QScrollBar* bar = verticalScrollBar();
    const int page = std::max(0, viewport()->height());
    const int maximum = int(std::max<qint64>(0, m_rows.total() - page));
    qint64 wanted = maximum;
    if (!atEnd) {
        qint64 edge = m_rows.top(anchor.row);
        if (anchor.row < m_rows.size() && anchor.edge == Anchor::Edge::bottom)
            edge += m_rows.height(anchor.row);
        else if (anchor.row < m_rows.size() && anchor.edge == Anchor::Edge::middle)
            edge += m_rows.height(anchor.row) / 2;
        wanted = std::clamp<qint64>(edge - anchor.y, 0, maximum);
    }
    const int before = bar->value();
    bar->setPageStep(page);
    bar->setSingleStep(scrollStep);
    bar->setRange(0, maximum);
    // A listener that moved the bar as its range changed (the chat screen following its end) decides.
    if (bar->value() != std::min(before, maximum))
        return false;
    bar->setValue(int(wanted));
    return true;
}

bool ChatTimelineView::measureRowsInView()
{
    const int value = verticalScrollBar()->value();
    const int page = viewport()->height();
    bool measured = false;
    for (int row = m_rows.rowAt(value); row < m_rows.size() && m_rows.top(row) < value + page; ++row) {
        if (!isMeasured(row)) {
            measureRow(row);
            measured = true;
        }
    }
    return measured;
}

void ChatTimelineView::settle()
{
    if (m_settling)
        return;
    const QScopedValueRollback guard(m_settling, true);
    if (!m_conversation) {
        m_rows.reset({});
        m_target.reset();
        verticalScrollBar()->setRange(0, 0);
        return;
    }
    // Between a removal's announcement and the removal itself; the next layout comes after it.
    if (m_rows.size() != int(m_conversation->size()))
        return;
    const QScrollBar* bar = verticalScrollBar();
    bool atEnd = !m_target && bar->maximum() > 0 && bar->value() >= bar->maximum();
    Anchor anchor = m_target.value_or(shownAnchor());
    m_target.reset();
    // Rows that changed after being measured are measured again wherever they are, as the content's
    // height (and the scroll bar) should show them.
    for (const QUuid& id : std::exchange(m_changed, {})) {
        if (const auto row = m_conversation->rowOf(id))
            measureRow(int(*row));
    }
    for (int pass = 0; pass < maxSettlePasses; ++pass) {
        if (!place(anchor, atEnd)) {
            // Where the listener put the view is where the rows settle from now on.
            atEnd = bar->maximum() > 0 && bar->value() >= bar->maximum();
            anchor = shownAnchor();
        }
        if (viewport()->height() <= 0 || !measureRowsInView())
            break;
    }
}

QRect ChatTimelineView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return {};
    return {0, int(m_rows.top(index.row()) - verticalOffset()), viewport()->width(),
            m_rows.height(index.row())};
}

QModelIndex ChatTimelineView::indexAt(const QPoint& point) const
{
    if (!m_conversation || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 y = qint64(point.y()) + verticalOffset();
    if (y < 0 || y >= m_rows.total())
        return {};
    const int row = m_rows.rowAt(y);
    if (row >= m_rows.size() || row >= m_conversation->size())
        return {};
    return m_conversation->index(row);
}

void ChatTimelineView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!m_conversation || !index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return;
    const int row = index.row();
    const int page = viewport()->height();
    const qint64 top = m_rows.top(row);
    const int height = m_rows.height(row);
    const int value = verticalScrollBar()->value();
    Anchor anchor{row, 0};
    switch (hint) {
    case PositionAtTop:
        break;
    case PositionAtBottom:
        anchor = {row, page, Anchor::Edge::bottom};
        break;
    case PositionAtCenter:
        anchor = {row, page / 2, Anchor::Edge::middle};
        break;
    case EnsureVisible:
        if (top >= value && top + height <= value + page)
            return;
        if (top + height > value + page && height < page)
            anchor = {row, page, Anchor::Edge::bottom};
        break;
    }
    m_target = anchor;
    settle();
    syncLiveBubbles();
}

int ChatTimelineView::horizontalOffset() const
{
    return 0;
}

int ChatTimelineView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

QModelIndex ChatTimelineView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = m_conversation ? int(m_conversation->size()) : 0;
    if (rows == 0 || m_rows.size() != rows)
        return {};
    const QModelIndex current = currentIndex();
    const int at = current.isValid() ? current.row() : -1;
    int row = at;
    switch (action) {
    case MoveUp:
    case MovePrevious:
    case MoveLeft:
        row = at < 0 ? 0 : at - 1;
        break;
    case MoveDown:
    case MoveNext:
    case MoveRight:
        row = at + 1;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MovePageUp:
        row = m_rows.rowAt(m_rows.top(std::max(at, 0)) - viewport()->height());
        break;
    case MovePageDown:
        row = m_rows.rowAt(m_rows.top(std::max(at, 0)) + viewport()->height());
        break;
    }
    return m_conversation->index(std::clamp(row, 0, rows - 1));
}

void ChatTimelineView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || !m_conversation)
        return;
    const QModelIndex first = indexAt(rect.topLeft());
    const QModelIndex last = indexAt(rect.bottomRight());
    QItemSelection selection;
    if (first.isValid() && last.isValid())
        selection.select(first, last);
    selectionModel()->select(selection, command);
}

QRegion ChatTimelineView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent().isValid())
            continue;
        const QRect first = visualRect(range.topLeft());
        const QRect last = visualRect(range.bottomRight());
        region += QRect(first.topLeft(), last.bottomRight()).intersected(viewport()->rect());
    }
    return region;
}
