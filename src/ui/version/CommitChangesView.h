#pragma once
// The changed files of one commit: progress until the listing arrives, a failure screen when git could not
// list them, a notice when the list was cut, else the two-pane file list and diff against the first parent.
// A listing is shown only under the commit it was loaded for.

#include <git/GitCommitChanges.h>

#include <QFuture>
#include <QWidget>
#include <optional>

class Preferences;
class QStackedWidget;
class WorkingTreeChangesView;

class CommitChangesView : public QWidget {
    Q_OBJECT
public:
    CommitChangesView(const QString& root, const GitCommitChanges::Target& target,
                      Preferences* preferences = nullptr, QWidget* parent = nullptr);
    ~CommitChangesView() override;

    const GitCommitChanges::Target& target() const { return m_target; }
    const std::optional<GitCommitChanges::Listing>& listing() const { return m_listing; }
    QWidget* currentContent() const;
    WorkingTreeChangesView* changesView() const { return m_changes; }
    bool showsClipNotice() const;

signals:
    void listingApplied();

private:
    void apply();

    QString m_root;
    GitCommitChanges::Target m_target;
    Preferences* m_preferences;
    std::optional<GitCommitChanges::Listing> m_listing;
    std::optional<GitCommitChanges::Target> m_listingFor;
    // Cancelled with the view, which ends a git diff-tree that still runs.
    QFuture<GitCommitChanges::Listing> m_pendingLoad;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_failure = nullptr;
    QWidget* m_loaded = nullptr;
    QWidget* m_clipNotice = nullptr;
    WorkingTreeChangesView* m_changes = nullptr;
};
