#include "IssueListPane.h"

#include "ui/issues/IssueRowDelegate.h"
#include "ui/kit/ContentUnavailableView.h"
#include "ui/kit/ItemRows.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStackedLayout>

using namespace Qt::StringLiterals;
using Kind = IssueListModel::Row::Kind;
using Row = IssueListModel::Row;

namespace {

// Says a row took the focus only while the list holds the focus: the rows are made anew as a search is
// typed or the folder read again, and the current row put back then is no focus a screen reader should
// announce while the keyboard is elsewhere. Qt's list says so whenever its current row moves.
class IssueRowsView final : public QListView {
public:
    using QListView::QListView;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        if (hasFocus())
            QListView::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);
    }
};

} // namespace

IssueListPane::IssueListPane(QWidget* parent)
    : QWidget(parent), m_model(new IssueListModel(this)), m_view(new IssueRowsView(this)),
      m_stack(new QStackedLayout(this))
{
    m_view->setModel(m_model);
    m_view->setAccessibleName(u"이슈 목록"_s);
    m_view->setItemDelegate(new IssueRowDelegate(m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMouseTracking(true);
    m_view->setUniformItemSizes(false);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSpacing(0);
    setContentsMargins(8, 8, 8, 8);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->viewport()->setAutoFillBackground(false);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) { activate(index.row()); });
    // Return, Enter and Space do what a click does; the keyboard's current row is the open one, so moving
    // onto an issue opens it (a group header only takes the ring until it is toggled).
    ItemRows::install(m_view, {.open = [this](const QModelIndex& index) { activate(index.row()); },
                               .hasMenu =
                                   [this](const QModelIndex& index) {
                                       return m_model->rowAt(index.row()).kind == Kind::issue;
                                   }});
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (m_followingSelection || !current.isValid() || !m_view->hasFocus() ||
                    QGuiApplication::mouseButtons() != Qt::NoButton)
                    return;
                const IssueListModel::Row& row = m_model->rowAt(current.row());
                if (row.kind == Kind::issue && row.item.path != m_model->selectedPath())
                    onSelect(row.item);
            });
    connect(m_view, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_view->indexAt(at);
        if (!index.isValid())
            return;
        if (QMenu* menu = contextMenu(index.row())) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_view->viewport()->mapToGlobal(at));
        }
    });
    m_stack->addWidget(m_view);

    auto* empty = new ContentUnavailableView(u"아직 이슈가 없습니다"_s, u"tray"_s,
                                             u"지정한 폴더에 .md 파일이 없습니다."_s, this);
    connect(empty->addButton(u"새 이슈 만들기"_s), &QPushButton::clicked, this, [this] { onCreate(); });
    connect(empty->addButton(u"다른 폴더 지정…"_s), &QPushButton::clicked, this,
            [this] { onChooseFolder(); });
    m_stack->addWidget(empty);
    m_stack->addWidget(new ContentUnavailableView(u"조건에 맞는 이슈가 없습니다"_s,
                                                  u"line.3.horizontal.decrease.circle"_s,
                                                  u"필터나 검색어를 지워보세요."_s, this));
}

void IssueListPane::show(const QList<IssueGroup>& groups, const QSet<QString>& collapsed, bool empty)
{
    m_content = empty ? Content::emptyFolder : groups.isEmpty() ? Content::noMatch : Content::list;
    m_stack->setCurrentIndex(int(m_content));
    const int scroll = m_view->verticalScrollBar() ? m_view->verticalScrollBar()->value() : 0;
    // The keyboard's row (a header just folded, say) is the same row in the rows made anew.
    const QModelIndex before = m_view->currentIndex();
    const std::optional<Row> current =
        before.isValid() ? std::optional(m_model->rowAt(before.row())) : std::nullopt;
    m_model->setGroups(groups, collapsed);
    m_view->verticalScrollBar()->setValue(scroll);
    exposeSelection(false);
    if (current)
        restoreCurrent(*current, scroll);
    // Rows that come after the list took the keys (the page shown as a slow folder's reading lands) get the
    // ring on the first row, as the keys coming to a filled list put it there: the first arrow goes to the
    // same row however fast the folder answered.
    if (!m_view->currentIndex().isValid() && m_view->hasFocus() && m_model->rowCount() > 0) {
        const QScopedValueRollback following(m_followingSelection, true);
        m_view->selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
        m_view->verticalScrollBar()->setValue(scroll);
    }
}

void IssueListPane::restoreCurrent(const IssueListModel::Row& current, int scroll)
{
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const Row& row = m_model->rowAt(i);
        const bool same =
            row.kind == current.kind && (row.kind == Kind::group   ? row.key == current.key
                                         : row.kind == Kind::issue ? row.item.path == current.item.path
                                                                   : row.boardRow.id == current.boardRow.id);
        if (!same)
            continue;
        const QScopedValueRollback following(m_followingSelection, true);
        m_view->selectionModel()->setCurrentIndex(m_model->index(i), QItemSelectionModel::NoUpdate);
        m_view->verticalScrollBar()->setValue(scroll);
        return;
    }
}

void IssueListPane::setSelectedPath(const QString& path)
{
    const bool moved = path != m_model->selectedPath();
    m_model->setSelectedPath(path);
    exposeSelection(moved);
}

// The open issue is drawn from the model; the view's selection carries it to assistive technology,
// which reads a row's "selected" state there. Clicks still select nothing (the mode is NoSelection).
void IssueListPane::exposeSelection(bool moveCurrent)
{
    const int row = m_model->rowOfPath(m_model->selectedPath());
    if (row < 0) {
        m_view->selectionModel()->clearSelection();
        return;
    }
    m_view->selectionModel()->select(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    if (!moveCurrent && m_view->currentIndex().isValid())
        return;
    // The keyboard goes on from a newly opened row, wherever the list is scrolled to.
    const QScopedValueRollback following(m_followingSelection, true);
    const int scroll = m_view->verticalScrollBar()->value();
    m_view->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    m_view->verticalScrollBar()->setValue(scroll);
}

void IssueListPane::activate(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const IssueListModel::Row& r = m_model->rowAt(row);
    if (r.kind == Kind::group)
        onToggleGroup(r.key);
    else if (r.kind == Kind::issue)
        onSelect(r.item);
}

QMenu* IssueListPane::contextMenu(int row)
{
    if (row < 0 || row >= m_model->rowCount() || m_model->rowAt(row).kind != Kind::issue)
        return nullptr;
    auto* menu = new QMenu(this);
    onContextMenu(menu, m_model->rowAt(row).item);
    return menu;
}
