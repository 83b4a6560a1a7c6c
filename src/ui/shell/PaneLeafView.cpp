/*
 * Shows one leaf of the split tree as a tab bar above a stack of session screens. State flows one
 * way: setLeaf hands in the leaf, and the tab bar and the stack are brought in line with it.
 * Clicks do not touch the leaf; they go out through PaneCallbacks with the leaf's id, and their
 * effect arrives with a later setLeaf. m_activated remembers which tabs have been selected here,
 * and refreshContent uses it to decide which screens exist.
 */
#include "PaneLeafView.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/shell/EmptyStateBoard.h"
#include "ui/shell/SessionTabBar.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <runtime/ProjectService.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The accent outline of the active pane, drawn over its content and taking no clicks.
class PaneBorder : public QWidget {
public:
    explicit PaneBorder(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ViewStyle::tint(ViewStyle::TintRole::accent, 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The pen is 1.5 wide and centred on the rectangle's edge, so an inset of half that keeps
        // the stroke inside the widget. At a width of 100 the line runs from 0.75 to 99.25 and
        // paints from 0 to 100.
        painter.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
};

} // namespace

PaneLeafView::PaneLeafView(ProjectService& projects, const PaneCallbacks& callbacks, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_callbacks(callbacks)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    m_tabBar = new SessionTabBar(projects, m_header);
    headerRow->addWidget(m_tabBar, 1);
    m_closeGroup = new QToolButton(m_header);
    m_closeGroup->setAutoRaise(true);
    m_closeGroup->setFixedSize(28, 26);
    m_closeGroup->setIconSize(QSize(10, 10));
    m_closeGroup->setIcon(SymbolIcon::icon(u"xmark"_s, ViewStyle::tint(ViewStyle::TintRole::secondary)));
    m_closeGroup->setToolTip(u"이 분할(그룹) 닫기"_s);
    m_closeGroup->setAccessibleName(u"이 분할(그룹) 닫기"_s);
    headerRow->addWidget(m_closeGroup);
    column->addWidget(m_header);
    m_headerLine = new QFrame(this);
    m_headerLine->setFrameShape(QFrame::HLine);
    m_headerLine->setFrameShadow(QFrame::Plain);
    m_headerLine->setFixedHeight(1);
    m_headerLine->setStyleSheet(u"color: palette(mid);"_s);
    column->addWidget(m_headerLine);

    m_content = new QStackedWidget(this);
    column->addWidget(m_content, 1);
    // Not part of the column layout, since it has to cover header and content together;
    // resizeEvent gives it its size.
    m_border = new PaneBorder(this);

    // The handlers read m_leaf.id when they fire, so they name the leaf shown at that moment, not
    // the one at construction.
    connect(m_closeGroup, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onCloseLeaf)
            m_callbacks.onCloseLeaf(m_leaf.id);
    });
    connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeHeaderMenu(this);
        // The pane is the menu's parent, so without this each right-click would leave another menu
        // alive until the pane goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_header->mapToGlobal(at));
    });
    m_tabBar->onSelectSession = [this](QUuid tab) {
        if (m_callbacks.onSelectTab)
            m_callbacks.onSelectTab(m_leaf.id, tab);
    };
    m_tabBar->onCloseSession = [this](ProjectChat* chat) {
        if (m_callbacks.onCloseTab && chat)
            m_callbacks.onCloseTab(m_leaf.id, chat->id());
    };
    m_tabBar->onNew = [this] {
        if (m_callbacks.onNewInLeaf)
            m_callbacks.onNewInLeaf(m_leaf.id);
    };
    m_tabBar->onReorder = [this](QUuid dragged, QUuid target) {
        if (m_callbacks.onReorder)
            m_callbacks.onReorder(m_leaf.id, dragged, target);
    };
}

PaneLeafView::~PaneLeafView() = default;

// The actions hold copies of the leaf's id and of the callbacks, so an open menu keeps acting on
// the pane it was made for even when setLeaf runs meanwhile. The close action is left out when the
// pane may not be closed.
QMenu* PaneLeafView::makeHeaderMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QColor tint = ViewStyle::tint(ViewStyle::TintRole::primary);
    const QUuid id = m_leaf.id;
    auto split = m_callbacks.onSplitLeaf;
    menu->addAction(SymbolIcon::icon(u"rectangle.split.2x1"_s, tint), u"좌우 분할"_s, menu, [split, id] {
        if (split)
            split(id, SplitAxis::horizontal);
    });
    menu->addAction(SymbolIcon::icon(u"rectangle.split.1x2"_s, tint), u"상하 분할"_s, menu, [split, id] {
        if (split)
            split(id, SplitAxis::vertical);
    });
    if (m_canCloseGroup) {
        auto close = m_callbacks.onCloseLeaf;
        menu->addAction(u"이 분할(그룹) 닫기"_s, menu, [close, id] {
            if (close)
                close(id);
        });
    }
    return menu;
}

// A new session takes its project from the selected one, so the selection must still resolve to a
// session in the store.
bool PaneLeafView::canNew() const
{
    return m_leaf.selection && m_projects.agentStore()->session(*m_leaf.selection);
}

bool PaneLeafView::showsBorder() const
{
    return m_active && m_canCloseGroup;
}

// The fields are stored first because canNew, showsBorder and refreshContent read them. Selecting
// a tab marks it as activated, and a tab that leaves the pane loses the mark. With tabs A, B and
// C, selecting A and then B gives {A, B}, so C has no screen yet; removing A leaves {B}.
void PaneLeafView::setLeaf(const SplitLeaf& leaf, bool active, bool canCloseGroup)
{
    const SplitLeaf before = m_leaf;
    m_leaf = leaf;
    m_active = active;
    m_canCloseGroup = canCloseGroup;
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (leaf.selection)
            m_activated.insert(*leaf.selection);
    } else {
        if (leaf.selection != before.selection && leaf.selection)
            m_activated.insert(*leaf.selection);
        if (leaf.tabs != before.tabs) {
            const QSet<QUuid> tabs(leaf.tabs.cbegin(), leaf.tabs.cend());
            m_activated.intersect(tabs);
        }
    }
    const bool hasTabs = !leaf.tabs.isEmpty();
    m_header->setVisible(hasTabs);
    m_headerLine->setVisible(hasTabs);
    m_closeGroup->setVisible(canCloseGroup);
    m_tabBar->setTabs(leaf.tabs, leaf.selection, canNew());
    m_border->setVisible(showsBorder());
    // The border is a sibling of the header and the content and must be topmost to be seen over
    // them.
    m_border->raise();
    refreshContent();
}

// An unknown id yields an empty screen and nothing happens. The widget is deleted from the event
// loop, so a screen whose own signal led here is not destroyed while its code still runs.
void PaneLeafView::dropScreen(const QUuid& id)
{
    const ShellSeams::SessionScreen screen = m_screens.take(id);
    if (screen.widget) {
        m_content->removeWidget(screen.widget);
        screen.widget->deleteLater();
    }
}

void PaneLeafView::refreshContent()
{
    AgentSessionStore* store = m_projects.agentStore();
    const bool showsSession = m_leaf.selection && store->session(*m_leaf.selection);
    // Stays empty when the selected session is gone, so the loop below then drops every screen and
    // the board takes over.
    QList<QUuid> visible;
    if (showsSession)
        for (const QUuid& id : m_leaf.tabs)
            if ((m_activated.contains(id) || id == *m_leaf.selection) && store->session(id))
                visible.append(id);
    // keys() returns a copy, which lets dropScreen remove from m_screens during the loop.
    for (const QUuid& id : m_screens.keys())
        if (!visible.contains(id))
            dropScreen(id);
    if (!showsSession) {
        if (!m_board) {
            m_board = new EmptyStateBoard(m_callbacks.onAddProject, m_callbacks.onResume,
                                          m_callbacks.onOpenSchedules, m_callbacks.onOpenSettings, m_content);
            m_content->addWidget(m_board);
        }
        m_content->setCurrentWidget(m_board);
        return;
    }
    // Screens that exist are kept as they are, which preserves their state across tab changes. One
    // that could not be built is not stored, so the next refresh asks for it again.
    for (const QUuid& id : visible) {
        if (m_screens.contains(id))
            continue;
        ShellSeams::SessionScreen screen = m_callbacks.makeSessionScreen
                                               ? m_callbacks.makeSessionScreen(*store->session(id), m_content)
                                               : ShellSeams::SessionScreen{};
        if (!screen.widget)
            continue;
        m_content->addWidget(screen.widget);
        m_screens.insert(id, screen);
    }
    // Hidden screens are told as well: with A selected in the active pane, A gets true and the
    // others false; in an inactive pane all get false.
    for (auto it = m_screens.cbegin(); it != m_screens.cend(); ++it) {
        const bool selected = it.key() == *m_leaf.selection;
        if (it.value().setActive)
            it.value().setActive(selected && m_active);
        if (selected)
            m_content->setCurrentWidget(it.value().widget);
    }
}

QWidget* PaneLeafView::currentContent() const
{
    return m_content->currentWidget();
}

void PaneLeafView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_border->setGeometry(rect());
    m_border->raise();
}
