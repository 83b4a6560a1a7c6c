/*
 * Holds window state that others read and watch, and runs callbacks that others install. Each
 * setter hands its field, the new value and the matching change signal to publishField, so a
 * change goes through the setter and not straight to the field. Save actions are kept in a hash by
 * file path, one for each path.
 */
#include "WindowTracker.h"
#include "runtime/PublishedField.h"

WindowTracker::WindowTracker(QObject* parent) : QObject(parent) {}

void WindowTracker::showMainWindow() const
{
    // Calling an empty std::function throws, so without an installed hook this does nothing.
    if (openMainWindow)
        openMainWindow();
}

void WindowTracker::presentSession(const QUuid& id)
{
    // Stored before the hook runs, so a window opened by it can already read the id.
    setPendingPresentSessionId(id);
    showMainWindow();
}

// --- Editors' save actions ------------------------------------------------------------------------------

void WindowTracker::registerEditorFlush(const QString& path, EditorFlush flush)
{
    // A second registration for the same path replaces the first.
    m_editorFlushers.insert(path, std::move(flush));
}

void WindowTracker::flushOpenEditor(const QString& path, std::function<void()> then)
{
    // An empty callback becomes a no-op, so both branches below can pass or call it unchecked.
    if (!then)
        then = [] {};
    // A copy: the flush may unregister itself.
    if (const EditorFlush flush = m_editorFlushers.value(path))
        flush(std::move(then));
    else
        then();
}

void WindowTracker::unregisterEditorFlush(const QString& path)
{
    m_editorFlushers.remove(path);
}

// --- Published setters -----------------------------------------------------------------------------------

void WindowTracker::setActiveInAppSessionId(const std::optional<QUuid>& id)
{
    publishField(this, m_activeInAppSessionId, id, &WindowTracker::activeInAppSessionIdChanged);
}

void WindowTracker::setPendingPresentSessionId(const std::optional<QUuid>& id)
{
    publishField(this, m_pendingPresentSessionId, id, &WindowTracker::pendingPresentSessionIdChanged);
}

void WindowTracker::setOpenIssueAliases(const QSet<QString>& aliases)
{
    publishField(this, m_openIssueAliases, aliases, &WindowTracker::openIssueAliasesChanged);
}

void WindowTracker::setOpenVersionAliases(const QSet<QString>& aliases)
{
    publishField(this, m_openVersionAliases, aliases, &WindowTracker::openVersionAliasesChanged);
}

void WindowTracker::setIssueSelectionRequest(const std::optional<IssueSelectionRequest>& request)
{
    publishField(this, m_issueSelectionRequest, request, &WindowTracker::issueSelectionRequestChanged);
}

void WindowTracker::setScheduleWindowOpen(bool open)
{
    publishField(this, m_scheduleWindowOpen, open, &WindowTracker::scheduleWindowOpenChanged);
}

std::optional<QString> WindowTracker::consumeIssueSelection(const QString& alias)
{
    // A request for another alias stays in place for that alias's window.
    if (!m_issueSelectionRequest || m_issueSelectionRequest->alias != alias)
        return std::nullopt;
    // Copied out first, because the reset below empties the optional it lives in.
    const QString path = m_issueSelectionRequest->issuePath;
    setIssueSelectionRequest(std::nullopt);
    return path;
}
