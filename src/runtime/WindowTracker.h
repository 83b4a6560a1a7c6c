#pragma once
// The windows' shared bookkeeping: which in-app session is in front and which one waits to be shown, which
// projects have their issue or version window open, the issue a window should select, whether the schedule
// window is open, the hooks that open the main and issue windows, and the open editors' save actions.
// (The windows themselves are kept by the shell's WindowRegistry.)

#include "runtime/IssueSelectionRequest.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class WindowTracker : public QObject {
    Q_OBJECT
public:
    explicit WindowTracker(QObject* parent = nullptr);

    // Installed by the main window each time it is shown.
    std::function<void()> openMainWindow;
    std::function<void(const QString& alias)> openIssuesWindow;
    // Calls openMainWindow when a main window has installed it.
    void showMainWindow() const;
    // Marks `id` as the session to bring to the front, then shows the main window.
    void presentSession(const QUuid& id);

    // Editors' save actions by file path: whatever is about to read or write the file asks the open editor
    // to save its changes first, and goes on once it has (the editor saves in the background).
    using EditorFlush = std::function<void(std::function<void()> done)>;
    void registerEditorFlush(const QString& path, EditorFlush flush);
    // Runs `then` once the open editor of `path` has saved, or at once when none is open.
    void flushOpenEditor(const QString& path, std::function<void()> then = {});
    void unregisterEditorFlush(const QString& path);

    std::optional<QUuid> activeInAppSessionId() const { return m_activeInAppSessionId; }
    void setActiveInAppSessionId(const std::optional<QUuid>& id);
    std::optional<QUuid> pendingPresentSessionId() const { return m_pendingPresentSessionId; }
    void setPendingPresentSessionId(const std::optional<QUuid>& id);
    QSet<QString> openIssueAliases() const { return m_openIssueAliases; }
    void setOpenIssueAliases(const QSet<QString>& aliases);
    QSet<QString> openVersionAliases() const { return m_openVersionAliases; }
    void setOpenVersionAliases(const QSet<QString>& aliases);
    std::optional<IssueSelectionRequest> issueSelectionRequest() const { return m_issueSelectionRequest; }
    void setIssueSelectionRequest(const std::optional<IssueSelectionRequest>& request);
    // The issue path waiting for `alias`'s issue window, cleared as it is taken.
    std::optional<QString> consumeIssueSelection(const QString& alias);
    bool scheduleWindowOpen() const { return m_scheduleWindowOpen; }
    void setScheduleWindowOpen(bool open);

signals:
    void activeInAppSessionIdChanged();
    void pendingPresentSessionIdChanged();
    void openIssueAliasesChanged();
    void openVersionAliasesChanged();
    void issueSelectionRequestChanged();
    void scheduleWindowOpenChanged();

private:
    std::optional<QUuid> m_activeInAppSessionId;
    std::optional<QUuid> m_pendingPresentSessionId;
    QSet<QString> m_openIssueAliases;
    QSet<QString> m_openVersionAliases;
    std::optional<IssueSelectionRequest> m_issueSelectionRequest;
    bool m_scheduleWindowOpen = false;
    QHash<QString, EditorFlush> m_editorFlushers;
};
