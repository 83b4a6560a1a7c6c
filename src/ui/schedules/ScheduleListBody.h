#pragma once
// The schedules window's content: header with summary, new-entry button and warning banners, the list
// of recurring runs or an empty state, the editor sheet and the delete confirmation. Every change goes
// through the schedule supervisor.

#include "ui/schedules/ScheduleRowState.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class Preferences;
class ProjectService;
class ScheduleSupervisor;
class ScheduleEditorSheet;
class QMenu;
class ScheduleListModel;
class ScheduleRowControls;
class ScheduleRowDelegate;
class ScheduleShownControls;

class ScheduleListBody : public QWidget {
    Q_OBJECT
public:
    ScheduleListBody(ScheduleSupervisor& schedules, ProjectService& projects, Preferences& preferences,
                     QWidget* parent = nullptr);

    // The folder whose CLI settings hold the global allow rules shown in the editor.
    QString home;

    ScheduleEntry newEntry() const;
    // The enabled entries that can run, and of them those with full access, as the tray menu counts them.
    QString summaryLine() const;
    // Whether an entry that runs after another names one not among `ids` (gathered once for the list).
    static bool eventSourceMissing(const ScheduleEntry& entry, const QSet<QUuid>& ids);

    // Presents the editor for `entry`, or for a new entry when none.
    void openEditor(const std::optional<ScheduleEntry>& entry);
    void askDelete(const ScheduleEntry& entry);

    ScheduleListModel* model() const { return m_model; }
    ScheduleRowDelegate* delegate() const { return m_delegate; }
    QListView* list() const { return m_list; }
    ScheduleEditorSheet* editor() const { return m_editor; }
    // The switch, buttons and menu button of a row in view (or the current one).
    ScheduleRowControls* rowControls(int row) const;
    // The row menu while it is open.
    QMenu* rowMenu() const;
    void showRowMenu(int row, const QPoint& globalPos);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    // Lays the rows out again and places the controls of those in view, or leaves both for the showing.
    void layOutRows();
    // The rows tell times against the clock: each new minute, or the clock set, tells them again.
    void followClock();
    void closeEditor();

    ScheduleSupervisor& m_schedules;
    ProjectService& m_projects;
    Preferences& m_preferences;
    std::optional<ScheduleEntry> m_editing;
    std::optional<ScheduleEntry> m_pendingDelete;

    QLabel* m_summary = nullptr;
    QPushButton* m_create = nullptr;
    QLabel* m_tickBanner = nullptr;
    QLabel* m_loadBanner = nullptr;
    QStackedWidget* m_stack = nullptr;
    QListView* m_list = nullptr;
    ScheduleListModel* m_model = nullptr;
    ScheduleRowDelegate* m_delegate = nullptr;
    ScheduleShownControls* m_shownControls = nullptr;
    bool m_layoutPending = false;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_emptyCreate = nullptr;
    ScheduleEditorSheet* m_editor = nullptr;
    QPointer<QMenu> m_rowMenu;
    qint64 m_shownMinute = 0;
};
