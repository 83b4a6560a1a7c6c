#include "SessionTabBar.h"

#include <ui/kit/SidewaysScrollArea.h>

#include "ui/kit/AccessibleControls.h"
#include "ui/kit/ProjectColorTile.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/ViewStyle.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <runtime/ProjectService.h>

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

QFont chipFont()
{
    QFont f = ViewStyle::font(ViewStyle::FontRole::body);
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 12.0 / 13.0);
    return f;
}

// The height of one line of `text`: with letters drawn from a fallback font (Hangul in a Latin font) the
// line is that font's, often taller than the chip's own font's.
int lineHeight(const QString& text, const QFont& font)
{
    QTextLayout layout(text.isEmpty() ? u" "_s : text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return int(std::ceil(line.height()));
}

// A squeezed chip shows its title cut with an ellipsis, not clipped mid-letter.
class ChipTitle : public QLabel {
public:
    using QLabel::QLabel;

    void setFullText(const QString& text)
    {
        m_full = text;
        m_line = lineHeight(text, font());
        updateGeometry();
        elide();
    }
    int line() const { return m_line; }

    QSize sizeHint() const override
    {
        const int width = std::min(maxWidth, fontMetrics().horizontalAdvance(m_full) + 1);
        return {width, m_line};
    }
    QSize minimumSizeHint() const override { return {minimumWidth(), m_line}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    static constexpr int maxWidth = 140;

    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::min(maxWidth, width()))); }

    QString m_full;
    int m_line = 0;
};

} // namespace

// --- Chip
// ---------------------------------------------------------------------------------------------------

SessionTabChip::SessionTabChip(SessionTabBar& bar, ProjectChat& chat, QWidget* parent)
    : QWidget(parent), m_bar(bar), m_chat(&chat), m_id(chat.id())
{
    // A screen reader's press selects the tab as a click does.
    AccessibleControls::pressable(
        this, QAccessible::PageTab,
        [this] {
            if (m_bar.onSelectSession)
                m_bar.onSelectSession(m_id);
        },
        [this] { return m_active; });
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    // A stop on the keyboard's road: Return or Space selects the tab as a click does. A click leaves the
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setMaximumWidth(200);
    // In a full row the chips keep their width and the row scrolls instead.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    m_row = row;
    row->setContentsMargins(10, chipInset, 10, chipInset);
    row->setSpacing(6);
    m_tile = new ProjectColorTile(chat.alias(), 13, std::nullopt, this);
    row->addWidget(m_tile);
    m_title = new ChipTitle(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(chipFont());
    m_title->setMinimumWidth(20);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_title, 1);
    m_spinner = new Spinner(this);
    m_spinner->setFixedSize(13, 13);
    m_spinner->setToolTip(u"실행 중"_s);
    row->addWidget(m_spinner);
    m_shield =
        new SymbolLabel(u"shield.lefthalf.filled"_s, ViewStyle::tint(ViewStyle::TintRole::orange), 11, this);
    m_shield->setFixedSize(13, 13);
    m_shield->setToolTip(u"승인 대기 — 권한 요청에 응답이 필요합니다"_s);
    row->addWidget(m_shield);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setFixedSize(14, 14);
    m_close->setIconSize(QSize(8, 8));
    m_close->setIcon(SymbolIcon::icon(u"xmark"_s, ViewStyle::tint(ViewStyle::TintRole::primary)));
    m_close->setToolTip(u"세션 닫기"_s);
    m_close->setAccessibleName(u"세션 닫기"_s);
    m_close->setStyleSheet(u"QToolButton { border: none; padding: 0; }"_s);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_bar.onCloseSession && m_chat)
            m_bar.onCloseSession(m_chat);
    });
    row->addWidget(m_close);
    connect(&chat, &ProjectChat::titleChanged, this, &SessionTabChip::refresh);
    connect(&chat, &ProjectChat::isRunningChanged, this, &SessionTabChip::refresh);
    connect(&chat, &ProjectChat::pendingPermissionChanged, this, &SessionTabChip::refresh);
    refresh();
}

QString SessionTabChip::titleText() const
{
    return m_chat ? m_chat->title() : QString();
}

void SessionTabChip::setActive(bool active)
{
    m_active = active;
    refresh();
}

void SessionTabChip::setColor(const QColor& color)
{
    m_tile->setColor(color);
}

void SessionTabChip::setCut(bool cut)
{
    if (cut == m_cut)
        return;
    m_cut = cut;
    // A mask beside the chip leaves nothing of it, its close button included, to draw or to click.
    if (cut)
        setMask(QRegion(-1, -1, 1, 1));
    else
        clearMask();
}

void SessionTabChip::refresh()
{
    // The session may be gone while its chip waits for deletion.
    if (!m_chat)
        return;
    const bool waiting = m_chat->pendingPermission().has_value();
    const bool running = !waiting && m_chat->isRunning();
    m_shield->setVisible(waiting);
    m_spinner->setVisible(running);
    auto* title = static_cast<ChipTitle*>(m_title);
    title->setFullText(m_chat->title());
    // The chip stays within the strip's height, whatever font its title's letters come from: a taller
    // line takes from the space above and below it, so the strip never has more to show than its height.
    const int inset = std::clamp((SessionTabBar::chipRoom - title->line()) / 2, 0, chipInset);
    m_row->setContentsMargins(10, inset, 10, inset);
    QPalette titlePalette = m_title->palette();
    QColor text = ViewStyle::tint(ViewStyle::TintRole::primary);
    text.setAlphaF(m_active ? 1.0 : 0.8);
    titlePalette.setColor(QPalette::WindowText, text);
    m_title->setPalette(titlePalette);
    auto* closeOpacity = m_close;
    closeOpacity->setIcon(SymbolIcon::icon(
        u"xmark"_s, ViewStyle::tint(ViewStyle::TintRole::primary, m_active || m_hover ? 1.0 : 0.35)));
    QString label = m_chat->title() + u" 세션 탭"_s;
    if (waiting)
        label += u", 승인 대기 중"_s;
    else if (running)
        label += u", 실행 중"_s;
    setAccessibleName(label);
    update();
}

void SessionTabChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    if (m_active)
        painter.fillPath(shape, ViewStyle::tint(ViewStyle::TintRole::primary, 0.1));
    else if (m_hover)
        painter.fillPath(shape, ViewStyle::tint(ViewStyle::TintRole::primary, 0.05));
    if (m_active)
        painter.fillRect(QRect(4, height() - 2, width() - 8, 2),
                         ViewStyle::tint(ViewStyle::TintRole::accent));
}

void SessionTabChip::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    refresh();
    QWidget::enterEvent(event);
}

void SessionTabChip::leaveEvent(QEvent* event)
{
    m_hover = false;
    refresh();
    QWidget::leaveEvent(event);
}

void SessionTabChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void SessionTabChip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressAt.reset();
    m_bar.dragStarted(m_id);
    auto* mime = new QMimeData;
    mime->setData(SessionTabBar::tabMimeType, idText(m_id).toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    drag->exec(Qt::MoveAction);
}

void SessionTabChip::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked =
        m_pressAt && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressAt.reset();
    if (clicked && m_bar.onSelectSession)
        m_bar.onSelectSession(m_id);
}

void SessionTabChip::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_bar.onSelectSession)
            m_bar.onSelectSession(m_id);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SessionTabChip::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasFormat(SessionTabBar::tabMimeType))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_bar.dragEntered(m_id);
}

void SessionTabChip::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(SessionTabBar::tabMimeType))
        return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SessionTabChip::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(SessionTabBar::tabMimeType))
        return event->ignore();
    m_bar.dropPerformed();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// --- Bar
// -------------------------------------------------------------------------------------------------------

namespace {

// The strip of chips, as wide as its chips where the bar has room, narrower (and scrolled) where not,
// so the new-session button after it follows the last chip and never leaves the bar.
class TabStrip : public SidewaysScrollArea {
public:
    explicit TabStrip(QWidget* parent) : SidewaysScrollArea(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override
    {
        const int content = widget() ? widget()->sizeHint().width() : 0;
        return {content + 2 * frameWidth(), SidewaysScrollArea::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {0, SidewaysScrollArea::minimumSizeHint().height()}; }

protected:
    // A chip whose title changed asks for another width: the strip follows it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return SidewaysScrollArea::eventFilter(watched, event);
    }
};

} // namespace

SessionTabBar::SessionTabBar(ProjectService& projects, QWidget* parent)
    : QWidget(parent), m_projects(projects)
{
    setFixedHeight(barHeight);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new TabStrip(this);
    m_row = new QWidget(m_scroll);
    m_row->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_row);
    // The new-session button follows the last chip as closely as the chips follow each other.
    m_rowLayout->setContentsMargins(8, rowInset, 1, rowInset);
    m_rowLayout->setSpacing(1);
    // Beside the strip, not in it: in reach however far the tabs are scrolled.
    m_new = new QToolButton(this);
    m_new->setAutoRaise(true);
    m_new->setFixedSize(28, 26);
    m_new->setIconSize(QSize(11, 11));
    m_new->setIcon(SymbolIcon::icon(u"plus"_s, ViewStyle::tint(ViewStyle::TintRole::secondary)));
    m_new->setToolTip(u"새 세션 (현재 프로젝트)"_s);
    m_new->setAccessibleName(u"새 세션 (현재 프로젝트)"_s);
    connect(m_new, &QToolButton::clicked, this, [this] {
        if (onNew)
            onNew();
    });
    m_rowLayout->addStretch(1);
    m_scroll->setWidget(m_row);
    // The row takes its new width after the chips changed; the selected chip is placed again then.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &SessionTabBar::revealActive);
    // Where the chips do not fit, two arrows beside them bring the chips out of sight back a chip at a time:
    // the mouse has a way back to the first tabs without a wheel. The keyboard has its own, through the
    // chips.
    m_back = scrollArrow(u"chevron.left"_s, u"앞쪽 탭 보기"_s);
    m_forward = scrollArrow(u"chevron.right"_s, u"뒤쪽 탭 보기"_s);
    connect(m_back, &QToolButton::clicked, this, [this] { scrollByChip(false); });
    connect(m_forward, &QToolButton::clicked, this, [this] { scrollByChip(true); });
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &SessionTabBar::refreshArrows);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &SessionTabBar::refreshArrows);
    // Chips that grow or shrink, and a bar that does, may change whether they fit with nothing to scroll
    // either way. The row moves as the strip scrolls, and the strip's room changes with the bar: either may
    // cut a chip at an edge.
    m_row->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    outer->setSpacing(0);
    outer->addWidget(m_back);
    outer->addWidget(m_scroll);
    outer->addWidget(m_forward);
    outer->addWidget(m_new);
    outer->addSpacing(trailingSpace);
    outer->addStretch(1);
    connect(&projects, &ProjectService::catalogEntriesChanged, this, &SessionTabBar::refreshColors);
}

QList<SessionTabChip*> SessionTabBar::chips() const
{
    QList<SessionTabChip*> ordered;
    for (const QUuid& id : m_openTabs)
        if (SessionTabChip* chip = m_chips.value(id))
            ordered.append(chip);
    return ordered;
}

void SessionTabBar::setTabs(const QList<QUuid>& openTabs, const std::optional<QUuid>& activeSessionId,
                            bool canNew)
{
    AgentSessionStore* store = m_projects.agentStore();
    QHash<QUuid, SessionTabChip*> kept;
    QList<QUuid> shown;
    for (const QUuid& id : openTabs) {
        ProjectChat* chat = store->session(id);
        if (!chat || kept.contains(id))
            continue;
        SessionTabChip* chip = m_chips.take(id);
        if (!chip) {
            chip = new SessionTabChip(*this, *chat, m_row);
            // Its moves within the row decide whether the strip's edge cuts it.
            chip->installEventFilter(this);
        }
        kept.insert(id, chip);
        shown.append(id);
    }
    for (SessionTabChip* gone : std::as_const(m_chips)) {
        m_rowLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_chips = kept;
    const bool reveal = activeSessionId != m_active || shown != m_openTabs;
    m_active = activeSessionId;
    m_openTabs = shown;
    // The chips in tab order, then the free rest of the row.
    while (m_rowLayout->count() > 0)
        delete m_rowLayout->takeAt(0);
    for (const QUuid& id : std::as_const(m_openTabs)) {
        SessionTabChip* chip = m_chips.value(id);
        chip->setActive(activeSessionId && *activeSessionId == id);
        m_rowLayout->addWidget(chip);
        chip->show();
    }
    m_rowLayout->addStretch(1);
    m_scroll->updateGeometry();
    m_new->setEnabled(canNew);
    refreshColors();
    // After the row has its new width.
    if (reveal)
        QMetaObject::invokeMethod(this, &SessionTabBar::revealActive, Qt::QueuedConnection);
}

void SessionTabBar::revealActive()
{
    if (!m_active)
        return;
    if (SessionTabChip* chip = m_chips.value(*m_active)) {
        m_row->layout()->activate();
        m_scroll->ensureWidgetVisible(chip, 8, 0);
    }
}

QToolButton* SessionTabBar::scrollArrow(const QString& symbol, const QString& name)
{
    auto* arrow = new QToolButton(this);
    arrow->setAutoRaise(true);
    arrow->setFixedSize(18, 26);
    arrow->setIconSize(QSize(11, 11));
    arrow->setIcon(SymbolIcon::icon(symbol, ViewStyle::tint(ViewStyle::TintRole::secondary)));
    arrow->setToolTip(name);
    arrow->setAccessibleName(name);
    // Held down, it keeps bringing chips in.
    arrow->setAutoRepeat(true);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->hide();
    return arrow;
}

bool SessionTabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_row && event->type() == QEvent::LayoutRequest)
        refreshArrows();
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        refreshCuts();
    return QWidget::eventFilter(watched, event);
}

void SessionTabBar::refreshCuts()
{
    const QWidget* view = m_scroll->viewport();
    const QRect shown = view->rect();
    for (SessionTabChip* chip : std::as_const(m_chips)) {
        const QRect at(chip->mapTo(view, QPoint(0, 0)), chip->size());
        // A chip wider than the whole strip could never be shown whole: it is shown as far as it goes.
        chip->setCut(!shown.contains(at) && at.width() <= shown.width());
    }
}

void SessionTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshArrows();
}

void SessionTabBar::refreshArrows()
{
    const QScrollBar* sideways = m_scroll->horizontalScrollBar();
    // Whether the chips fit is judged in the room the bar has for them without the arrows, not in the
    // strip's width of the moment: arrows shown while the bar catches up with a chip that grew (a spinner,
    // a longer title) would otherwise take the very room the chips fit in, and keep themselves there.
    const int room = width() - m_new->width() - trailingSpace;
    const bool overflows = m_row->minimumSizeHint().width() > room;
    m_back->setVisible(overflows);
    m_forward->setVisible(overflows);
    m_back->setEnabled(sideways->value() > sideways->minimum());
    m_forward->setEnabled(sideways->value() < sideways->maximum());
}

void SessionTabBar::scrollByChip(bool forward)
{
    // The first chip beyond the edge, even by a point, is brought wholly into view.
    QScrollBar* sideways = m_scroll->horizontalScrollBar();
    const int left = sideways->value();
    const int right = left + m_scroll->viewport()->width();
    const QList<SessionTabChip*> ordered = chips();
    SessionTabChip* next = nullptr;
    if (forward) {
        for (SessionTabChip* chip : ordered)
            if (chip->geometry().right() >= right) {
                next = chip;
                break;
            }
    } else {
        for (auto it = ordered.crbegin(); it != ordered.crend(); ++it)
            if ((*it)->geometry().left() < left) {
                next = *it;
                break;
            }
    }
    if (!next) {
        sideways->setValue(forward ? sideways->maximum() : sideways->minimum());
        return;
    }
    m_scroll->ensureWidgetVisible(next, 8, 0);
}

void SessionTabBar::refreshColors()
{
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        if (ProjectChat* chat = m_projects.agentStore()->session(it.key()))
            it.value()->setColor(ProjectColorTile::color(chat->alias(), m_projects.catalogEntries()));
}

void SessionTabBar::dragEntered(const QUuid& item)
{
    if (m_dragging && *m_dragging != item && onReorder)
        onReorder(*m_dragging, item);
}
