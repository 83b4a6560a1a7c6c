#include "AgentChatScaffoldView.h"

#include "BackgroundSummaryBar.h"
#include "ChatTimelineView.h"
#include "ComposerTextEditor.h"
#include "MessageComposer.h"
#include "NoticeFooter.h"
#include "PendingSendsBar.h"
#include "PermissionPromptCard.h"
#include "QuestionFormCard.h"
#include "RunningStatusBar.h"
#include "ScrollBottomObserver.h"
#include "SendKeyTextView.h"

#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>
#include <core/text/OneLine.h>
#include <runtime/MessengerBridge.h>
#include <runtime/ProjectService.h>
#include <ui/kit/MessageContextChip.h>
#include <ui/kit/ProjectColorTile.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// The capsule over the timeline's foot: white on the accent colour when new output waits below, else the
// primary colour on the window's material with a faint outline.
class JumpButton : public QAbstractButton {
public:
    explicit JumpButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(u"맨 아래로 스크롤 (최신 메시지로 이동)"_s);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, int(0.18 * 255)));
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 2);
        setGraphicsEffect(shadow);
    }
    void setAccent(bool accent)
    {
        m_accent = accent;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        return {12 + kIcon + 5 + metrics.horizontalAdvance(text()) + 12, metrics.height() + 14};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        const QColor ink = m_accent ? QColor(Qt::white) : palette().color(QPalette::WindowText);
        if (m_accent) {
            p.fillPath(path, ViewStyle::tint(TintRole::accent));
        } else {
            QColor fill = palette().color(QPalette::Base);
            fill.setAlphaF(0.96);
            p.fillPath(path, fill);
            QColor border = palette().color(QPalette::WindowText);
            border.setAlphaF(0.12);
            p.setPen(QPen(border, 1));
            p.drawPath(path);
        }
        const QPixmap arrow = SymbolIcon::pixmap(u"arrow.down"_s, ink, kIcon, devicePixelRatioF());
        const int x = 12;
        p.drawPixmap(x, (height() - kIcon) / 2, arrow);
        p.setPen(ink);
        p.setFont(labelFont());
        p.drawText(QRect(x + kIcon + 5, 0, width() - x - kIcon - 5, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static constexpr int kIcon = 11;
    QFont labelFont() const
    {
        QFont font = ViewStyle::font(FontRole::caption);
        font.setWeight(QFont::Medium);
        return font;
    }
    bool m_accent = false;
};

QLabel* plainLabel(const QString& text, QWidget* parent, std::optional<TintRole> tint = std::nullopt)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (tint) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ViewStyle::tint(*tint));
        label->setPalette(palette);
    }
    return label;
}

// A column at most 760 wide, centred in the space it is given.
QWidget* centred(QWidget* content, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(content, 1000);
    layout->addStretch(1);
    content->setMaximumWidth(AgentChatScaffoldView::kColumnWidth);
    return row;
}

} // namespace

AgentChatScaffoldView::AgentChatScaffoldView(ProjectService* projects, MessengerBridge* messengers,
                                             ProjectChat* chat, bool isActive,
                                             std::function<void()> onOpenBackground, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_messengers(messengers), m_chat(chat), m_isActive(isActive),
      m_onOpenBackground(std::move(onOpenBackground))
{
    m_regrounder = new QWidget(this);
    m_regrounder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_regrounder->setFocusPolicy(Qt::NoFocus);
    m_regrounder->setGeometry(0, 0, 0, 0);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_topSpace = new QWidget(this);
    m_topSpace->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_layout->addWidget(m_topSpace, 1);
    m_layout->addWidget(buildChipRow());
    m_layout->addWidget(buildTimeline(), 1);
    m_slot = new QWidget(this);
    m_slotLayout = new QVBoxLayout(m_slot);
    m_slotLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_slot, 0);
    m_pending = new PendingSendsBar(chat, this);
    m_layout->addWidget(m_pending);
    m_layout->addWidget(buildComposerBar());
    m_bottomSpace = new QWidget(this);
    m_bottomSpace->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_layout->addWidget(m_bottomSpace, 1);
    // The timeline's least height is settled before the layout spends a new height or a piece's new minimum.
    installEventFilter(this);

    if (m_chat) {
        connect(m_chat, &ProjectChat::pendingQuestionChanged, this, &AgentChatScaffoldView::refreshSlot);
        connect(m_chat, &ProjectChat::pendingPermissionChanged, this, &AgentChatScaffoldView::refreshSlot);
        connect(m_chat, &ProjectChat::isRunningChanged, this, &AgentChatScaffoldView::refreshSlot);
        connect(m_chat, &ProjectChat::isRunningChanged, this, &AgentChatScaffoldView::refreshCardStop);
        connect(m_chat, &ProjectChat::backgroundTasksChanged, this, &AgentChatScaffoldView::refreshSlot);
        connect(m_chat, &ProjectChat::titleChanged, this, &AgentChatScaffoldView::fillChip);
        m_lastCount = int(m_chat->messages().size());
        m_lastText = m_chat->messages().isEmpty() ? QString() : m_chat->messages().last().text;
    }
    if (m_projects)
        connect(m_projects, &ProjectService::catalogEntriesChanged, this, &AgentChatScaffoldView::fillChip);
    watchConversation();
    refreshSlot();
    refreshLayout();
}

AgentChatScaffoldView::~AgentChatScaffoldView() = default;

ProjectChat* AgentChatScaffoldView::chat() const
{
    return m_chat.data();
}

// ---- Building

QWidget* AgentChatScaffoldView::buildChipRow()
{
    m_chipRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_chipRow);
    row->setContentsMargins(kSideInset, 0, kSideInset, 16);
    row->addStretch(1);
    auto* chip = new MessageContextChip(m_chipRow);
    chip->row()->setSpacing(8);
    m_chip = chip;
    row->addWidget(chip);
    row->addStretch(1);
    fillChip();
    return m_chipRow;
}

void AgentChatScaffoldView::fillChip()
{
    auto* chip = static_cast<MessageContextChip*>(m_chip);
    if (!chip || !m_chat)
        return;
    while (QLayoutItem* item = chip->row()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<ProjectCatalogEntry> entries =
        m_projects ? m_projects->catalogEntries() : QList<ProjectCatalogEntry>();
    chip->row()->addWidget(
        new ProjectColorTile(m_chat->alias(), 16, ProjectColorTile::color(m_chat->alias(), entries), chip));
    // A name holding a line break is drawn on the chip's one line.
    chip->row()->addWidget(plainLabel(OneLine::of(m_chat->alias()), chip, TintRole::secondary));
    chip->row()->addWidget(plainLabel(u"·"_s, chip, TintRole::secondary));
    chip->row()->addWidget(plainLabel(OneLine::of(m_chat->title()), chip, TintRole::secondary));
    chip->setAccessibleName(m_chat->alias() + u", "_s + m_chat->title());
}

QWidget* AgentChatScaffoldView::buildTimeline()
{
    m_timelineArea = new QWidget(this);
    m_timelineArea->setMinimumHeight(kMinimumTimelineHeight);
    auto* layout = new QVBoxLayout(m_timelineArea);
    layout->setContentsMargins(0, 0, 0, 0);
    m_timeline = new ChatTimelineView(m_timelineArea);
    layout->addWidget(m_timeline);
    // While following, growth of the content keeps the end in view; this runs before the observer hears
    // of the new height, so it never reads following output as the user scrolling away. Rows settling from
    // estimated heights after the user scrolled are no growth: that scroll is the user's to make.
    connect(m_timeline->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_stickToBottom && !m_timeline->isSettlingScroll())
            m_timeline->verticalScrollBar()->setValue(max);
    });
    m_observer = new ScrollBottomObserver([this](bool atBottom) { observerReported(atBottom); },
                                          m_timeline->viewport());
    if (m_chat)
        m_timeline->setConversation(m_chat->conversation());
    QPointer<AgentChatScaffoldView> self(this);
    m_timeline->setOnLink([self](const QUrl& url) {
        // The note a refusal appends changes the rows under the click: handle it after the click returns.
        QTimer::singleShot(0, self, [self, url] {
            if (self)
                self->handleChatLink(url);
        });
    });

    auto* jump = new JumpButton(m_timelineArea);
    m_jump = jump;
    connect(jump, &QAbstractButton::clicked, this, &AgentChatScaffoldView::jumpToLatest);
    m_timelineArea->installEventFilter(this);
    jump->hide();
    setHasNewBelow(false);
    return m_timelineArea;
}

QWidget* AgentChatScaffoldView::buildComposerBar()
{
    m_composerBar = new QWidget(this);
    auto* column = new QVBoxLayout(m_composerBar);
    column->setContentsMargins(kSideInset, 4, kSideInset, 16);
    column->setSpacing(6);
    m_composer = new MessageComposer(m_projects, m_messengers, m_chat, m_isActive, m_composerBar);
    m_composer->setPopupHost(this);
    m_composer->editor()->setFocusStandIn([this] {
        auto* card = m_empty ? nullptr : qobject_cast<PromptCardFrame*>(m_slotWidget.data());
        if (!card || !m_composerBar->isHidden() || !card->isVisible())
            return false;
        card->takeFocus();
        return true;
    });
    column->addWidget(centred(m_composer, m_composerBar));
    m_footer = new NoticeFooter(std::nullopt, 0, {}, std::nullopt, false, m_composerBar);
    m_footer->follow(m_chat);
    column->addWidget(centred(m_footer, m_composerBar));
    return m_composerBar;
}

// ---- Layout and slot

void AgentChatScaffoldView::refreshLayout()
{
    const bool empty = !m_chat || m_chat->messages().isEmpty();
    const bool wasEmpty = m_empty;
    m_empty = empty;
    m_topSpace->setVisible(empty);
    m_bottomSpace->setVisible(empty);
    m_chipRow->setVisible(empty);
    m_timelineArea->setVisible(!empty);
    m_slot->setVisible(!empty && m_slotWidget);
    m_pending->setVisible(!empty && m_chat && !m_chat->pendingLocalSends().isEmpty());
    // The timeline's first display starts at its end.
    if (wasEmpty && !empty) {
        setStickToBottom(true);
        setHasNewBelow(false);
        scrollToEnd();
    }
}

QuestionFormCard* AgentChatScaffoldView::questionCard() const
{
    return qobject_cast<QuestionFormCard*>(m_slotWidget.data());
}

PermissionPromptCard* AgentChatScaffoldView::permissionCard() const
{
    return qobject_cast<PermissionPromptCard*>(m_slotWidget.data());
}

RunningStatusBar* AgentChatScaffoldView::runningStatusBar() const
{
    return qobject_cast<RunningStatusBar*>(m_slotWidget.data());
}

BackgroundSummaryBar* AgentChatScaffoldView::backgroundSummaryBar() const
{
    return qobject_cast<BackgroundSummaryBar*>(m_slotWidget.data());
}

PromptCardFrame* AgentChatScaffoldView::withComposer(PromptCardFrame* card)
{
    QPointer<MessageComposer> composer = m_composer;
    card->setComposer(m_composer->editor()->textView(),
                      [composer] { return composer && composer->holdsInput(); });
    connect(card, &PromptCardFrame::stopRequested, this, [this] {
        if (m_chat)
            m_chat->stop();
    });
    return card;
}

void AgentChatScaffoldView::setSlotWidget(QWidget* widget)
{
    if (m_slotWidget == widget)
        return;
    // A keyboard user on the piece that goes continues in the composer, not on whatever follows it.
    const bool hadFocus = m_slotWidget && m_slotWidget->isAncestorOf(QApplication::focusWidget());
    if (m_slotWidget) {
        m_slotLayout->removeWidget(m_slotWidget);
        m_slotWidget->hide();
        m_slotWidget->deleteLater();
    }
    m_slotWidget = widget;
    if (widget) {
        m_slotLayout->addWidget(widget);
        // Shown now rather than on the layout's next pass: the focus may have to move onto it at once.
        widget->show();
    }
    m_slot->setVisible(!m_empty && widget);
    // Every piece of the slot keeps the height it asks for and the timeline takes the rest; a stretch here
    // would hand the slot room its card does not fill, shown as blank bands around the card.
    m_layout->setStretchFactor(m_slot, 0);
    fitTimeline();
    if (hadFocus)
        m_composer->editor()->textView()->setFocus(Qt::OtherFocusReason);
}

void AgentChatScaffoldView::refreshSlot()
{
    if (!m_chat) {
        setSlotWidget(nullptr);
        return;
    }
    // The first that applies: a question hides a permission request, a running turn hides the summary.
    if (const auto question = m_chat->pendingQuestion()) {
        QuestionFormCard* card = questionCard();
        if (!card || card->request().requestId != question->requestId)
            setSlotWidget(withComposer(new QuestionFormCard(m_chat, *question, m_isActive, m_slot)));
    } else if (const auto permission = m_chat->pendingPermission()) {
        if (!permissionCard())
            setSlotWidget(withComposer(new PermissionPromptCard(m_chat, *permission, m_isActive, m_slot)));
    } else if (m_chat->isRunning()) {
        if (!runningStatusBar())
            setSlotWidget(new RunningStatusBar(m_chat, m_onOpenBackground, m_slot));
    } else if (!m_chat->backgroundTasks().isEmpty()) {
        if (!backgroundSummaryBar())
            setSlotWidget(new BackgroundSummaryBar(m_chat, m_onOpenBackground, m_slot));
    } else {
        setSlotWidget(nullptr);
    }
}

void AgentChatScaffoldView::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    m_composer->setActive(active);
    if (auto* card = questionCard())
        card->setActive(active);
    if (auto* card = permissionCard())
        card->setActive(active);
}

// ---- Following the end

void AgentChatScaffoldView::watchConversation()
{
    ConversationModel* model = m_chat ? m_chat->conversation() : nullptr;
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsInserted, this, &AgentChatScaffoldView::countChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &AgentChatScaffoldView::countChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &AgentChatScaffoldView::countChanged);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex& bottomRight) {
                if (m_chat && bottomRight.row() == int(m_chat->messages().size()) - 1)
                    lastTextChanged();
            });
}

void AgentChatScaffoldView::countChanged()
{
    if (!m_chat)
        return;
    const int count = int(m_chat->messages().size());
    const QString last = count > 0 ? m_chat->messages().last().text : QString();
    const bool countMoved = count != m_lastCount;
    const bool textMoved = last != m_lastText;
    m_lastCount = count;
    m_lastText = last;
    refreshLayout();
    if (!countMoved && !textMoved)
        return;
    if (m_stickToBottom)
        scrollToEnd();
    else
        setHasNewBelow(true);
}

void AgentChatScaffoldView::lastTextChanged()
{
    if (!m_chat || m_chat->messages().isEmpty())
        return;
    const QString last = m_chat->messages().last().text;
    if (last == m_lastText)
        return;
    m_lastText = last;
    if (m_stickToBottom)
        scrollToEnd();
    else
        setHasNewBelow(true);
}

void AgentChatScaffoldView::observerReported(bool atBottom)
{
    setStickToBottom(atBottom);
    if (atBottom)
        setHasNewBelow(false);
}

void AgentChatScaffoldView::setStickToBottom(bool stick)
{
    m_stickToBottom = stick;
    m_jump->setVisible(!stick && !m_empty);
    if (!stick)
        placeJumpButton();
}

void AgentChatScaffoldView::setHasNewBelow(bool hasNew)
{
    m_hasNewBelow = hasNew;
    auto* jump = static_cast<JumpButton*>(m_jump);
    jump->setText(jumpText());
    jump->setAccent(hasNew);
    jump->setAccessibleName(hasNew ? u"새 응답으로 스크롤"_s : u"맨 아래로 스크롤"_s);
    placeJumpButton();
}

QString AgentChatScaffoldView::jumpText() const
{
    return m_hasNewBelow ? u"새 응답"_s : u"맨 아래로"_s;
}

void AgentChatScaffoldView::scrollToEnd()
{
    // The rows are laid out on the next turn of the event loop; the end is known after that.
    QTimer::singleShot(0, this, [this] {
        if (m_stickToBottom)
            m_timeline->scrollToBottom();
    });
    m_timeline->scrollToBottom();
}

void AgentChatScaffoldView::jumpToLatest()
{
    setStickToBottom(true);
    setHasNewBelow(false);
    scrollToEnd();
}

void AgentChatScaffoldView::placeJumpButton()
{
    m_jump->resize(m_jump->sizeHint());
    m_jump->move((m_timelineArea->width() - m_jump->width()) / 2,
                 m_timelineArea->height() - m_jump->height() - 12);
    m_jump->raise();
}

void AgentChatScaffoldView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // A stack that switches to this screen marks it and every child dirty one by one; the window's own paint
    // pass then draws an opaque ancestor once and every child again on top. Marking the whole screen as
    // invalid first, before that pass runs, has the pass draw it once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_regrounder->setGeometry(rect());
            m_regrounder->setGeometry(0, 0, 0, 0);
        },
        Qt::QueuedConnection);
}

void AgentChatScaffoldView::fitTimeline()
{
    // The timeline is at least 120 high while the pane has room for that beside the least height of every
    // other piece; a shorter pane takes from the timeline first, so a card keeps one line of its command or
    // its shortest question list in sight. A pane too short for a card to show what it asks beside the
    // composer puts the composer away while the card waits; the card then fits into what is left, its
    // buttons in sight, rather than have the pane squeeze its rows over one another.
    const int composer = m_composerBar->minimumSizeHint().height();
    int others = 0;
    for (int i = 0; i < m_layout->count(); ++i) {
        QLayoutItem* item = m_layout->itemAt(i);
        QWidget* widget = item->widget();
        if (widget != m_timelineArea && widget != m_slot && widget != m_composerBar && !item->isEmpty())
            others += item->minimumSize().height();
    }
    auto* card = m_empty ? nullptr : qobject_cast<PromptCardFrame*>(m_slotWidget.data());
    bool composerShown = true;
    if (card) {
        const int room = height() - others - 1;
        composerShown = room - composer >= card->leastHeight();
        card->setRoom(composerShown ? room - composer : room);
    }
    showComposerBar(composerShown, card);
    refreshCardStop();
    QLayoutItem* slotItem = m_layout->itemAt(m_layout->indexOf(m_slot));
    const int slot = slotItem->isEmpty() ? 0 : slotItem->minimumSize().height();
    m_timelineArea->setMinimumHeight(
        qBound(1, height() - others - slot - (composerShown ? composer : 0), int(kMinimumTimelineHeight)));
}

void AgentChatScaffoldView::showComposerBar(bool shown, PromptCardFrame* card)
{
    if (m_composerBar->isHidden() != shown)
        return;
    // A keyboard user in the composer goes on at the card that takes its room (also in a window that is not
    // the active one yet: its focus comes back there).
    if (!shown && card && m_composerBar->isAncestorOf(window()->focusWidget()))
        card->takeFocus();
    m_composerBar->setVisible(shown);
    // So does a focus asked of the composer and not taken yet (its pane has just become the active one).
    if (!shown)
        m_composer->editor()->takeAskedFocus();
}

void AgentChatScaffoldView::refreshCardStop()
{
    auto* card = m_empty ? nullptr : qobject_cast<PromptCardFrame*>(m_slotWidget.data());
    if (card)
        card->setStopShown(m_composerBar->isHidden() && m_chat && m_chat->isRunning());
}

void AgentChatScaffoldView::keyPressEvent(QKeyEvent* event)
{
    // The composer put away for a card leaves its Escape here: off the card's answers (on the card's Stop, on
    // the timeline) it interrupts the reply as it does in the composer; the card's own controls keep theirs.
    auto* card = m_empty ? nullptr : qobject_cast<PromptCardFrame*>(m_slotWidget.data());
    QWidget* focus = QApplication::focusWidget();
    const bool onAnswers =
        card && focus && (focus == card || card->isAncestorOf(focus)) && focus != card->stopButton();
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        !event->isAutoRepeat() && card && m_composerBar->isHidden() && !onAnswers && m_chat &&
        m_chat->softInterrupt()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AgentChatScaffoldView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        fitTimeline();
    // The put-away composer sees neither; a focus it was asked for goes to the card in its place.
    if (watched == this && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) &&
        m_composerBar->isHidden())
        m_composer->editor()->takeAskedFocus();
    if (watched == m_timelineArea && event->type() == QEvent::Resize)
        placeJumpButton();
    return QWidget::eventFilter(watched, event);
}

// ---- Links

void AgentChatScaffoldView::handleChatLink(const QUrl& link)
{
    if (m_chat && m_projects)
        m_projects->handleChatLink(m_chat, link);
}
