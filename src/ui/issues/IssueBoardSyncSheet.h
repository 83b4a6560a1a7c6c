#pragma once
// The review step of a manual board sync: what the plan changes in BOARD.md (status cells, added rows,
// summary counts), what it could not place, and the rules it keeps. Shows and decides nothing itself.

#include <issues/IssueBoardSync.h>

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

class IssueBoardSyncSheet : public QDialog {
    Q_OBJECT
public:
    IssueBoardSyncSheet(const QString& boardName, const IssueBoardSync::Plan& plan,
                        QWidget* parent = nullptr);

    // The apply button was pressed; the owner either calls finish() or shows another plan.
    std::function<void()> onApply = [] {};
    std::function<void()> onCancel = [] {};

    static bool hasChanges(const IssueBoardSync::Plan& plan);
    const IssueBoardSync::Plan& plan() const { return m_plan; }
    // Shows `plan` in place of the one shown; `replanned` says that the board or the issue files changed
    // after the sheet was opened, so the user reads the new plan before pressing again.
    void showPlan(const IssueBoardSync::Plan& plan, bool replanned);
    // Closes the sheet after its plan was taken.
    void finish();

    QPushButton* applyButton() const { return m_apply; }
    QLabel* replannedNotice() const { return m_replanned; }
    // The plan's changes; they scroll when they are taller than the screen leaves room for.
    QScrollArea* planArea() const { return m_planArea; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildPlan(const IssueBoardSync::Plan& plan);
    void fitToScreen();

    IssueBoardSync::Plan m_plan;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_replannedRow = nullptr;
    QLabel* m_replanned = nullptr;
    QScrollArea* m_planArea = nullptr;
    QLabel* m_backlogRule = nullptr;
    bool m_finished = false;
};
