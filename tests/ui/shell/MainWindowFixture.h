#pragma once
// The real main window over a real controller in a temporary home, with the scripted stand-in `claude`
// as the agent. The folder prompt answers from `nextFolder`; alerts answer from `alertAnswers`.

#include <agent/session/ChatMessage.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <runtime/Runtime.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/WindowRegistry.h>

#include "support/DialogAnswers.h"
#include "support/FakeClaude.h"
#include "support/TempHome.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class MainWindowFixture {
public:
    // `projects` are written to projects.json before the controller starts.
    // `prepare` lays out files in the home before the controller is built.
    explicit MainWindowFixture(const QList<ProjectCatalogEntry>& projects = {}, bool show = true,
                               const std::function<void(TempHome&)>& prepare = {});
    ~MainWindowFixture();

    // A folder below the home, created.
    QString folder(const QString& relative) const;
    ProjectCatalogEntry project(const QString& alias) const;
    // Adds the folder through the window's add-project action, the prompt answered with it.
    void addFolder(const QString& path);
    // The audit log's lines without their time column.
    QStringList auditLines() const;
    // One line of a conversation, with a fresh id.
    static ChatMessage chatLine(ChatMessage::Role role, const QString& text);

    // Answers the window's dialogs; made first, so it outlives the window.
    DialogAnswers dialogs;
    TempHome home;
    FakeClaude fake{home};
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<WindowRegistry> windows;
    std::unique_ptr<ContentView> view;
    std::optional<QString> nextFolder;
    int folderPrompts = 0;
    QList<int> alertAnswers;
    QStringList alertTitles;
    // The alerts' texts, in alert markup as the application's alert shows them.
    QStringList alertTexts;
};
