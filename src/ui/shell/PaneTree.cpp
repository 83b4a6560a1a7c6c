/*
 * Keeps the split panes as one tree value plus the id of the active leaf. Each operation derives a
 * new tree through the SplitTree helpers and hands it to setState, which stores it and announces
 * the change. The same session may be a tab in several panes, so closing a tab or pane ends a
 * session only when no other pane holds it. Changes also come from outside: the session store
 * reports closed sessions, and the schedule supervisor reports which session belongs to which
 * entry. The window tracker is told when the active pane's selection moves to another session.
 */
#include "PaneTree.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageRecorder.h>
#include <runtime/ProjectService.h>
#include <runtime/WindowTracker.h>
#include <runtime/schedules/ScheduleSupervisor.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <utility>

namespace {

SplitLeaf emptyLeaf()
{
    return SplitLeaf{QUuid::createUuid(), {}, std::nullopt};
}

// The tree is changed without a lock, so its operations belong on the application's thread.
// Q_ASSERT checks this in debug builds only.
void assertMainThread()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

} // namespace

// The active id is read from m_root, so m_root has to be initialised before it, which the
// declaration order decides. The schedule map starts from the current state, so only later changes
// count as replacements.
PaneTree::PaneTree(ProjectService& projects, WindowTracker& windows, ScheduleSupervisor& schedules,
                   QObject* parent)
    : QObject(parent), m_projects(projects), m_windows(windows), m_schedules(schedules), m_root(emptyLeaf()),
      m_activeLeafId(m_root.id()), m_scheduleSessions(schedules.scheduleSessionByEntry())
{
    // A run closes its entry's previous session and opens the next in one go: the closed one's tabs are
    // looked at once that is over, so the new session can take their place first.
    connect(projects.agentStore(), &AgentSessionStore::sessionsChanged, this, [this] {
        // exchange returns the old flag, so several signals in one turn of the event loop queue a
        // single pass.
        if (std::exchange(m_dropQueued, true))
            return;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the pass, so a signal raised during it queues another.
            m_dropQueued = false;
            dropClosedSessions();
        });
    });
    connect(&schedules, &ScheduleSupervisor::scheduleSessionByEntryChanged, this,
            &PaneTree::followScheduleSessions);
}

// Puts an entry's new session where its previous one was. The change may come in two signals: when
// entry E loses session A, E→A is remembered; when E then gets B, B takes A's place in every pane.
// A direct step from A to B goes through the same map at once.
void PaneTree::followScheduleSessions()
{
    const QHash<QUuid, QUuid> now = m_schedules.scheduleSessionByEntry();
    // value() gives a null id for an entry that is gone, so a removed entry counts as changed too.
    for (auto it = m_scheduleSessions.cbegin(); it != m_scheduleSessions.cend(); ++it)
        if (now.value(it.key()) != it.value())
            m_replacedScheduleSessions.insert(it.key(), it.value());
    m_scheduleSessions = now;
    SplitNode root = m_root;
    std::optional<QUuid> selectedNow;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // Taken out of the map, so each replacement is applied once.
        const std::optional<QUuid> previous = m_replacedScheduleSessions.contains(it.key())
                                                  ? std::optional(m_replacedScheduleSessions.take(it.key()))
                                                  : std::nullopt;
        if (!previous || *previous == it.value())
            continue;
        const QUuid next = it.value();
        root = SplitTree::mapLeaves(root, [&](const SplitLeaf& leaf) {
            SplitLeaf changed = leaf;
            const qsizetype at = changed.tabs.indexOf(*previous);
            if (at < 0)
                return changed;
            // A pane must not hold a session twice. With A replaced by B, [A, X] becomes [B, X],
            // while [A, X, B] becomes [X, B].
            if (changed.tabs.contains(next))
                changed.tabs.removeAt(at);
            else
                changed.tabs[at] = next;
            if (changed.selection == *previous) {
                changed.selection = next;
                // Only the active pane's selection concerns the window tracker; it is told after
                // setState has stored the tree.
                if (changed.id == m_activeLeafId)
                    selectedNow = next;
            }
            return changed;
        });
    }
    setState(root, m_activeLeafId);
    if (selectedNow)
        m_windows.setActiveInAppSessionId(selectedNow);
}

// Runs from the event loop once a burst of store changes is over. A replacement that has not come
// by now no longer takes over the old tab, so the remembered pairs are cleared. Where the selected
// tab went, the last remaining one is selected: [A, B, C] with B selected and closed becomes [A,
// C] with C selected.
void PaneTree::dropClosedSessions()
{
    m_replacedScheduleSessions.clear();
    const AgentSessionStore* store = m_projects.agentStore();
    const SplitNode root = SplitTree::mapLeaves(m_root, [store](const SplitLeaf& leaf) {
        SplitLeaf kept = leaf;
        kept.tabs.removeIf([store](const QUuid& tab) { return !store->session(tab); });
        if (kept.selection && !kept.tabs.contains(*kept.selection))
            kept.selection = kept.tabs.isEmpty() ? std::nullopt : std::optional<QUuid>(kept.tabs.last());
        return kept;
    });
    // Read before setState replaces the tree, so that the two selections can be compared.
    const std::optional<SplitLeaf> before = SplitTree::leaf(m_activeLeafId, m_root);
    setState(root, m_activeLeafId);
    const std::optional<SplitLeaf> after = SplitTree::leaf(m_activeLeafId, m_root);
    if (before && after && before->selection != after->selection && after->selection)
        m_windows.setActiveInAppSessionId(after->selection);
}

// The other methods change the tree through here. An equal state emits nothing, so listeners may
// rebuild on each signal; both fields are set before it, so a slot sees a matching pair.
void PaneTree::setState(const SplitNode& root, const QUuid& activeLeafId)
{
    if (root == m_root && activeLeafId == m_activeLeafId)
        return;
    m_root = root;
    m_activeLeafId = activeLeafId;
    emit changed();
}

// --- Lookups
// ------------------------------------------------------------------------------------------------

QSet<QUuid> PaneTree::allOpenSessionIds(const QUuid& excludingLeaf) const
{
    // A session open in two panes is still in the result when one of them is excluded, which
    // closeLeaf relies on.
    QSet<QUuid> ids;
    for (const SplitLeaf& leaf : SplitTree::allLeaves(m_root))
        if (leaf.id != excludingLeaf)
            for (const QUuid& tab : leaf.tabs)
                ids.insert(tab);
    return ids;
}

std::optional<QString> PaneTree::alias(const std::optional<QUuid>& sessionId) const
{
    if (!sessionId)
        return std::nullopt;
    if (ProjectChat* chat = m_projects.agentStore()->session(*sessionId))
        return chat->alias();
    return std::nullopt;
}

std::optional<QString> PaneTree::selectedAlias() const
{
    const std::optional<SplitLeaf> active = SplitTree::leaf(m_activeLeafId, m_root);
    return active ? alias(active->selection) : std::nullopt;
}

// Null when the active pane has no selection, and also when its session is no longer in the store.
ProjectChat* PaneTree::activeChat() const
{
    const std::optional<SplitLeaf> active = SplitTree::leaf(m_activeLeafId, m_root);
    if (!active || !active->selection)
        return nullptr;
    return m_projects.agentStore()->session(*active->selection);
}

bool PaneTree::isTabOpenAnywhere(const QUuid& sessionId) const
{
    for (const SplitLeaf& leaf : SplitTree::allLeaves(m_root))
        if (leaf.tabs.contains(sessionId))
            return true;
    return false;
}

// --- Panes
// -----------------------------------------------------------------------------------------------------

void PaneTree::focusLeaf(const QUuid& leafId)
{
    assertMainThread();
    setState(m_root, leafId);
    // Told even when this pane was active already and setState had nothing to do.
    if (const std::optional<SplitLeaf> leaf = SplitTree::leaf(leafId, m_root); leaf && leaf->selection)
        m_windows.setActiveInAppSessionId(leaf->selection);
}

void PaneTree::splitLeaf(const QUuid& leafId, SplitAxis axis)
{
    assertMainThread();
    const std::optional<SplitLeaf> leaf = SplitTree::leaf(leafId, m_root);
    if (!leaf)
        return;
    // The new pane starts with the selected session as its one tab: splitting [A, B] with B
    // selected adds a pane [B]. B is then open twice and survives the closing of either tab. The
    // new pane becomes the active one.
    SplitLeaf added = emptyLeaf();
    if (leaf->selection)
        added.tabs = {*leaf->selection};
    added.selection = leaf->selection;
    setState(SplitTree::splitting(m_root, leafId, axis, added), added.id);
}

void PaneTree::closeLeaf(const QUuid& leafId)
{
    assertMainThread();
    // The last pane stays, so a leaf always remains and the result of removingLeaf below can be
    // dereferenced.
    if (SplitTree::leafCount(m_root) < 2)
        return;
    const std::optional<SplitLeaf> leaf = SplitTree::leaf(leafId, m_root);
    if (!leaf)
        return;
    const QSet<QUuid> kept = allOpenSessionIds(leafId);
    const SplitNode rest = *SplitTree::removingLeaf(m_root, leafId);
    // The tree changes before any session is closed, so whatever closing triggers already finds
    // the pane gone.
    setState(rest, m_activeLeafId == leafId ? SplitTree::firstLeafId(rest) : m_activeLeafId);
    for (const QUuid& tab : leaf->tabs)
        if (!kept.contains(tab))
            if (ProjectChat* chat = m_projects.agentStore()->session(tab))
                m_projects.closeSession(chat);
}

// --- Tabs and projects
// ----------------------------------------------------------------------------------------

void PaneTree::openTab(const QUuid& sessionId, const QUuid& leafId)
{
    assertMainThread();
    // Adds the tab only if the pane lacks it, so opening a session again just selects it and makes
    // the pane active.
    const SplitNode root = SplitTree::mapNodeLeaf(m_root, leafId, [&](SplitLeaf& leaf) {
        if (!leaf.tabs.contains(sessionId))
            leaf.tabs.append(sessionId);
        leaf.selection = sessionId;
    });
    setState(root, leafId);
    m_windows.setActiveInAppSessionId(sessionId);
}

void PaneTree::selectTab(const QUuid& leafId, const QUuid& sessionId)
{
    assertMainThread();
    // Expects one of the pane's own tabs; unlike openTab it does not add a missing one.
    const SplitNode root =
        SplitTree::mapNodeLeaf(m_root, leafId, [&](SplitLeaf& leaf) { leaf.selection = sessionId; });
    setState(root, leafId);
    m_windows.setActiveInAppSessionId(sessionId);
}

void PaneTree::closeTab(const QUuid& leafId, const QUuid& sessionId)
{
    assertMainThread();
    // Closing the selected tab selects the last one left; closing another keeps the selection.
    const SplitNode root = SplitTree::mapNodeLeaf(m_root, leafId, [&](SplitLeaf& leaf) {
        leaf.tabs.removeAll(sessionId);
        if (leaf.selection == sessionId)
            leaf.selection = leaf.tabs.isEmpty() ? std::nullopt : std::optional<QUuid>(leaf.tabs.last());
    });
    setState(root, m_activeLeafId);
    // Asked of the new tree, so this finds only the tabs that remain in other panes.
    if (!isTabOpenAnywhere(sessionId))
        if (ProjectChat* chat = m_projects.agentStore()->session(sessionId))
            m_projects.closeSession(chat);
}

void PaneTree::reorderTab(const QUuid& leafId, const QUuid& dragged, const QUuid& target)
{
    assertMainThread();
    if (dragged == target)
        return;
    // The dragged tab is removed before the target is looked up, so it lands directly before the
    // target from either side. In [A, B, C, D], A dropped on C gives [B, A, C, D], and D dropped
    // on B gives [A, D, B, C]. A target that is not in the pane sends it to the end.
    const SplitNode root = SplitTree::mapNodeLeaf(m_root, leafId, [&](SplitLeaf& leaf) {
        if (!leaf.tabs.removeOne(dragged))
            return;
        const qsizetype at = leaf.tabs.indexOf(target);
        if (at < 0)
            leaf.tabs.append(dragged);
        else
            leaf.tabs.insert(at, dragged);
    });
    setState(root, m_activeLeafId);
}

ProjectChat* PaneTree::startSession(const ProjectCatalogEntry& entry)
{
    ProjectChat* chat = m_projects.agentStore()->newSession(entry, true);
    UsageRecorder::record(FeatureSignal::sessionStarted);
    return chat;
}

void PaneTree::newSessionInLeaf(const QUuid& leafId)
{
    assertMainThread();
    const std::optional<SplitLeaf> leaf = SplitTree::leaf(leafId, m_root);
    // The project is that of the pane's selected session; without one, or without a catalog entry
    // for its alias, nothing is started.
    const std::optional<QString> projectAlias = leaf ? alias(leaf->selection) : std::nullopt;
    if (!projectAlias)
        return;
    if (const std::optional<ProjectCatalogEntry> entry = m_projects.catalogEntryFor(*projectAlias))
        openTab(startSession(*entry)->id(), leafId);
}

void PaneTree::openProject(const ProjectCatalogEntry& entry)
{
    assertMainThread();
    // Only the active pane is searched, and its first tab of the project wins; a session open in
    // another pane does not prevent a new one here.
    if (const std::optional<SplitLeaf> active = SplitTree::leaf(m_activeLeafId, m_root)) {
        for (const QUuid& tab : active->tabs) {
            ProjectChat* chat = m_projects.agentStore()->session(tab);
            if (chat && chat->alias() == entry.alias) {
                openTab(tab, m_activeLeafId);
                return;
            }
        }
    }
    openTab(startSession(entry)->id(), m_activeLeafId);
}

void PaneTree::newSession(const ProjectCatalogEntry& entry)
{
    assertMainThread();
    openTab(startSession(entry)->id(), m_activeLeafId);
}

void PaneTree::removeProject(const ProjectCatalogEntry& entry)
{
    assertMainThread();
    // Ids are collected up front because the sessions may be gone when the callback runs.
    QSet<QUuid> removed;
    for (ProjectChat* chat : m_projects.agentStore()->sessions(entry.alias))
        removed.insert(chat->id());
    // The tabs go once the removal is on disk: one that could not be saved keeps the project, its sessions
    // and their tabs.
    m_projects.removeProject(entry.alias, [self = QPointer(this), removed] {
        // The removal may finish after this tree is destroyed; the QPointer is null then.
        if (!self)
            return;
        // Works on the tree as it is now, so panes and tabs changed since the removal began are
        // kept.
        const SplitNode root = SplitTree::mapLeaves(self->m_root, [&](const SplitLeaf& leaf) {
            SplitLeaf kept = leaf;
            kept.tabs.removeIf([&](const QUuid& tab) { return removed.contains(tab); });
            if (kept.selection && removed.contains(*kept.selection))
                kept.selection = kept.tabs.isEmpty() ? std::nullopt : std::optional<QUuid>(kept.tabs.last());
            return kept;
        });
        self->setState(root, self->m_activeLeafId);
    });
}

void PaneTree::clearActiveSelection()
{
    assertMainThread();
    // The tabs stay open; without a selection the pane shows its empty-state board.
    setState(SplitTree::mapNodeLeaf(m_root, m_activeLeafId, [](SplitLeaf& leaf) { leaf.selection.reset(); }),
             m_activeLeafId);
}
