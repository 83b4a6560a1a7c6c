#pragma once
// The issue window proper for one catalog project: owns the project's issue store and all window state
// (detail selection, filters, search, mode, sheets, errors, column width), lays out the header, the folder
// states, the list mode and the graph mode, and performs every write the window makes.

#include "ui/issues/IssueDetail.h"

#include <core/projects/ProjectFolder.h>
#include <issues/IssueBoardSync.h>
#include <issues/IssueItem.h>
#include <issues/IssueScaffold.h>
#include <issues/IssueStatus.h>
#include <issues/IssueWrite.h>
#include <platform/FileReveal.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class AuditLogger;
class IssueBoardSyncSheet;
class IssueCreateSheet;
class IssueDetailView;
class MarkdownDocumentModel;
class IssueGraphMemo;
class IssueGraphPaneView;
class IssueListPane;
class IssuePrefsStore;
class IssueSetupSheet;
class IssueStore;
class IssueTrackerHeader;
class Preferences;
class QDialog;
class QStackedLayout;
class ProjectService;
class ReferenceDocView;
class WindowTracker;

class IssueTrackerBody : public QWidget {
    Q_OBJECT
public:
    static inline const QString listWidthKey = QStringLiteral("drovik.issues.listWidth");
    static inline const QString graphDetailWidthKey = QStringLiteral("drovik.issues.graphDetailWidth");

    IssueTrackerBody(ProjectService& projects, WindowTracker& windows, AuditLogger& auditLogger,
                     Preferences& preferences, IssuePrefsStore& prefs, const QString& alias,
                     const QString& cwd, IssueViewMode initialMode = IssueViewMode::list,
                     const std::optional<QString>& initialIssuePath = std::nullopt,
                     bool initialIsolatedOnly = false, const QString& initialSearch = {},
                     QWidget* parent = nullptr);
    ~IssueTrackerBody() override;

    // Seams: the file manager, the desktop's editor and bringing the main window forward; tests answer them
    // in advance. Each says whether something took the file.
    std::function<void(const QString& path, FileReveal::Answer answered)> reveal;
    std::function<bool(const QString& path)> openInEditor;
    std::function<void()> openMainWindow;

    const QString& alias() const { return m_alias; }
    const QString& cwd() const { return m_cwd; }
    Preferences& preferences() const { return m_preferences; }
    IssueStore& store() const { return *m_store; }

    // --- State -------------------------------------------------------------------------------------------
    const IssueDetail& detail() const { return m_detail; }
    void setDetail(const IssueDetail& detail);
    const QSet<IssueStatus>& statusFilter() const { return m_statusFilter; }
    void setStatusFilter(const QSet<IssueStatus>& filter);
    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    const QSet<QString>& collapsed() const { return m_collapsed; }
    void toggleGroup(const QString& key);
    IssueViewMode mode() const { return m_mode; }
    void setMode(IssueViewMode mode);
    bool initialIsolatedOnly() const { return m_initialIsolatedOnly; }
    double listWidth() const;
    void setListWidth(double width);
    double graphDetailWidth() const;
    void setGraphDetailWidth(double width);

    // --- Actions -----------------------------------------------------------------------------------------
    void applyIssueSelectionRequest();
    // Makes the issue folder off the main thread; the outcome is told when it is in.
    void startIssueManagement(const QString& key);
    // Whether a start is still making the folder.
    bool issueManagementStarting() const { return m_scaffolding; }
    // A refusal is told in the window's alert.
    void createIssue(const QString& fileName, const QString& markdown, bool handoff);
    // The board-sync sheet's apply: writes the plan the sheet shows, or, when BOARD.md or the issue files
    // have changed since, shows the plan they give now and writes nothing.
    void applyShownBoardPlan();
    void setStatus(const IssueItem& item, const IssueStatus& status);
    void syncBoardStatuses();
    // True while a status edit or a board sync runs in the background.
    bool isWriting() const { return m_backgroundWrites > 0; }
    void openCreateSheet();
    // Opens the board sync sheet, once the folder's reading and the window's writes under way are done.
    void openBoardSync();
    void chooseFolder();
    void clearFolder();
    void selectIssue(const QString& id);
    void handOff(const QString& issuePath);
    void showSetup();
    void reload();

    // --- Views (for the graph mode and for tests) --------------------------------------------------------
    IssueTrackerHeader* header() const { return m_header; }
    IssueListPane* listPane() const { return m_list; }
    // Made when the graph is first shown.
    IssueGraphPaneView* graphPane() const { return m_graphPane; }
    IssueDetailView* detailView() const;
    // Whether the window may close; the open issue asks first about edits that cannot be saved.
    bool mayClose();
    ReferenceDocView* referenceView() const;
    QWidget* detailArea() const { return m_detailArea; }
    QWidget* currentContent() const;
    IssueSetupSheet* setupSheet() const;
    IssueCreateSheet* createSheet() const;
    IssueBoardSyncSheet* boardSyncSheet() const;
    std::optional<QString> setupError() const { return m_setupError; }
    std::optional<QString> writeError() const { return m_writeError; }

signals:
    void detailChanged();
    void filtersChanged();
    void modeChanged();
    // After the list and the detail area follow a reload.
    void shown();

private:
    // Makes the file on the issue folder's lane while `wanted` holds; `answered` gets why it was not made, or
    // none once it is written, audited and counted. Nothing is answered for a write given up before it began.
    void writeNewIssue(const QString& fileName, const QString& markdown, bool handoff,
                       const std::shared_ptr<std::atomic<bool>>& wanted,
                       std::function<void(const std::optional<QString>&)> answered);
    void openAskedBoardSync();
    void finishIssueManagementStart(const QString& key, const IssueScaffold::Outcome& outcome);
    void build();
    QWidget* buildListMode();
    // The line the notices add while m_keptEditsOf names an issue: of the copy only while it is known to be
    // there, asking again (off the main thread) once it may have been taken back or discarded.
    QString keptEditsNote();
    // Looks whether the kept copy is still there, then builds the notices again.
    void lookForKeptCopy();
    QWidget* buildFolderNotice(int kind);
    void showNotice(QWidget* area, int kind);
    // Whether showing `page` hides the control that holds the window's focus.
    bool leavesFocus(const QWidget* page) const;
    // The keyboard to the first control of `page` that takes it from Tab, but a menu's button.
    static void focusFirstControl(QWidget* page);
    // The graph mode's body, in one place: IssueTrackerGraphSlot.cpp.
    QWidget* buildGraphMode();
    // Hands the graph pane the store's graph and the selection while the graph shows; moves the detail area
    // to the shown mode.
    void refreshGraph();
    void placeDetailArea();
    void showGraphDetailColumn();
    // Runs `then` once the reload started now has been published, never on an older list.
    void reloadThen(std::function<void()> then);
    void onLoaded();
    void refreshContent();
    // Tells the folder's silence on the notice once a call into it goes unanswered during its first reading.
    void watchFirstReading(const QString& folder);
    void refreshList();
    void refreshDetail();
    // Setting up or choosing the issue folder failed; the alert carries `title` (the setup's own when empty).
    void setSetupError(const std::optional<QString>& error, const QString& title = {});
    void setWriteError(const std::optional<QString>& error);
    // Bringing BOARD.md in line failed: its board could not be read or written.
    void setBoardSyncError(const QString& error);
    template <typename Result>
    void inBackground(const QString& lane, std::function<Result()> work,
                      std::function<void(const Result&)> done);
    // Runs `then` once the open editor of `path` has saved its edits; counted as a write meanwhile.
    void afterEditorFlush(const QString& path, std::function<void()> then);
    void noteBoardSync(const QString& board, const IssueWrite::BoardSync& sync);
    static QString partialFileText(const QString& name);
    void showAlert(const QString& title, const QString& text, bool setup);
    void setChosenFolder(const QString& chosen);
    void bringMainWindowForward();
    // The sync sheet over the plan made from BOARD.md as it was read on its folder's lane and the list's
    // `entries` then, or why the board could not be read.
    void showBoardSyncSheet(const QString& file, const std::expected<IssueBoardSync::Plan, QString>& plan,
                            const QList<IssueBoardSync::Entry>& entries);
    // The alert that a folder does not answer, for a setup (`setup`) or a board sync that waits for it;
    // taken back by endFolderWait() once the wait is over, unless the user closed it or another replaced it.
    void tellFolderWait(const QString& text, bool setup);
    void endFolderWait();
    // The detail pane is about to go: its edits are saved, and a status it saved on its own (an autosave)
    // reaches the board now that the editing is over.
    void settleDetailEdits();
    // The notices say where the edits of the closing `document` (the pane of `path` that went) were kept,
    // once its close has kept them.
    void followClosingEdits(MarkdownDocumentModel* document, const QString& path);

    ProjectService& m_projects;
    WindowTracker& m_windows;
    AuditLogger& m_auditLogger;
    Preferences& m_preferences;
    const QString m_alias;
    const QString m_cwd;
    std::optional<ProjectFolder::Problem> projectFolderProblem() const;

    std::unique_ptr<IssueStore> m_store;
    // The project folder: a folder gone or locked is told as such, and its return is followed.
    ProjectFolderWatch* m_projectFolder = nullptr;
    // The folders it watches: the project's, and the issue folder while it is told as missing or
    // unreadable.
    QStringList m_watchedFolders;
    IssueDetail m_detail;
    QSet<IssueStatus> m_statusFilter;
    QString m_search;
    QSet<QString> m_collapsed;
    IssueViewMode m_mode;
    const bool m_initialIsolatedOnly;
    // Until the first window comes to the front after this body is made, and since when.
    bool m_awaitingFirstFocus = true;
    QElapsedTimer m_made;
    // The deferred rows of the last automatic sync, logged once until they change.
    QStringList m_deferredRows;
    // The detail pane saved on its own since the board was last synced for it.
    bool m_boardSyncPending = false;
    bool m_scaffolding = false;
    quint64 m_scaffoldCount = 0;
    bool m_boardSyncRunning = false;
    bool m_boardApplyRunning = false;
    bool m_boardReading = false;
    quint64 m_boardReadCount = 0;
    // The alert that the folder does not answer, shown while the setup or the board waits, and its words.
    QPointer<QDialog> m_waitAlert;
    std::optional<QString> m_waitText;
    // The board sync sheet was asked for while the list or the board was being read or written.
    bool m_boardSyncAsked = false;
    bool m_boardSyncAgain = false;
    int m_backgroundWrites = 0;
    std::optional<QString> m_setupError;
    std::optional<QString> m_writeError;

    IssueTrackerHeader* m_header = nullptr;
    QStackedLayout* m_content = nullptr;
    QWidget* m_listMode = nullptr;
    QWidget* m_graphMode = nullptr;
    QWidget* m_unsetNotice = nullptr;
    QWidget* m_missingNotice = nullptr;
    QWidget* m_unreadableNotice = nullptr;
    QWidget* m_readingNotice = nullptr;
    // The folder whose first reading is watched, and whether a call into it has gone unanswered meanwhile.
    QString m_readingWatched;
    bool m_readingSilent = false;
    IssueListPane* m_list = nullptr;
    QWidget* m_listColumn = nullptr;
    QWidget* m_detailArea = nullptr;
    QPointer<IssueDetailView> m_detailView;
    QPointer<ReferenceDocView> m_referenceView;
    QPointer<QWidget> m_detailNotice;
    // The file name of the issue whose pane went with unsaved edits because its file or folder vanished:
    // the notices say the edits were kept, until the user picks another issue or folder.
    QString m_keptEditsOf;
    // No place took them.
    bool m_keptEditsLost = false;
    // Where they were kept, and whether the copy is known to be there still: a pane opened on the issue again
    // may take it back or discard it.
    std::optional<QString> m_keptCopy;
    bool m_keptCopyKnown = false;
    bool m_lookingForKeptCopy = false;
    QPointer<IssueSetupSheet> m_setupSheet;
    QPointer<IssueCreateSheet> m_createSheet;
    QPointer<IssueBoardSyncSheet> m_boardSheet;
    QPointer<QDialog> m_alert;
    std::unique_ptr<IssueGraphMemo> m_graphMemo;
    IssueGraphPaneView* m_graphPane = nullptr;
    bool m_graphStale = true;
    QWidget* m_graphDetailSlot = nullptr;
    QWidget* m_graphDetailHandle = nullptr;
};
