#pragma once
// The changed files on the left and the selected file's diff on the right, for the working tree against
// HEAD or for one commit against its first parent. The selection survives reloads while its path is still
// listed; each diff load is keyed by (selected path, reload token) and only the newest request's result
// is shown.

#include <git/GitCommitChanges.h>
#include <git/GitDiff.h>
#include <git/GitWorkingTree.h>

#include <QFuture>
#include <QWidget>
#include <optional>

class ChangeFileModel;
class Preferences;
class MiddleCutLabel;
class QLabel;
class QListView;
class QStackedWidget;
class WorkingTreeDiffContent;

class WorkingTreeChangesView : public QWidget {
    Q_OBJECT
public:
    WorkingTreeChangesView(const QString& root, const std::optional<GitCommitChanges::Target>& commit,
                           Preferences* preferences = nullptr, QWidget* parent = nullptr);
    ~WorkingTreeChangesView() override;

    // The host's list and reload token; a new path list re-syncs the selection, a new token reloads the diff.
    void setChanges(const QList<GitWorkingTree::Change>& changes, int reloadToken);
    void select(const QString& path);

    // List width for a stored width in a view `width` wide.
    static double listWidth(double stored, double width);

    std::optional<QString> selection() const { return m_selection; }
    const std::optional<GitDiff::FileDiff>& diff() const { return m_diff; }
    std::optional<QString> diffPath() const { return m_diffPath; }
    int startedLoads() const { return m_startedLoads; }
    QWidget* currentBody() const;
    QWidget* emptyState() const { return m_empty; }
    WorkingTreeDiffContent* diffContent() const { return m_diffContent; }
    QListView* fileList() const { return m_list; }
    QString headerPathText() const;
    QString headerCountText() const;
    QString headerToolTip() const;

signals:
    void diffApplied();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncSelection();
    void requestDiff();
    void applyDiffPane();
    void applyListWidth();
    const GitWorkingTree::Change* selectedChange() const;

    QString m_root;
    std::optional<GitCommitChanges::Target> m_commit;
    Preferences* m_preferences;
    QList<GitWorkingTree::Change> m_changes;
    QStringList m_paths;
    int m_reloadToken = 0;
    bool m_hasList = false;
    std::optional<QString> m_selection;
    std::optional<GitDiff::FileDiff> m_diff;
    std::optional<QString> m_diffPath;
    std::optional<GitDiff::FileDiff> m_shown; // what the diff view draws now
    // The current request; a load started for an older one is dropped.
    std::optional<std::pair<std::optional<QString>, int>> m_request;
    int m_requestGeneration = 0;
    // The load of the current request: cancelled (which ends its git) when a newer one replaces it.
    QFuture<GitDiff::FileDiff> m_pendingLoad;
    int m_startedLoads = 0;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_split = nullptr;
    QListView* m_list = nullptr;
    ChangeFileModel* m_model = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_badge = nullptr;
    MiddleCutLabel* m_path = nullptr;
    QLabel* m_stage = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_headerDivider = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_pickFile = nullptr;
    QWidget* m_progress = nullptr;
    WorkingTreeDiffContent* m_diffContent = nullptr;
};
