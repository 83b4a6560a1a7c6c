#pragma once
// The chat screen of one session: the timeline that follows new output (or offers a jump to the end), one
// slot under it for the question card, the permission card, the running status or the background summary,
// the queued-sends bar, and the composer with the session notices. Until the first message the composer
// sits centred under the project chip. Everything shown is read from the session; every action is a call
// on the session, the projects or the messenger bridge.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class BackgroundSummaryBar;
class ChatTimelineView;
class MessageComposer;
class MessengerBridge;
class NoticeFooter;
class PendingSendsBar;
class PermissionPromptCard;
class ProjectChat;
class PromptCardFrame;
class ProjectService;
class QAbstractButton;
class QKeyEvent;
class QLabel;
class QVBoxLayout;
class QuestionFormCard;
class RunningStatusBar;
class ScrollBottomObserver;

class AgentChatScaffoldView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 760;
    static constexpr int kSideInset = 24;
    static constexpr int kMinimumTimelineHeight = 120;

    AgentChatScaffoldView(ProjectService* projects, MessengerBridge* messengers, ProjectChat* chat,
                          bool isActive, std::function<void()> onOpenBackground, QWidget* parent = nullptr);
    ~AgentChatScaffoldView() override;

    ProjectChat* chat() const;
    bool isActive() const { return m_isActive; }
    // The pane became (or stopped being) the focused one; the cards' keys and the composer follow.
    void setActive(bool active);

    // A link clicked in a reply, handed to the projects (`ProjectService::handleChatLink`).
    void handleChatLink(const QUrl& link);

    bool stickToBottom() const { return m_stickToBottom; }
    bool hasNewBelow() const { return m_hasNewBelow; }
    bool showsEmptyLayout() const { return m_empty; }
    // The jump button's label: "새 응답" with new output below, else "맨 아래로".
    QString jumpText() const;

    ChatTimelineView* timeline() const { return m_timeline; }
    MessageComposer* composer() const { return m_composer; }
    NoticeFooter* noticeFooter() const { return m_footer; }
    PendingSendsBar* pendingSendsBar() const { return m_pending; }
    QAbstractButton* jumpButton() const { return m_jump; }
    QWidget* contextChip() const { return m_chip; }
    // The piece in the slot under the timeline; null when it shows nothing.
    QWidget* slotWidget() const { return m_slotWidget.data(); }
    QuestionFormCard* questionCard() const;
    PermissionPromptCard* permissionCard() const;
    RunningStatusBar* runningStatusBar() const;
    BackgroundSummaryBar* backgroundSummaryBar() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTimeline();
    QWidget* buildChipRow();
    QWidget* buildComposerBar();
    void fillChip();
    void watchConversation();
    void refreshLayout();
    void refreshSlot();
    void setSlotWidget(QWidget* widget);
    // The card answers from the composer under it and follows it in the Tab order.
    PromptCardFrame* withComposer(PromptCardFrame* card);
    void countChanged();
    void lastTextChanged();
    void observerReported(bool atBottom);
    void setStickToBottom(bool stick);
    void setHasNewBelow(bool hasNew);
    void scrollToEnd();
    void jumpToLatest();
    void placeJumpButton();
    void fitTimeline();
    void showComposerBar(bool shown, PromptCardFrame* card);
    // The card in the put-away composer's place carries its Stop while a turn runs.
    void refreshCardStop();

    QPointer<ProjectService> m_projects;
    QPointer<MessengerBridge> m_messengers;
    QPointer<ProjectChat> m_chat;
    bool m_isActive;
    std::function<void()> m_onOpenBackground;

    bool m_stickToBottom = true;
    bool m_hasNewBelow = false;
    bool m_empty = true;
    int m_lastCount = 0;
    QString m_lastText;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_topSpace = nullptr;
    QWidget* m_chipRow = nullptr;
    QWidget* m_chip = nullptr;
    QWidget* m_timelineArea = nullptr;
    ChatTimelineView* m_timeline = nullptr;
    ScrollBottomObserver* m_observer = nullptr;
    QAbstractButton* m_jump = nullptr;
    QWidget* m_slot = nullptr;
    QVBoxLayout* m_slotLayout = nullptr;
    QPointer<QWidget> m_slotWidget;
    PendingSendsBar* m_pending = nullptr;
    QWidget* m_composerBar = nullptr;
    MessageComposer* m_composer = nullptr;
    NoticeFooter* m_footer = nullptr;
    QWidget* m_bottomSpace = nullptr;
    // Empty and outside the layout; resized once after the screen is shown, to invalidate it as a whole.
    QWidget* m_regrounder = nullptr;
};
