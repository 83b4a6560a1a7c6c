#pragma once
// The switch and buttons (ScheduleRowControls) of the schedule rows in view, the current row's and a few
// around them, as the list's index widgets: made as rows come into view and let go as they leave, so a long
// list costs what its window shows, and nothing while the window is hidden. The Tab chain runs from the
// list through the placed rows in their order; a control reached by Tab makes its row current and in view,
// which places the rows next to it.

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>

class QListView;
class ScheduleListModel;
class ScheduleRowControls;
class ScheduleRowDelegate;

class ScheduleShownControls : public QObject {
public:
    ScheduleShownControls(QListView& list, ScheduleListModel& model, ScheduleRowDelegate& delegate);

    // Places the controls of the rows in view now and takes each row's state; nothing while hidden.
    void place();
    // The controls of `row`, when it has them.
    ScheduleRowControls* at(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Scrolls and resizes come in runs: placed once the loop turns.
    void placeSoon();
    QList<int> wantedRows() const;

    QListView& m_list;
    ScheduleListModel& m_model;
    ScheduleRowDelegate& m_delegate;
    QList<QPersistentModelIndex> m_placed;
    bool m_queued = false;
};
