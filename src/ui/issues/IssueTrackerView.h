#pragma once
// The root of one project's issue window: the issue window body for the project found by alias.

#include "ui/kit/ProjectWindowView.h"

#include <functional>
#include <memory>

class AuditLogger;
class IssuePrefsStore;
class IssueTrackerBody;
class Preferences;
class WindowTracker;

class IssueTrackerView : public ProjectWindowView {
    Q_OBJECT
public:
    IssueTrackerView(ProjectService& projects, WindowTracker& windows, AuditLogger& auditLogger,
                     const QString& alias, Preferences* preferences = nullptr, QWidget* parent = nullptr);
    ~IssueTrackerView() override;

    IssueTrackerBody* body() const;
    QSize sizeHint() const override { return {900, 640}; }
    // Whether the window may close now as far as its own edits go (asked before a quit the close would
    // bring is asked about): unsaved edits first have their save waited for, or a question asked.
    bool mayClose();

    // Applied to every body this window makes (the main-window opener, test seams).
    std::function<void(IssueTrackerBody&)> configureBody;

protected:
    QWidget* makeBody(const ProjectCatalogEntry& entry) override;
    void closeEvent(QCloseEvent* event) override;

private:
    WindowTracker& m_windows;
    AuditLogger& m_auditLogger;
    Preferences& m_preferences;
    std::unique_ptr<IssuePrefsStore> m_prefs;
};
