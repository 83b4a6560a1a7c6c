#pragma once
// The schedules window's root: sizes the window, marks it open in the controller while shown and counts
// each appearance.

#include <QWidget>

class Preferences;
class Runtime;
class ScheduleListBody;

class ScheduleListView : public QWidget {
    Q_OBJECT
public:
    ScheduleListView(Runtime& runtime, Preferences& preferences, QWidget* parent = nullptr);

    ScheduleListBody* body() const { return m_body; }
    QSize sizeHint() const override { return {900, 620}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Runtime& m_runtime;
    Preferences& m_preferences;
    ScheduleListBody* m_body;
};
