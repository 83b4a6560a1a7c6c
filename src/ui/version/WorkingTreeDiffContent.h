#pragma once
// One file's diff: the numbered lines with their notices in a scrolling list, or one explanatory panel for
// a failure, a binary file, an empty diff or an untracked folder. Selected rows copy as text.

#include <git/GitDiff.h>

#include <QWidget>

class DiffLineDelegate;
class DiffLinesModel;
class QListView;
class QStackedWidget;

class WorkingTreeDiffContent : public QWidget {
    Q_OBJECT
public:
    explicit WorkingTreeDiffContent(QWidget* parent = nullptr);

    void setDiff(const GitDiff::FileDiff& diff, bool inCommit);
    const DiffLinesModel& linesModel() const { return *m_model; }
    QListView* linesView() const { return m_lines; }
    // The panel shown instead of lines, if any.
    QWidget* panel() const { return m_panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStackedWidget* m_stack = nullptr;
    QListView* m_lines = nullptr;
    DiffLinesModel* m_model = nullptr;
    DiffLineDelegate* m_delegate = nullptr;
    QWidget* m_panel = nullptr;
};
