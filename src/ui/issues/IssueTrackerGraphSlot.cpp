// The graph mode's body: the graph pane beside the detail area, which moves here from the list mode while
// the graph shows, so one detail pane (and its unsaved edits) serves both modes.

#include "ui/issues/IssueGraphMemo.h"
#include "ui/issues/IssueGraphPaneView.h"
#include "ui/issues/IssueTrackerBody.h"
#include "ui/issues/IssueTrackerHeader.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/TrailingResizeHandle.h"

#include <core/prefs/Preferences.h>
#include <issues/IssueStore.h>

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QWidget* IssueTrackerBody::buildGraphMode()
{
    auto* page = new QWidget(this);
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    m_graphMemo = std::make_unique<IssueGraphMemo>();
    m_graphPane = new IssueGraphPaneView(*m_graphMemo, m_initialIsolatedOnly, page);
    m_graphPane->onSelect = [this](const QString& id) {
        if (const std::optional<IssueItem> item = m_store->itemWithID(id))
            setDetail(IssueDetail::issue(item->path));
    };
    m_graphPane->onClearSelection = [this] { setDetail(IssueDetail::empty()); };
    h->addWidget(m_graphPane, 1);
    // The detail column stands on the right while an issue is selected: a drag to the left widens it.
    m_graphDetailHandle = new TrailingResizeHandle(
        [this] { return graphDetailWidth(); }, [this](double w) { setGraphDetailWidth(w); }, 300, 560, page);
    h->addWidget(m_graphDetailHandle);
    m_graphDetailSlot = new QWidget(page);
    auto* slotLayout = new QVBoxLayout(m_graphDetailSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_graphDetailSlot->setFixedWidth(int(graphDetailWidth()));
    h->addWidget(m_graphDetailSlot);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == graphDetailWidthKey)
            m_graphDetailSlot->setFixedWidth(int(graphDetailWidth()));
    });
    showGraphDetailColumn();
    return page;
}

void IssueTrackerBody::showGraphDetailColumn()
{
    // With no issue selected (or a reference, which only the list shows) the graph takes the whole width,
    // with no notice pointing at a list that is not there.
    if (!m_graphDetailSlot)
        return;
    const bool issue = m_detail.kind == IssueDetail::Kind::issue;
    m_graphDetailHandle->setVisible(issue);
    m_graphDetailSlot->setVisible(issue);
}

void IssueTrackerBody::refreshGraph()
{
    // Laid out only while it shows; the list mode marks it for when the graph comes back.
    if (!m_graphPane || m_mode != IssueViewMode::graph) {
        m_graphStale = true;
        return;
    }
    m_graphStale = false;
    showGraphDetailColumn();
    // The graph is made after the detail pane it stands left of: the keyboard still reaches it first.
    TabOrder::placeAfter(m_header->reloadButton(), m_graphPane);
    m_graphPane->setGraph(m_store->graph());
    std::optional<QString> selected;
    if (m_detail.kind == IssueDetail::Kind::issue)
        if (const std::optional<IssueItem> item = m_store->itemAtPath(m_detail.path))
            selected = item->doc.id;
    m_graphPane->setSelectedID(selected);
    m_graphPane->setSearchMatches(m_header->graphSearchMatches());
}

void IssueTrackerBody::placeDetailArea()
{
    QWidget* holder = m_mode == IssueViewMode::graph ? m_graphDetailSlot : m_listMode;
    if (!holder || m_detailArea->parentWidget() == holder)
        return;
    m_detailArea->parentWidget()->layout()->removeWidget(m_detailArea);
    if (holder == m_listMode)
        static_cast<QHBoxLayout*>(holder->layout())->addWidget(m_detailArea, 1);
    else
        holder->layout()->addWidget(m_detailArea);
    m_detailArea->show();
}
