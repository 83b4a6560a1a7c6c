#include "IssueListPane.h"

#include "ui/issues/IssueRowDelegate.h"
#include "ui/kit/ContentUnavailableView.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>

using namespace Qt::StringLiterals;
using Kind = IssueListModel::Row::Kind;

IssueListPane::IssueListPane(QWidget* parent)
    : QWidget(parent), m_model(new IssueListModel(this)), m_view(new QListView(this)),
      m_stack(new QStackedLayout(this))
{
    m_view->setModel(m_model);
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
    m_model->setGroups(groups, collapsed);
    m_view->verticalScrollBar()->setValue(scroll);
    exposeSelection();
}

void IssueListPane::setSelectedPath(const QString& path)
{
    m_model->setSelectedPath(path);
    exposeSelection();
}

// The open issue is drawn from the model; the view's selection carries it to assistive technology,
// which reads a row's "selected" state there. Clicks still select nothing (the mode is NoSelection).
void IssueListPane::exposeSelection()
{
    const int row = m_model->rowOfPath(m_model->selectedPath());
    if (row < 0)
        m_view->selectionModel()->clearSelection();
    else
        m_view->selectionModel()->select(m_model->index(row), QItemSelectionModel::ClearAndSelect);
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
