#pragma once
// The lower pane of the version panel: a title row naming the selection (the uncommitted changes or one
// commit) with a close control, a divider, and the changed files with the selected file's diff. The
// working-tree view lives while the repository root stays; a commit view lives while its commit stays.

#include "ui/version/VersionPanelView.h"

#include <git/GitWorkingTree.h>

#include <QPointer>
#include <QWidget>

#include "ui/version/CommitChangesView.h"
class Preferences;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
#include "ui/version/WorkingTreeChangesView.h"

class VersionDetailPane : public QWidget {
    Q_OBJECT
public:
    explicit VersionDetailPane(Preferences* preferences, QWidget* parent = nullptr);

    void present(const GitStatusReader::RepoStatus& status, const VersionPanelView::Detail& detail,
                 int loadCount);

    static QString commitByline(const GitStatusReader::GitCommit& commit);
    static QString changesSummary(const QList<GitWorkingTree::Change>& changes);

    QStringList titleTexts() const;
    WorkingTreeChangesView* workingTreeView() const { return m_workingTree; }
    CommitChangesView* commitView() const { return m_commitView; }

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBody(QWidget* body);
    void elideTitle();

    Preferences* m_preferences;
    QLabel* m_symbol = nullptr;
    QLabel* m_first = nullptr;
    QLabel* m_second = nullptr;
    QLabel* m_third = nullptr;
    QString m_subject;
    QToolButton* m_close = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_body = nullptr;
    QPointer<WorkingTreeChangesView> m_workingTree;
    QPointer<CommitChangesView> m_commitView;
    QString m_identity;
};
