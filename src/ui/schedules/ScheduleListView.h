#pragma once
// The schedules window's root: sizes the window, marks it open in the window tracker while shown and
// counts each appearance.

#include <QWidget>

class Preferences;
class ProjectService;
class ScheduleListBody;
class ScheduleSupervisor;
class WindowTracker;

class ScheduleListView : public QWidget {
    Q_OBJECT
public:
    ScheduleListView(ScheduleSupervisor& schedules, ProjectService& projects, WindowTracker& windows,
                     Preferences& preferences, QWidget* parent = nullptr);

    ScheduleListBody* body() const { return m_body; }
    QSize sizeHint() const override { return {900, 620}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    WindowTracker& m_windows;
    Preferences& m_preferences;
    ScheduleListBody* m_body;
};
