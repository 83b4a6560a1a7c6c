/*
 * Lists a session's background tasks as cards under two optional header lines, or shows a
 * placeholder when there are none. Every change of the tasks and every toggle ends in rebuild(),
 * which reuses the card of each task that is still there, fills it anew through fillCard() and
 * fillContent(), and deletes the rest. Between rebuilds a one-second timer refreshes just the
 * scale line of running tasks. The set of opened cards and the keyboard's current card are
 * remembered by lasting key rather than by widget or position, so both survive a rebuild. Keyboard
 * focus passes through moveFocus() and eventFilter(), which keep a single Tab stop in the list.
 */
#include "BackgroundPanelView.h"

#include "BackgroundWorkSummary.h"
#include "WorkflowProgressSection.h"
#include "ui/kit/PlainLabel.h"

#include <agent/session/ProjectChat.h>
#include <agent/text/GraphemeText.h>
#include <ui/kit/AlertText.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/kit/MiddleCutLabel.h>
#include <ui/kit/PlainTextView.h>
#include <ui/kit/Spinner.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// Builds an icon and a label side by side. The label is handed back through textOut for callers
// that need to name it or let it wrap.
QWidget* symbolText(const QString& symbol, const QString& text, FontRole font, TintRole tint, QWidget* parent,
                    QLabel** textOut = nullptr)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The icon takes the height of the text's font, so the two line up in any role.
    auto* icon =
        new SymbolLabel(symbol, ViewStyle::tint(tint), QFontMetrics(ViewStyle::font(font)).height(), row);
    layout->addWidget(icon);
    QLabel* label = PlainLabel::make(text, font, tint, row);
    layout->addWidget(label);
    layout->addStretch(1);
    if (textOut)
        *textOut = label;
    return row;
}

// One task: a faintly filled rounded card whose whole rectangle takes the click. Worked by keys as a row of
// a list: Return, Enter and Space open or close it, the arrows go on to the card above or below.
class TaskCard : public QWidget {
public:
    // The card has no meta-object of its own, so it reports through callbacks instead of signals.
    TaskCard(std::function<void(TaskCard*)> onToggle, std::function<void(TaskCard*, int)> onMove,
             QWidget* parent)
        : QWidget(parent), m_onToggle(std::move(onToggle)), m_onMove(std::move(onMove))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    bool expandable() const { return m_expandable; }
    bool expanded() const { return m_expanded; }
    // What the card shows, made anew for every change of its task; the card itself stays, and with it
    // the focus it may hold.
    void setContent(QWidget* content, bool expandable, bool expanded)
    {
        // The old content is deleted at once, so this must not run from an event handler inside
        // that content. Clicks and presses are therefore deferred before they lead here.
        delete m_content;
        m_content = content;
        m_expandable = expandable;
        m_expanded = expanded;
        layout()->addWidget(content);
        // A child made under an already visible card starts hidden, so it is shown explicitly.
        content->show();
    }
    void toggle()
    {
        // Mouse, keys and the accessible press all come through here, so this one test keeps a
        // card with nothing more to show from reacting.
        if (m_expandable && m_onToggle)
            m_onToggle(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, ViewStyle::tint(TintRole::secondary, 0.06));
    }
    // Accepting the press makes the card the receiver of the matching release; an ignored press
    // would go on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on the release, so a press can still be called off by dragging out of the card.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            toggle();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Keys of the number pad carry the keypad modifier and count as plain ones. Combinations
        // with Shift, Ctrl or Alt are left to the base class, which lets them travel on to the
        // parent.
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            QWidget::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // A held key toggles once instead of flickering; its repeats are swallowed all the
            // same.
            if (!event->isAutoRepeat())
                toggle();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The keyboard works the list: the card it moves to shows its ring.
            window()->setAttribute(Qt::WA_KeyboardFocusChange);
            if (m_onMove)
                m_onMove(this, event->key());
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    std::function<void(TaskCard*)> m_onToggle;
    std::function<void(TaskCard*, int)> m_onMove;
    QPointer<QWidget> m_content;
    bool m_expandable = false;
    bool m_expanded = false;
};

// The cards: a list a screen reader reads row by row.
class CardList : public QWidget {
public:
    using QWidget::QWidget;
};

// A card as a screen reader hears it: a row of the list, named by its label, that says whether it opens and
// is open, and whose press opens or closes it as a click does.
class TaskCardAccessible : public QAccessibleWidget {
public:
    explicit TaskCardAccessible(TaskCard* card) : QAccessibleWidget(card, QAccessible::ListItem) {}
    TaskCard* card() const { return static_cast<TaskCard*>(widget()); }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = card()->expandable();
        // At most one of expanded and collapsed is set, and a card that cannot open reports
        // neither.
        state.expanded = card()->expandable() && card()->expanded();
        state.collapsed = card()->expandable() && !card()->expanded();
        // True for the card itself, not for a text inside it that was clicked to select.
        state.focused = QApplication::focusWidget() == card();
        return state;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // The press is offered only where toggle() would do something, and it comes before the
        // actions of the base class.
        if (card()->expandable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        // Other actions, such as setting the focus, stay with the base class.
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Queued, as a click is: the caller is answered before the card is filled anew.
        QMetaObject::invokeMethod(
            card(),
            [card = QPointer<TaskCard>(card())] {
                if (card)
                    card->toggle();
            },
            Qt::QueuedConnection);
    }
};

QAccessibleInterface* cardFactory(const QString&, QObject* object)
{
    // Asked for every object, some built without type information: only widgets are looked at.
    if (!QWidget::staticMetaObject.cast(object))
        return nullptr;
    // Neither class declares Q_OBJECT, so their class name reads as QWidget and only a
    // dynamic_cast tells them apart.
    if (auto* card = dynamic_cast<TaskCard*>(object))
        return new TaskCardAccessible(card);
    // CardList adds nothing to QWidget but a type that can be recognised here, which gives the
    // container the role of a list.
    if (auto* list = dynamic_cast<CardList*>(object))
        return new QAccessibleWidget(list, QAccessible::List);
    return nullptr;
}

QString statusWord(BackgroundTask::Status status)
{
    switch (status) {
    case BackgroundTask::Status::running:
        return u"실행 중"_s;
    case BackgroundTask::Status::completed:
        return u"완료"_s;
    case BackgroundTask::Status::failed:
        return u"실패"_s;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a status is added.
    return {};
}

QWidget* statusBadge(BackgroundTask::Status status, QWidget* parent)
{
    if (status == BackgroundTask::Status::running) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto* spinner = new Spinner(row);
        spinner->setFixedSize(12, 12);
        layout->addWidget(spinner);
        layout->addWidget(PlainLabel::make(u"실행 중"_s, FontRole::caption2, TintRole::secondary, row));
        return row;
    }
    // Running has returned above, so whatever is not completed gets the red failure badge.
    const bool done = status == BackgroundTask::Status::completed;
    return symbolText(done ? u"checkmark.circle.fill"_s : u"xmark.octagon.fill"_s, statusWord(status),
                      FontRole::caption2, done ? TintRole::green : TintRole::red, parent);
}

// The kind badge: a capsule tinted with the accent colour.
class KindBadge : public QLabel {
public:
    KindBadge(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        // The text can be a task's own type, which must not be read as markup.
        setTextFormat(Qt::PlainText);
        QFont font = ViewStyle::font(FontRole::caption);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        setContentsMargins(6, 2, 6, 2);
        // Fixed in both directions, so the header row cannot stretch the capsule beyond its text
        // and margins.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(path, ViewStyle::tint(TintRole::accent, 0.15));
        // QLabel opens its own painter on this widget, and two painters may not be active on it at
        // once. The label then draws its text over the capsule.
        p.end();
        QLabel::paintEvent(event);
    }
};

// Selectable text as tall as it needs at the card's width, broken anywhere in a long path or word, so it
// never makes the card wider than the panel.
PlainTextView* wrappedText(const QString& text, FontRole font, TintRole tint, const QString& name,
                           QWidget* parent)
{
    auto* view = new PlainTextView(parent);
    view->setObjectName(name);
    // Selected with the mouse and read inside its card: the card is the keyboard's stop, not each text.
    view->setFocusPolicy(Qt::ClickFocus);
    view->setFont(ViewStyle::font(font));
    view->setTextColor(ViewStyle::tint(tint));
    view->setText(text);
    return view;
}

// Lets a label wrap or clip inside the card instead of widening it to its longest word.
QLabel* narrowable(QLabel* label)
{
    // An explicit minimum takes precedence over the label's own minimum hint, which for wrapped
    // text follows its longest word.
    label->setMinimumWidth(1);
    return label;
}

} // namespace

BackgroundPanelView::BackgroundPanelView(ProjectChat* chat, QWidget* parent) : QWidget(parent), m_chat(chat)
{
    // Runs once per process, and before the first rebuild() makes cards; without the factory they
    // would be read as plain widgets.
    static const bool factory = [] {
        QAccessible::installFactory(cardFactory);
        return true;
    }();
    Q_UNUSED(factory);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Makes one header line and hands back both the row, to be hidden or given a tooltip, and the
    // label, to be given text.
    const auto headerRow = [this](const QString& symbol, QLabel** label) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(6);
        layout->addWidget(new SymbolLabel(symbol, ViewStyle::tint(TintRole::tertiary),
                                          QFontMetrics(ViewStyle::font(FontRole::caption2)).height(), row));
        *label = PlainLabel::make({}, FontRole::caption2, TintRole::secondary, row);
        layout->addWidget(*label, 1);
        return row;
    };
    m_tokenRow = headerRow(u"gauge.with.dots.needle.33percent"_s, &m_tokenLine);
    column->addWidget(m_tokenRow);
    auto* tokenDivider = new QFrame(this);
    tokenDivider->setFrameShape(QFrame::HLine);
    // refreshHeader() finds the divider by this name and uses it unchecked, so both places must
    // change together. The same holds for the stream divider.
    tokenDivider->setObjectName(u"tokenDivider"_s);
    column->addWidget(tokenDivider);
    m_streamRow = headerRow(u"questionmark.square.dashed"_s, &m_streamLine);
    column->addWidget(m_streamRow);
    auto* streamDivider = new QFrame(this);
    streamDivider->setFrameShape(QFrame::HLine);
    streamDivider->setObjectName(u"streamDivider"_s);
    column->addWidget(streamDivider);

    auto* content = new QWidget(this);
    // Holds two pages, the placeholder and the scrolled cards; rebuild() chooses between them.
    m_content = new QStackedLayout(content);
    m_empty = new ContentUnavailableView(
        u"백그라운드 작업 없음"_s, u"square.stack.3d.up.slash"_s,
        u"이 세션이 워크플로를 돌리거나 Task/Agent 도구로 하위 에이전트를 띄우면 여기에 나타납니다."_s,
        content);
    m_content->addWidget(m_empty);
    m_scroll = new QScrollArea(content);
    // The cards are the stops of the keyboard's road, and the scroll area follows the one with the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list is resized to the width of the viewport and cannot scroll sideways. What goes into
    // a card therefore has to wrap, cut or clip instead of asking for more width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards = new CardList;
    m_cards->setAccessibleName(u"백그라운드 작업 목록"_s);
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(12, 12, 12, 12);
    m_cardsLayout->setSpacing(8);
    m_scroll->setWidget(m_cards);
    // Has to follow setWidget(), which turns the list's background filling on. With both off, the
    // panel's own background shows between the cards.
    m_cards->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->addWidget(m_scroll);
    column->addWidget(content, 1);

    // Only configured here; rebuild() starts and stops it.
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &BackgroundPanelView::tick);
    // Without a chat nothing is connected, and the calls below leave the header lines hidden and
    // the placeholder shown.
    if (m_chat) {
        connect(m_chat, &ProjectChat::backgroundTasksChanged, this, &BackgroundPanelView::rebuild);
        connect(m_chat, &ProjectChat::sessionTokensChanged, this, &BackgroundPanelView::refreshHeader);
        connect(m_chat, &ProjectChat::streamObservationChanged, this, &BackgroundPanelView::refreshHeader);
    }
    refreshHeader();
    rebuild();
}

// ---- Texts

QString BackgroundPanelView::displaySummary(const QString& summary)
{
    // Counted in graphemes, so a composed character or emoji is neither split nor counted twice. A
    // text of exactly kSummaryKeep + kSummaryAllowance is shown whole; one more character cuts it
    // back to kSummaryKeep and reports kSummaryAllowance + 1 as left out. The allowance avoids a
    // cut that would hide only a few characters.
    const qsizetype length = GraphemeText::count(summary);
    if (length <= kSummaryKeep + kSummaryAllowance)
        return summary;
    return GraphemeText::left(summary, kSummaryKeep) + u"\n… (이후 "_s +
           QString::number(length - kSummaryKeep) + u"자 생략)"_s;
}

bool BackgroundPanelView::isExpandable(const BackgroundTask& task)
{
    // A single log entry is not enough, since a running card already shows its latest one. The
    // summary and output file count by being present, even when their text is empty.
    return task.activityLog.size() > 1 || task.summary || task.outputFile;
}

QString BackgroundPanelView::expandHint(const BackgroundTask& task)
{
    if (!isExpandable(task))
        return {};
    QStringList parts;
    if (task.activityLog.size() > 1)
        parts << u"활동 "_s + QString::number(task.activityLog.size()) + u"개"_s;
    // The output file is named only when there is no summary, though an opened card shows both.
    // Three entries, a summary and a file give "활동 3개 · 요약" in the hint.
    if (task.summary)
        parts << u"요약"_s;
    else if (task.outputFile)
        parts << u"산출물"_s;
    return u"탭하면 "_s + parts.join(u" · "_s) + u" 보기"_s;
}

QString BackgroundPanelView::cardLabel(const BackgroundTask& task)
{
    QString label = task.type + u", "_s + statusWord(task.status);
    // Spoken as part of the name, so a listener does not take an old record for work in progress.
    if (task.isRestored)
        label += u", 이전 세션의 기록 — 지금 도는 작업이 아닙니다"_s;
    if (!task.description.isEmpty())
        label += u", "_s + task.description;
    return label;
}

// ---- Building

void BackgroundPanelView::refreshHeader()
{
    const std::optional<QString> tokens =
        m_chat ? BackgroundWorkSummary::sessionLine(m_chat->sessionTokens()) : std::nullopt;
    m_tokenRow->setVisible(tokens.has_value());
    findChild<QFrame*>(u"tokenDivider"_s)->setVisible(tokens.has_value());
    // A value here implies a chat, so m_chat may be used without another test.
    if (tokens) {
        m_tokenLine->setText(*tokens);
        m_tokenRow->setToolTip(BackgroundWorkSummary::sessionDetail(*m_chat->sessionTokens()));
    }
    const std::optional<QString> stream = m_chat ? m_chat->streamObservation().summaryLine() : std::nullopt;
    m_streamRow->setVisible(stream.has_value());
    findChild<QFrame*>(u"streamDivider"_s)->setVisible(stream.has_value());
    if (stream) {
        m_streamLine->setText(*stream);
        // A tooltip that looks like markup is rendered as rich text. Converting escapes the detail
        // text and keeps its line breaks.
        m_streamRow->setToolTip(Qt::convertFromPlainText(m_chat->streamObservation().detailText()));
    }
}

bool BackgroundPanelView::showsEmptyState() const
{
    return m_content->currentWidget() == m_empty;
}

namespace {

// What stays the same over a task's life: the tool call that started it, else its id.
QString lastingKey(const BackgroundTask& task)
{
    // When the tool call's id is present, the task's own id may change without costing the card,
    // its open state or its focus.
    return task.toolUseId.value_or(task.id);
}

bool names(const BackgroundTask& task, const QString& taskId)
{
    // Callers may pass either id. An absent tool call id equals no string, so it cannot match by
    // accident.
    return task.id == taskId || task.toolUseId == taskId;
}

} // namespace

QWidget* BackgroundPanelView::card(const QString& taskId) const
{
    for (QWidget* child : cards())
        if (child->property("taskId").toString() == taskId ||
            child->property("toolUseId").toString() == taskId)
            return child;
    return nullptr;
}

QList<QWidget*> BackgroundPanelView::cards() const
{
    // The order of the layout is the order on screen. The trailing stretch has no widget and is
    // skipped, and while rebuild() has the layout emptied this list is empty too.
    QList<QWidget*> shown;
    for (int i = 0; i < m_cardsLayout->count(); ++i)
        if (QWidget* widget = m_cardsLayout->itemAt(i)->widget())
            shown.append(widget);
    return shown;
}

void BackgroundPanelView::moveFocus(QWidget* from, int key)
{
    const QList<QWidget*> all = cards();
    const qsizetype at = all.indexOf(from);
    if (at < 0 || all.isEmpty())
        return;
    qsizetype to = at;
    // The ends do not wrap: Up on the first card and Down on the last stay where they are.
    if (key == Qt::Key_Up)
        to = std::max<qsizetype>(0, at - 1);
    else if (key == Qt::Key_Down)
        to = std::min<qsizetype>(all.size() - 1, at + 1);
    else if (key == Qt::Key_Home)
        to = 0;
    else if (key == Qt::Key_End)
        to = all.size() - 1;
    // setFocus() works even on a card whose policy is NoFocus. The FocusIn that follows reaches
    // eventFilter(), which moves the Tab stop to this card.
    all.at(to)->setFocus(Qt::OtherFocusReason);
}

void BackgroundPanelView::placeStop()
{
    // One stop for the whole list, on the card the keyboard was last on (else the first).
    const QList<QWidget*> all = cards();
    // The remembered card may have left the list. With cards A, B and C and B remembered, Tab
    // stops at B; once B is gone, it stops at the first card.
    const bool known = std::any_of(all.cbegin(), all.cend(), [this](QWidget* card) {
        return card->property("lastingKey").toString() == m_currentCard;
    });
    for (qsizetype i = 0; i < all.size(); ++i) {
        const bool stop = known ? all.at(i)->property("lastingKey").toString() == m_currentCard : i == 0;
        // TabFocus takes no focus from clicks, so a mouse press toggles a card without moving the
        // keyboard's place.
        all.at(i)->setFocusPolicy(stop ? Qt::TabFocus : Qt::NoFocus);
    }
}

bool BackgroundPanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // The filter is installed on the cards alone, so focus taken by a text inside one does not
        // move the stop.
        if (auto* card = qobject_cast<QWidget*>(watched); card && cards().contains(card)) {
            m_currentCard = card->property("lastingKey").toString();
            placeStop();
            m_scroll->ensureWidgetVisible(card, 0, 0);
        }
    }
    // The event is observed, not consumed, so the card still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

bool BackgroundPanelView::isExpanded(const QString& taskId) const
{
    if (m_chat)
        for (const BackgroundTask& task : m_chat->backgroundTasks())
            if (names(task, taskId))
                return m_expanded.contains(lastingKey(task));
    // A task that is not in the list cannot be resolved to its lasting key, so the given id is
    // tried as the key itself.
    return m_expanded.contains(taskId);
}

void BackgroundPanelView::toggle(const QString& taskId)
{
    if (!m_chat)
        return;
    for (const BackgroundTask& task : m_chat->backgroundTasks()) {
        // Both ids are accepted, and a match that has nothing to open is passed over.
        if (!names(task, taskId) || !isExpandable(task))
            continue;
        // remove() returns false when the key was not there, so the two lines together flip the
        // state.
        if (!m_expanded.remove(lastingKey(task)))
            m_expanded.insert(lastingKey(task));
        rebuild();
        return;
    }
}

void BackgroundPanelView::rebuild()
{
    const QList<BackgroundTask> tasks = m_chat ? m_chat->backgroundTasks() : QList<BackgroundTask>();
    // Read before the layout is taken apart, and put back once the cards are in place again.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // A task keeps its card while it lasts, so the card the keyboard is on keeps the focus through every
    // change of the list; only what a card shows is made anew.
    QHash<QString, TaskCard*> kept;
    // The cast holds because the only widgets this layout receives are TaskCards.
    for (QWidget* widget : cards())
        kept.insert(widget->property("lastingKey").toString(), static_cast<TaskCard*>(widget));
    // The old order is needed to place the focus of a removed card, and must be taken before the
    // layout is emptied, since cards() reads the layout.
    const QList<QWidget*> before = cards();
    // Deleting a layout item leaves its widget alive as a child of the list, so the cards can be
    // added again in the new order.
    while (QLayoutItem* item = m_cardsLayout->takeAt(0))
        delete item;
    bool running = false;
    QList<QWidget*> placed;
    for (const BackgroundTask& task : tasks) {
        // Taking a card out of the map marks it as used; what is left there after the loop belongs
        // to tasks that are gone.
        TaskCard* card = kept.take(lastingKey(task));
        if (!card) {
            card = new TaskCard(
                // The click's handler is still running in the card's content: the content goes after it.
                [this](TaskCard* on) {
                    // The zero timer fires after the current event has been handled. By then the
                    // card may be gone, hence the pointer check, and the id is read at that moment
                    // in case the card was refilled.
                    QTimer::singleShot(0, this, [this, on = QPointer<TaskCard>(on)] {
                        if (on)
                            toggle(on->property("taskId").toString());
                    });
                },
                [this](TaskCard* on, int key) { moveFocus(on, key); }, m_cards);
            // Reused cards already carry the filter, so it is installed only on a new one.
            card->installEventFilter(this);
        }
        fillCard(card, task);
        m_cardsLayout->addWidget(card);
        placed.append(card);
        running = running || task.status == BackgroundTask::Status::running;
    }
    // Takes up the spare height so that few cards stay at the top. It was removed with the other
    // items above and has to be added each time.
    m_cardsLayout->addStretch(1);
    // A card whose task is gone hands the focus it held to the card now in its place.
    QWidget* focus = QApplication::focusWidget();
    for (TaskCard* gone : std::as_const(kept)) {
        const bool heldFocus = focus && (focus == gone || gone->isAncestorOf(focus));
        // The old position, limited to the new length, picks the heir. If B of A, B, C goes, index
        // 1 is now C; if C goes, index 2 is limited to 1, which is B.
        const qsizetype at = before.indexOf(gone);
        delete gone;
        if (heldFocus && !placed.isEmpty())
            placed.at(std::min(at, placed.size() - 1))->setFocus(Qt::OtherFocusReason);
    }
    // Runs once the final cards are laid out, because new cards have no policy yet and the
    // remembered one may have gone.
    placeStop();
    m_content->setCurrentWidget(tasks.isEmpty() ? m_empty : static_cast<QWidget*>(m_scroll));
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // A ticker that already runs is left alone; restarting it on every change would keep putting
    // off the next tick while changes arrive quickly.
    if (running && !m_ticker.isActive())
        m_ticker.start();
    else if (!running)
        m_ticker.stop();
}

// Changes only the text of one label per running card. A rebuild every second would replace the
// contents and lose a selection being made in them.
void BackgroundPanelView::tick()
{
    if (!m_chat)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const BackgroundTask& task : m_chat->backgroundTasks()) {
        if (task.status != BackgroundTask::Status::running)
            continue;
        if (QWidget* found = card(task.id))
            if (auto* scale = found->findChild<QLabel*>(u"scale"_s))
                scale->setText(BackgroundWorkSummary::line(task, now));
    }
}

void BackgroundPanelView::fillCard(QWidget* into, const BackgroundTask& task)
{
    auto* taskCard = static_cast<TaskCard*>(into);
    // card(), toggle() and the focus code identify a card by these properties. They are written on
    // every fill, since a reused card may get a new id under the same lasting key.
    taskCard->setProperty("taskId", task.id);
    // An invalid variant removes the property, so no earlier tool call id lingers on a reused
    // card.
    taskCard->setProperty("toolUseId", task.toolUseId ? QVariant(*task.toolUseId) : QVariant());
    taskCard->setProperty("lastingKey", lastingKey(task));
    const bool expandable = isExpandable(task);
    // The opened set may still hold the key of a task that has nothing to open, so both conditions
    // are needed.
    const bool expanded = expandable && m_expanded.contains(lastingKey(task));
    // The name and description are set only when they differ, so a rebuild without a visible
    // change gives assistive tools nothing to repeat.
    if (taskCard->accessibleName() != cardLabel(task))
        taskCard->setAccessibleName(cardLabel(task));
    const QString hint = !expandable ? QString() : expanded ? u"접으려면 누르세요"_s : expandHint(task);
    if (taskCard->accessibleDescription() != hint)
        taskCard->setAccessibleDescription(hint);
    if (expandable)
        taskCard->setCursor(Qt::PointingHandCursor);
    else
        taskCard->unsetCursor();
    // The new content is filled completely before setContent() deletes the old one and takes its
    // place.
    auto* card = new QWidget(taskCard);
    fillContent(card, task);
    taskCard->setContent(card, expandable, expanded);
}

// Adds the parts from top to bottom: header, record notice, description, scale, progress and
// latest activity. A card with nothing to open ends there, a closed one ends with the hint, and an
// open one goes on with history, summary and output file.
void BackgroundPanelView::fillContent(QWidget* card, const BackgroundTask& task)
{
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    // Either sign is enough, so a task with a workflow name gets the workflow badge whatever its
    // raw type says.
    const bool workflow = task.taskTypeRaw == u"local_workflow"_s || task.workflowName.has_value();
    header->addWidget(new KindBadge(workflow ? u"워크플로"_s : task.type, card));
    if (task.workflowName) {
        auto* name = new MiddleCutLabel(*task.workflowName, card);
        name->setFont(ViewStyle::font(FontRole::captionMono));
        QPalette ink = name->palette();
        ink.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::secondary));
        name->setPalette(ink);
        name->setObjectName(u"workflowName"_s);
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        header->addWidget(name, 1);
    }
    // Either the name or this stretch takes the spare width, so the status badge sits at the right
    // edge in both cases.
    header->addStretch(task.workflowName ? 0 : 1);
    header->addWidget(statusBadge(task.status, card));
    column->addLayout(header);

    if (task.isRestored) {
        QLabel* text = nullptr;
        column->addWidget(symbolText(u"clock.arrow.circlepath"_s,
                                     u"이전 세션의 기록 — 지금 도는 작업이 아닙니다"_s, FontRole::caption2,
                                     TintRole::tertiary, card, &text));
        text->setWordWrap(true);
        narrowable(text);
    }
    if (!task.description.isEmpty()) {
        QLabel* description = PlainLabel::make(task.description, FontRole::callout, TintRole::primary, card);
        description->setWordWrap(true);
        narrowable(description);
        // Room for two lines and two spare pixels: with a line spacing of 18 that is 38, and
        // further lines are clipped.
        description->setMaximumHeight(2 * QFontMetrics(description->font()).lineSpacing() + 2);
        column->addWidget(description);
    }
    const QString scaleText = BackgroundWorkSummary::line(task, QDateTime::currentDateTimeUtc());
    if (!scaleText.isEmpty()) {
        QLabel* scale = PlainLabel::make(scaleText, FontRole::caption2MonoDigits, TintRole::secondary, card);
        // tick() finds the label by this name to bring its text up to date.
        scale->setObjectName(u"scale"_s);
        narrowable(scale);
        column->addWidget(scale);
    }
    if (task.progress)
        column->addWidget(new WorkflowProgressSection(*task.progress, card));
    if (task.status == BackgroundTask::Status::running && !task.activityLog.isEmpty()) {
        QLabel* latest =
            PlainLabel::make(task.activityLog.last(), FontRole::captionMono, TintRole::secondary, card);
        latest->setObjectName(u"latest"_s);
        // Ignoring the width hint lets a long entry be clipped at the card's edge instead of
        // widening the card.
        latest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        column->addWidget(latest);
    }
    if (!isExpandable(task))
        return;
    // The same key as in fillCard() decides, so the content agrees with the state the card
    // reports.
    if (!m_expanded.contains(lastingKey(task))) {
        QLabel* hint = PlainLabel::make(expandHint(task), FontRole::caption2, TintRole::tertiary, card);
        hint->setObjectName(u"hint"_s);
        column->addWidget(hint);
        return;
    }
    if (task.activityLog.size() > 1) {
        // The overflow counts towards the total although its entries are not in the log. If
        // kHistoryShown were 20, a log of 50 with an overflow of 30 would give a total of 80, show
        // the last 20 and report 60 as hidden.
        const qsizetype total = task.activityLog.size() + task.activityOverflow;
        // A log shorter than the limit would give a negative start, so that is raised to 0 and the
        // whole log is shown.
        const QStringList shown =
            task.activityLog.mid(std::max<qsizetype>(0, task.activityLog.size() - kHistoryShown));
        const qsizetype hidden = task.activityLog.size() - shown.size() + task.activityOverflow;
        QLabel* title = nullptr;
        column->addWidget(symbolText(u"list.bullet"_s, u"활동 "_s + QString::number(total),
                                     FontRole::caption2, TintRole::secondary, card, &title));
        title->setObjectName(u"historyTitle"_s);
        if (hidden > 0) {
            QLabel* more = PlainLabel::make(u"… 이전 "_s + QString::number(hidden) + u"개 생략"_s,
                                            FontRole::caption2, TintRole::tertiary, card);
            more->setObjectName(u"historyMore"_s);
            column->addWidget(more);
        }
        for (const QString& entry : shown) {
            auto* row = new QHBoxLayout;
            row->setSpacing(5);
            // Aligned to the top, so the arrow stays beside the first line when the entry wraps.
            row->addWidget(new SymbolLabel(u"arrow.turn.down.right"_s, ViewStyle::tint(TintRole::tertiary),
                                           QFontMetrics(ViewStyle::font(FontRole::caption2)).height(), card),
                           0, Qt::AlignTop);
            row->addWidget(
                wrappedText(entry, FontRole::captionMono, TintRole::secondary, u"historyEntry"_s, card), 1);
            column->addLayout(row);
        }
    }
    if (task.summary)
        column->addWidget(wrappedText(displaySummary(*task.summary), FontRole::caption, TintRole::secondary,
                                      u"summary"_s, card));
    if (task.outputFile) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(new SymbolLabel(u"doc"_s, ViewStyle::tint(TintRole::secondary),
                                       QFontMetrics(ViewStyle::font(FontRole::caption2)).height(), card));
        auto* path = new MiddleCutLabel(*task.outputFile, card);
        path->setFont(ViewStyle::font(FontRole::caption2));
        QPalette ink = path->palette();
        ink.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::secondary));
        path->setPalette(ink);
        // The label may cut the middle out of a long path, so the tooltip is made from the whole
        // of it.
        path->setToolTip(AlertText::plainToolTip(*task.outputFile));
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        path->setObjectName(u"outputFile"_s);
        row->addWidget(path, 1);
        column->addLayout(row);
    }
}
