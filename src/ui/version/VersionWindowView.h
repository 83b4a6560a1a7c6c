#pragma once
// The root of one project's version window: the version window body for the project found by alias.

#include "ui/kit/ProjectWindowView.h"
#include "ui/version/VersionWindowBody.h"

class Preferences;
class ScheduleSupervisor;
class WindowTracker;

class VersionWindowView : public ProjectWindowView {
    Q_OBJECT
public:
    VersionWindowView(ProjectService& projects, ScheduleSupervisor& schedules, WindowTracker& windows,
                      const QString& alias, Preferences* preferences = nullptr, QWidget* parent = nullptr);

    VersionWindowBody* body() const { return qobject_cast<VersionWindowBody*>(content()); }
    QSize sizeHint() const override { return {720, 680}; }

protected:
    QWidget* makeBody(const ProjectCatalogEntry& entry) override;
    void entryChanged(const ProjectCatalogEntry& entry) override;

private:
    ScheduleSupervisor& m_schedules;
    WindowTracker& m_windows;
    Preferences* m_preferences;
};
