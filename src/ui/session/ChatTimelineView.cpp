#include "ChatTimelineView.h"

#include "ChatBubbleDelegate.h"

#include <agent/ConversationModel.h>
#include <ui/kit/ViewPicture.h>

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

constexpr qsizetype poolLimit = 24;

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
    m_delegate->setWidth(0);
    disconnect(m_destroyWatch);
    m_conversation = conversation;
    if (conversation)
        m_destroyWatch =
            connect(conversation, &QObject::destroyed, this, &ChatTimelineView::conversationDestroyed);
    setModel(conversation);
    m_delegate->setWidth(viewport()->width());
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

ChatBubble* ChatTimelineView::takeBubble(ChatBubble::Piece piece)
{
    for (qsizetype i = 0; i < m_pool.size(); ++i) {
        if (m_pool.at(i)->piece() == piece)
            return m_pool.takeAt(i);
    }
    if (!m_pool.isEmpty())
        return m_pool.takeLast();
    return new ChatBubble(viewport());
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
                bubble = takeBubble(ChatBubble::pieceFor(message));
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
}

void ChatTimelineView::toolStateChanged(const QUuid& id, const ToolActivityRowState& state)
{
    m_toolStates.insert(id, state);
    if (const auto row = m_conversation ? m_conversation->rowOf(id) : std::nullopt)
        m_delegate->rowChanged(m_conversation->index(int(*row)));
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
        m_delegate->rowChanged(m_conversation->index(row));
    }
}

void ChatTimelineView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (m_conversation && !parent.isValid()) {
        for (int row = start; row <= end; ++row) {
            const QUuid id = m_conversation->at(row).id;
            if (ChatBubble* bubble = m_live.take(id))
                releaseBubble(bubble);
            m_toolStates.remove(id);
            m_delegate->forget(id);
        }
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void ChatTimelineView::resizeEvent(QResizeEvent* event)
{
    m_delegate->setWidth(viewport()->width());
    QListView::resizeEvent(event);
    // A top-to-bottom list lays its rows out again only when its height changes, but rows wrap by width.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}

void ChatTimelineView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    syncLiveBubbles();
}

void ChatTimelineView::updateGeometries()
{
    QListView::updateGeometries();
    syncLiveBubbles();
}
