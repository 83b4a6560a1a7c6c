#include "IssueGraphPaneView.h"

#include <ui/kit/SidewaysScrollArea.h>

#include "IssueGraphCanvasView.h"
#include "IssueGraphStageView.h"
#include "IssueKanbanBoardView.h"
#include "IssueStatusStyle.h"
#include "ui/kit/ContentUnavailableView.h"
#include "ui/kit/MenuText.h"
#include "ui/kit/ViewStyle.h"

#include <core/usage/UsageRecorder.h>

#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

QPixmap dot(const QColor& color)
{
    QPixmap pixmap(7, 7);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 7, 7));
    return pixmap;
}

QLabel* legendItem(const QColor& color, QLabel** count, const QString& label, QHBoxLayout* row,
                   QWidget* parent)
{
    auto* circle = new QLabel(parent);
    circle->setPixmap(dot(color));
    row->addWidget(circle);
    auto* text = new QLabel(label, parent);
    text->setFont(ViewStyle::font(FontRole::caption));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::secondary));
    text->setPalette(pal);
    row->addWidget(text);
    *count = new QLabel(parent);
    (*count)->setFont(ViewStyle::font(FontRole::caption2MonoDigits));
    pal.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::tertiary));
    (*count)->setPalette(pal);
    row->addWidget(*count);
    return *count;
}

QToolButton* menuButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMenu(new QMenu(button));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QAction* menuItem(QMenu* menu, const QString& text, bool marked)
{
    QAction* action = menu->addAction(MenuText::literal(text));
    action->setCheckable(true);
    action->setChecked(marked);
    return action;
}

} // namespace

IssueGraphPaneView::IssueGraphPaneView(IssueGraphMemo& memo, bool initialIsolatedOnly, QWidget* parent)
    : QWidget(parent), m_memo(memo), m_isolatedOnly(initialIsolatedOnly)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolbar = new QWidget(this);
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(14, 8, 14, 8);
    bar->setSpacing(10);

    // The checkbox, legend and focus chip scroll sideways as one strip when the pane is too narrow for
    // them, so each stays whole; the menus keep their place at the trailing end.
    m_chipStrip = new SidewaysScrollArea(toolbar);
    auto* strip = new QWidget(m_chipStrip);
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    m_isolatedToggle = new QCheckBox(strip);
    m_isolatedToggle->setFont(ViewStyle::font(FontRole::caption));
    m_isolatedToggle->setChecked(m_isolatedOnly);
    connect(m_isolatedToggle, &QCheckBox::toggled, this, &IssueGraphPaneView::setIsolatedOnly);
    row->addWidget(m_isolatedToggle);

    m_legend = new QWidget(strip);
    auto* legendRow = new QHBoxLayout(m_legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(4);
    legendItem(ViewStyle::tint(TintRole::green), &m_readyLegend, u"착수 가능"_s, legendRow, m_legend);
    legendRow->addSpacing(6);
    legendItem(ViewStyle::tint(TintRole::orange), &m_blockedLegend, u"막힘"_s, legendRow, m_legend);
    m_legend->setToolTip(
        u"착수 가능 = 아직 안 끝났고 선행이 전부 풀린 이슈입니다.\n선행이 풀렸다고 보는 것은 "
        "done·cancelled, 그리고 파일에 취소선(~~ID~~)으로 적힌 것뿐입니다 — 이 프로젝트만의 "
        "상태값은 코드가 모르므로 끝났다고 보지 않습니다."_s);
    row->addWidget(m_legend);

    m_focusChip = new QFrame(strip);
    m_focusChip->setObjectName(u"focusChip"_s);
    m_focusChip->setStyleSheet(u"#focusChip { background: rgba(10,132,255,36); border-radius: 9px; }"_s);
    m_focusChip->setToolTip(u"이 이슈를 지나는 사슬(조상 + 자손)만 진하게 그립니다 — 나머지는 흐려집니다"_s);
    auto* chipRow = new QHBoxLayout(m_focusChip);
    chipRow->setContentsMargins(6, 2, 6, 2);
    chipRow->setSpacing(4);
    m_focusID = new QLabel(m_focusChip);
    m_focusID->setTextFormat(Qt::PlainText);
    QFont mono = ViewStyle::font(FontRole::caption2MonoDigits);
    m_focusID->setFont(mono);
    chipRow->addWidget(m_focusID);
    auto* chainWord = new QLabel(u"사슬"_s, m_focusChip);
    chainWord->setFont(ViewStyle::font(FontRole::caption2));
    chipRow->addWidget(chainWord);
    m_focusClear = new QToolButton(m_focusChip);
    m_focusClear->setText(u"✕"_s);
    m_focusClear->setAutoRaise(true);
    m_focusClear->setAccessibleName(u"선택 해제"_s);
    m_focusClear->setCursor(Qt::PointingHandCursor);
    connect(m_focusClear, &QToolButton::clicked, this, [this] {
        m_hovered.reset();
        if (onClearSelection)
            onClearSelection();
    });
    chipRow->addWidget(m_focusClear);
    row->addWidget(m_focusChip);
    row->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_isolatedToggle, m_legend, m_focusChip})
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_chipStrip->setWidget(strip);
    m_chipStrip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->addWidget(m_chipStrip, 1);
    // The strip takes its new width after the chip changed; the chip is brought into view then.
    connect(m_chipStrip->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &IssueGraphPaneView::revealFocusChip);

    bar->addSpacing(6);
    row = bar;
    m_statusMenu = menuButton(toolbar);
    m_statusMenu->setAccessibleName(u"상태 필터"_s);
    row->addWidget(m_statusMenu);
    m_viewMenu = menuButton(toolbar);
    m_viewMenu->setAccessibleName(u"보기 옵션"_s);
    m_viewMenu->setToolTip(u"해소된 관계(끝난 선행·취소선)를 접거나 폅니다 — 접어도 노드는 안 움직입니다"_s);
    row->addWidget(m_viewMenu);
    m_scopeMenu = menuButton(toolbar);
    m_scopeMenu->setToolTip(
        u"마일스톤 하나로 좁혀 봅니다 — 걸쳐 있는 이웃 1홉은 함께 그립니다(흐리게). 깨진 관계 "
        "판정은 좁히지 않습니다(전체 기준)."_s);
    row->addWidget(m_scopeMenu);
    column->addWidget(toolbar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(u"color: rgba(128,128,128,70);"_s);
    column->addWidget(divider);

    m_stack = new QStackedWidget(this);
    m_stage = new IssueGraphStageView(m_stack);
    m_stack->addWidget(m_stage);
    column->addWidget(m_stack, 1);
    connect(m_stage, &IssueGraphStageView::chosen, this, &IssueGraphPaneView::choose);
    connect(m_stage, &IssueGraphStageView::hovered, this, &IssueGraphPaneView::hover);
    refresh();
}

void IssueGraphPaneView::revealFocusChip()
{
    if (m_focusChip->isVisibleTo(m_chipStrip->widget()))
        m_chipStrip->ensureWidgetVisible(m_focusChip, 0, 0);
}

void IssueGraphPaneView::setGraph(const IssueGraph::Graph& graph)
{
    m_graph = graph;
    refresh();
}

void IssueGraphPaneView::setSelectedID(const std::optional<QString>& id)
{
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    refresh();
}

void IssueGraphPaneView::setSearchMatches(const std::optional<QSet<QString>>& keys)
{
    m_searchMatches = keys;
    refresh();
}

void IssueGraphPaneView::setIsolatedOnly(bool on)
{
    if (m_isolatedOnly == on)
        return;
    m_isolatedOnly = on;
    if (on)
        UsageRecorder::record(FeatureSignal::issueKanbanOpened);
    const QSignalBlocker block(m_isolatedToggle);
    m_isolatedToggle->setChecked(on);
    refresh();
}

void IssueGraphPaneView::setScope(const std::optional<QString>& milestone)
{
    m_scope = milestone;
    refresh();
}

void IssueGraphPaneView::setStatusScope(const std::optional<IssueStatus>& status)
{
    m_statusScope = status;
    refresh();
}

void IssueGraphPaneView::setShowsResolved(bool on)
{
    m_showsResolved = on;
    refresh();
}

void IssueGraphPaneView::setStaticRender(bool on)
{
    m_static = on;
    m_stage->setStaticRender(on);
}

ContentUnavailableView* IssueGraphPaneView::emptyState() const
{
    return m_stack->currentWidget() == m_stage ? nullptr : m_empty;
}

void IssueGraphPaneView::refresh()
{
    refreshToolbar();
    refreshStage();
}

QString IssueGraphPaneView::isolatedHelp() const
{
    const QStringList ids = m_graph.isolated();
    QString text =
        u"선행·후행이 적히지 않은 이슈 "_s + QString::number(ids.size()) +
        u"건입니다 — 그림에는 안 그립니다(관계 없는 노드가 화면을 덮으면 정작 사슬이 안 보입니다).\n"_s +
        u"켜면 그 이슈들만 **상태별로** 늘어놓습니다(그림은 안 보입니다).\n"_s + ids.mid(0, 12).join(u", "_s);
    if (ids.size() > 12)
        text += u" …"_s;
    return text;
}

QString IssueGraphPaneView::statusMenuHelp() const
{
    return u"상태 하나로 좁혀 봅니다 — 후보는 이 판에 **실제로 있는 상태**뿐입니다(이 프로젝트만의 상태값도 "
           u"원문 "
           "그대로 나옵니다).\n좁히면 체크박스의 "_s +
           QString::number(m_graph.isolatedNodes.size()) + u"건 중 그 상태만 남습니다."_s;
}

QString IssueGraphPaneView::kanbanFitIdentity() const
{
    if (!m_statusScope)
        return u"*isolated:*"_s;
    return u"*isolated:"_s + m_statusScope->canonicalWord();
}

void IssueGraphPaneView::refreshToolbar()
{
    const int isolatedCount = int(m_graph.isolatedNodes.size());
    m_isolatedToggle->setVisible(isolatedCount > 0);
    m_isolatedToggle->setText(u"의존성 없는 이슈만 보기 "_s + QString::number(isolatedCount));
    m_isolatedToggle->setToolTip(isolatedHelp());

    m_legend->setVisible(!m_isolatedOnly);
    if (m_selectedID) {
        m_focusID->setText(*m_selectedID);
        // The chip keeps the whole id; the spacer gives way instead.
        m_focusID->setMinimumWidth(m_focusID->sizeHint().width());
        // The toolbar must hear of the chip's new width, or the chip keeps the old one and its words overlap.
        m_focusChip->layout()->activate();
        m_focusChip->updateGeometry();
    }
    m_focusChip->setVisible(!m_isolatedOnly && m_selectedID.has_value());
    // The strip is as tall as its tallest part; a newly chosen issue's chip is scrolled into view.
    QWidget* strip = m_chipStrip->widget();
    strip->layout()->activate();
    m_chipStrip->setFixedHeight(strip->sizeHint().height());
    revealFocusChip();

    m_statusMenu->setVisible(m_isolatedOnly);
    m_viewMenu->setVisible(!m_isolatedOnly);
    m_scopeMenu->setVisible(!m_isolatedOnly && !m_graph.milestones.isEmpty());

    if (m_isolatedOnly) {
        const IssueKanban::Board board = m_memo.isolatedBoard(m_graph);
        m_statusMenu->setText(MenuText::literal(m_statusScope
                                                    ? IssueStatusStyle::word(*m_statusScope) + u' ' +
                                                          QString::number(board.cards(*m_statusScope).size())
                                                    : u"전체 상태"_s));
        m_statusMenu->setToolTip(statusMenuHelp());
        QMenu* menu = m_statusMenu->menu();
        menu->clear();
        connect(
            menuItem(menu, u"전체 "_s + QString::number(board.cardCount()), !m_statusScope),
            &QAction::triggered, this, [this] { setStatusScope(std::nullopt); }, Qt::QueuedConnection);
        menu->addSeparator();
        for (const IssueKanban::Column& column : board.columns) {
            const IssueStatus status = column.status;
            connect(
                menuItem(menu, IssueStatusStyle::word(status) + u' ' + QString::number(column.cards.size()),
                         m_statusScope == status),
                &QAction::triggered, this, [this, status] { setStatusScope(status); }, Qt::QueuedConnection);
        }
        return;
    }
    const auto [scoped, layout] = m_memo.prepared(m_graph, m_scope);
    m_readyLegend->setText(QString::number(scoped.readyCount()));
    m_blockedLegend->setText(QString::number(scoped.blockedCount()));
    const int resolved = int(
        std::count_if(scoped.edges.begin(), scoped.edges.end(), [](const auto& e) { return e.resolved; }));
    m_viewMenu->setText(m_showsResolved ? u"☰"_s : u"☰•"_s);
    m_viewMenu->setProperty("symbol", m_showsResolved ? u"line.3.horizontal.decrease.circle"_s
                                                      : u"line.3.horizontal.decrease.circle.fill"_s);
    QMenu* view = m_viewMenu->menu();
    view->clear();
    QAction* toggle = menuItem(view, u"해소된 관계 보기"_s, m_showsResolved);
    // Queued: rebuilding the menu deletes the action whose signal is running.
    connect(toggle, &QAction::toggled, this, &IssueGraphPaneView::setShowsResolved, Qt::QueuedConnection);
    view->addAction(u"해소된 관계 "_s + QString::number(resolved) +
                    u"개 — 끝난 선행·취소선이 그은 선입니다"_s)
        ->setEnabled(false);

    m_scopeMenu->setText(MenuText::literal(m_scope ? *m_scope : u"전체"_s));
    QMenu* scopes = m_scopeMenu->menu();
    scopes->clear();
    connect(
        menuItem(scopes, u"전체"_s, !m_scope), &QAction::triggered, this, [this] { setScope(std::nullopt); },
        Qt::QueuedConnection);
    scopes->addSeparator();
    for (const QString& milestone : m_graph.milestones)
        connect(
            menuItem(scopes, milestone, m_scope == milestone), &QAction::triggered, this,
            [this, milestone] { setScope(milestone); }, Qt::QueuedConnection);
}

void IssueGraphPaneView::showEmpty(const QString& title, const QString& symbol, const QString& description)
{
    if (m_empty) {
        m_stack->removeWidget(m_empty);
        m_empty->deleteLater();
    }
    m_empty = new ContentUnavailableView(title, symbol, description, m_stack);
    m_stack->addWidget(m_empty);
    m_stack->setCurrentWidget(m_empty);
    m_canvas.reset();
}

void IssueGraphPaneView::refreshStage()
{
    if (m_isolatedOnly) {
        const IssueKanban::Board board = m_memo.isolatedBoard(m_graph).filtered(m_statusScope);
        if (board.columns.isEmpty()) {
            if (m_statusScope)
                showEmpty(u"`"_s + IssueStatusStyle::word(*m_statusScope) + u"` 상태인 이슈가 없습니다"_s,
                          u"line.3.horizontal.decrease.circle"_s,
                          u"상태 필터를 «전체»로 되돌리면 "_s +
                              QString::number(m_graph.isolatedNodes.size()) + u"건이 다시 보입니다."_s);
            else
                showEmpty(u"의존관계 없는 이슈가 없습니다"_s, u"square.grid.2x2"_s,
                          u"모든 이슈에 `선행`·`후행`이 적혀 있습니다."_s);
            return;
        }
        m_canvas.reset();
        m_stage->setPicture(std::make_shared<IssueKanbanBoardPicture>(board, m_selectedID, m_searchMatches),
                            kanbanFitIdentity());
        m_stack->setCurrentWidget(m_stage);
        return;
    }
    const auto [scoped, layout] = m_memo.prepared(m_graph, m_scope);
    if (layout.placements.isEmpty()) {
        const qsizetype isolated = m_graph.isolated().size();
        showEmpty(u"그릴 관계가 없습니다"_s, u"point.3.connected.trianglepath.dotted"_s,
                  isolated > 0
                      ? u"이슈 "_s + QString::number(isolated) +
                            u"건에 선행·후행이 적혀 있지 않습니다 — 표의 `선행`·`후행` 칸을 채우면 여기 "
                            "그려집니다."_s
                      : u"이슈 파일 상단 표의 `선행`·`후행` 칸에 다른 이슈 번호를 적으면 여기 그려집니다."_s);
        return;
    }
    std::optional<QSet<QString>> highlight = m_memo.chain(scoped, m_selectedID ? m_selectedID : m_hovered);
    if (!highlight)
        highlight = m_searchMatches;
    std::optional<QString> selectedKey;
    if (m_selectedID)
        selectedKey = m_selectedID->toLower();
    auto canvas = std::make_shared<IssueGraphCanvasPicture>(layout, selectedKey, highlight, m_showsResolved);
    m_stack->setCurrentWidget(m_stage);
    if (m_canvas && m_canvas->sameDrawing(*canvas) && m_stage->picture() == m_canvas.get())
        return;
    m_canvas = canvas;
    m_stage->setPicture(canvas, m_scope ? *m_scope : u"*"_s);
}

void IssueGraphPaneView::choose(const QString& id)
{
    if (onSelect)
        onSelect(id);
}

void IssueGraphPaneView::hover(const QString& id, bool inside)
{
    if (inside)
        m_hovered = id;
    else if (m_hovered == id)
        m_hovered.reset();
    else
        return;
    if (!m_selectedID && !m_isolatedOnly)
        refreshStage();
}
