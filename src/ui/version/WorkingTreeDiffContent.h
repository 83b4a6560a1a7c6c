#pragma once
// One file's diff: the numbered lines with their notices in a scrolling list, or one explanatory panel for
// a failure, a binary file, an empty diff or an untracked folder. The code is selectable text.

#include <git/GitDiff.h>

#include <QWidget>

class DiffLinesModel;
class DiffTextView;
class QStackedWidget;

class WorkingTreeDiffContent : public QWidget {
    Q_OBJECT
public:
    explicit WorkingTreeDiffContent(QWidget* parent = nullptr);

    void setDiff(const GitDiff::FileDiff& diff, bool inCommit);
    const DiffLinesModel& linesModel() const { return *m_model; }
    DiffTextView* linesView() const { return m_lines; }
    // The panel shown instead of lines, if any.
    QWidget* panel() const { return m_panel; }

private:
    QStackedWidget* m_stack = nullptr;
    DiffLinesModel* m_model = nullptr;
    DiffTextView* m_lines = nullptr;
    QWidget* m_panel = nullptr;
};
