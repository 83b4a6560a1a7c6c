#pragma once
// A project "web" with its issue folder in a temporary home, a started controller whose sessions run the
// scripted stand-in `claude`, and the project's issue window on the offscreen screen.

#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <runtime/Runtime.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerView.h>

#include "support/DialogAnswers.h"
#include "support/FakeClaude.h"
#include "support/TempHome.h"

#include <QString>
#include <QStringList>
#include <memory>

class IssueWindowFixture {
public:
    IssueWindowFixture();
    ~IssueWindowFixture();

    // An issue file's text: heading, header table (status, milestone and any extra rows), a checklist.
    static QString issue(const QString& id, const QString& title, const QString& status,
                         const QString& milestone = {}, const QList<std::pair<QString, QString>>& extra = {},
                         int done = 0, int total = 2);
    // A BOARD.md with a summary table and one section per milestone listing the given issues as "todo".
    static QString board(const QList<std::pair<QString, QStringList>>& sections);

    QString write(const QString& name, const QString& text) const;
    void chooseIssueFolder(const std::optional<QString>& folder = {});
    // Opens the window and waits for the first list.
    IssueTrackerBody& open(QSize size = {1100, 720});
    // Shows the window without waiting for its first reading of the folder.
    IssueTrackerBody& openWithoutWaiting(QSize size = {1100, 720});
    bool settle();
    QStringList auditLines() const;
    QString read(const QString& name) const;

    // Answers the window's dialogs; made first, so it outlives the window.
    DialogAnswers dialogs;
    TempHome home;
    FakeClaude fake;
    QString project;
    QString folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<IssueTrackerView> window;
    int mainWindowRequests = 0;
    QStringList revealed;
    QStringList openedInEditor;
    // Whether the stand-in file manager and editor take what they are given.
    bool fileManagerAnswers = true;
    bool editorAnswers = true;
};
