#pragma once
// The review step of a manual board sync: what the plan changes in BOARD.md (status cells, added rows,
// summary counts), what it could not place, and the rules it keeps. Shows and decides nothing itself.

#include <issues/IssueBoardSync.h>

#include <QDialog>
#include <functional>

class QPushButton;

class IssueBoardSyncSheet : public QDialog {
    Q_OBJECT
public:
    IssueBoardSyncSheet(const QString& boardName, const IssueBoardSync::Plan& plan,
                        QWidget* parent = nullptr);

    std::function<void()> onApply = [] {};
    std::function<void()> onCancel = [] {};

    static bool hasChanges(const IssueBoardSync::Plan& plan);
    QPushButton* applyButton() const { return m_apply; }

private:
    QPushButton* m_apply = nullptr;
    bool m_finished = false;
};
