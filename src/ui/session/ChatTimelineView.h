#pragma once
// The timeline of one session: a list view over its conversation whose rows have heights cached by the
// delegate. Only the rows in sight have a live bubble (recycled as the list scrolls), so thousands of
// messages cost no more views than a screenful; every text stays selectable and every button works.
// Rows are measured only as they come into view: the others stand at an estimated height until then. When
// estimates settle, the first row already shown keeps its place on screen (or the end stays in view, when
// the view was at its end, or the row asked for by scrollTo stays where it was asked to be), so what the
// user sees never jumps; opening a long conversation costs what its first screen costs.

#include "ChatBubble.h"
#include "TimelineRowHeights.h"
#include "ToolActivityRowState.h"

#include <QHash>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class ChatBubbleDelegate;
class ConversationModel;

class ChatTimelineView : public QListView {
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QUrl&)>;

    // Space around every bubble inside its row.
    static constexpr int horizontalInset = 16;
    static constexpr int verticalInset = 6;

    explicit ChatTimelineView(QWidget* parent = nullptr);
    ~ChatTimelineView() override;

    void setConversation(ConversationModel* conversation);
    ConversationModel* conversation() const;
    void setOnLink(LinkHandler onLink);

    ChatBubbleDelegate* bubbleDelegate() const { return m_delegate; }
    // The live bubble of a row, none while the row is out of sight.
    ChatBubble* bubbleAt(int row) const;
    int liveBubbleCount() const { return int(m_live.size()); }
    ToolActivityRowState toolState(const QUuid& id) const { return m_toolStates.value(id); }
    // Whether the row's height is measured at the current width rather than estimated.
    bool isMeasured(int row) const;
    // True while rows a scroll brought into view settle: a change of the scroll range then is no new
    // content, and the view stays where the scroll put it.
    bool isSettlingScroll() const { return m_scrollSettling; }

    void doItemsLayout() override;
    void reset() override;
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    // A row held at a place in the viewport: one of its edges (or its middle) `y` below the viewport's top.
    struct Anchor {
        enum class Edge { top, middle, bottom };
        int row = 0;
        int y = 0;
        Edge edge = Edge::top;
    };

    void rebuildRows();
    // The buttons of the row's bubble, in Tab's order, and the row whose bubble holds `control`.
    QList<QWidget*> rowControls(const QModelIndex& index) const;
    QModelIndex rowOfControl(const QWidget* control) const;
    int estimate(int row) const;
    void settle();
    Anchor shownAnchor() const;
    // Sets the range and puts the anchor in place; false when a listener of the range moved the bar itself.
    bool place(const Anchor& anchor, bool atEnd);
    bool measureRowsInView();
    void measureRow(int row);
    int measure(const QModelIndex& index, int width);
    ChatBubble* measurer(ChatBubble::Piece piece);
    void syncLiveBubbles();
    // A bubble for `message`: the one put aside that shows it, or one of its piece, or any.
    ChatBubble* takeBubble(const ChatMessage& message);
    ChatBubble* pooled(const ChatMessage& message) const;
    void releaseBubble(ChatBubble* bubble);
    void bind(ChatBubble* bubble, const ChatMessage& message);
    void toolStateChanged(const QUuid& id, const ToolActivityRowState& state);
    // A bubble that shows a long text a slice at a time grew: its row is measured again.
    void bubbleGrew(ChatBubble* bubble);
    void toggleToolRow(const QModelIndex& index);
    void orderTabStops();

    void conversationDestroyed();

    // The session owns the rows; a timeline that outlives it shows nothing instead of reading freed rows.
    QPointer<ConversationModel> m_conversation;
    QMetaObject::Connection m_destroyWatch;
    ChatBubbleDelegate* m_delegate;
    LinkHandler m_onLink;
    QHash<QUuid, ChatBubble*> m_live;
    QList<ChatBubble*> m_pool;
    // The Tab stops inside the live bubbles, in the order last put after the timeline.
    QList<QPointer<QWidget>> m_tabStops;
    QHash<QUuid, ToolActivityRowState> m_toolStates;
    // Bubbles laid out off screen, one per kind, that measure rows without a live bubble.
    std::unique_ptr<QWidget> m_measureHost;
    QHash<int, ChatBubble*> m_measurers;
    // Every row's height as laid out, measured or estimated.
    TimelineRowHeights m_rows;
    // Rows that changed after they were measured; measured again at the next layout wherever they are.
    QSet<QUuid> m_changed;
    std::optional<Anchor> m_target; // where scrollTo asked a row to be
    bool m_settling = false;
    bool m_scrollSettling = false;
    // The heights measured so far per kind of row, whose mean is the estimate for a row of that kind.
    std::array<qint64, 7> m_measuredSum{};
    std::array<int, 7> m_measuredCount{};
};
