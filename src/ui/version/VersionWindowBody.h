#pragma once
// One project's version window body: the version panel, a divider and the line naming the session that
// receives requests. Watches every session of the project and makes the panel reload after each run.

#include "ui/version/VersionRefreshLedger.h"
#include "ui/version/VersionRequester.h"

#include <core/projects/ProjectCatalogEntry.h>

#include <QHash>
#include <QUuid>
#include <QWidget>

class Preferences;
class ProjectService;
class QLabel;
class ScheduleSupervisor;
class SessionRunObserver;
class VersionPanelView;
class WindowTracker;

class VersionWindowBody : public QWidget {
    Q_OBJECT
public:
    VersionWindowBody(ProjectService& projects, ScheduleSupervisor& schedules, WindowTracker& windows,
                      const ProjectCatalogEntry& entry, Preferences* preferences, QWidget* parent = nullptr);
    ~VersionWindowBody() override;

    // The same project with other fields changed (the path is the same).
    void setEntry(const ProjectCatalogEntry& entry) { m_entry = entry; }

    VersionPanelView* panel() const { return m_panel; }
    const VersionRefreshLedger& ledger() const { return m_ledger; }
    VersionRequester requester() const;
    QString captionText() const;
    QString captionToolTip() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideCaption();
    void syncObservers();
    void refresh();
    void note(const QUuid& id, bool isRunning);
    std::optional<QUuid> targetId() const;

    ProjectService& m_projects;
    ScheduleSupervisor& m_schedules;
    WindowTracker& m_windows;
    ProjectCatalogEntry m_entry;
    VersionRefreshLedger m_ledger;
    QHash<QUuid, SessionRunObserver*> m_observers;
    VersionPanelView* m_panel = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_caption = nullptr;
    QString m_captionText;
    QWidget* m_targetLine = nullptr;
    bool m_destroying = false;
};
