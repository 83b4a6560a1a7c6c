#pragma once
// The timeline of one session: a list view over its conversation whose rows have heights cached by the
// delegate. Only the rows in sight have a live bubble (recycled as the list scrolls), so thousands of
// messages cost no more views than a screenful; every text stays selectable and every button works.

#include "ChatBubble.h"
#include "ToolActivityRowState.h"

#include <QHash>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>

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

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    int measure(const QModelIndex& index, int width);
    ChatBubble* measurer(ChatBubble::Piece piece);
    void syncLiveBubbles();
    ChatBubble* takeBubble(ChatBubble::Piece piece);
    void releaseBubble(ChatBubble* bubble);
    void bind(ChatBubble* bubble, const ChatMessage& message);
    void toolStateChanged(const QUuid& id, const ToolActivityRowState& state);

    void conversationDestroyed();

    // The session owns the rows; a timeline that outlives it shows nothing instead of reading freed rows.
    QPointer<ConversationModel> m_conversation;
    QMetaObject::Connection m_destroyWatch;
    ChatBubbleDelegate* m_delegate;
    LinkHandler m_onLink;
    QHash<QUuid, ChatBubble*> m_live;
    QList<ChatBubble*> m_pool;
    QHash<QUuid, ToolActivityRowState> m_toolStates;
    // Bubbles laid out off screen, one per kind, that measure rows without a live bubble.
    std::unique_ptr<QWidget> m_measureHost;
    QHash<int, ChatBubble*> m_measurers;
};
