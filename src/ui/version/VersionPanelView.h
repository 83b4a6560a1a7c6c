#pragma once
// The git panel of one project folder: loads the repository status off the main thread (the last load
// started wins), shows progress, not-a-repository or the history with the detail pane of the selected
// row, and reloads on every change of its refresh token.

#include "ui/version/PullToRefresh.h"
#include "ui/version/VersionRequester.h"

#include <core/projects/ProjectFolder.h>
#include <git/GitStatusReader.h>

#include <QColor>
#include <QFuture>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>

class GitGraphView;
class GitLogHeader;
class HeightResizeHandle;
class HistoryScrollArea;
class Preferences;
class QAbstractButton;
class QLabel;
class QStackedWidget;
class VersionDetailPane;
class VersionHeaderView;
class PullRefreshBanner;

class VersionPanelView : public QWidget {
    Q_OBJECT
public:
    // What the detail pane shows: one commit, or the uncommitted changes (monostate).
    using Detail = std::variant<std::monostate, GitStatusReader::GitCommit>;
    using Loader =
        std::function<QFuture<std::optional<GitStatusReader::RepoStatus>>(const QString& cwd, int window)>;

    VersionPanelView(const QString& cwd, const VersionRequester& requester, int refreshToken,
                     const std::optional<QString>& initialSelection, Preferences* preferences = nullptr,
                     QWidget* parent = nullptr);
    ~VersionPanelView() override;

    static std::optional<Detail> detail(const std::optional<QString>& selection,
                                        const QList<GitStatusReader::GraphRow>& rows, int uncommittedCount);
    // The detail pane's height for a stored height and a content area height; 0: no room.
    static double detailHeight(double stored, double contentHeight);
    // The detail pane's height before the user has chosen one: the stored default, but no more than half of
    // a short content area, so a small or zoomed window keeps as much history in sight as detail.
    static double defaultDetailHeight(double contentHeight);

    // Tests give their own loader; the default runs GitStatusReader::load.
    void setLoader(Loader loader) { m_loader = std::move(loader); }
    void setRequester(const VersionRequester& requester);
    const VersionRequester& requester() const { return m_requester; }
    void setRefreshToken(int token);
    int refreshToken() const { return m_refreshToken; }

    void reload();
    // One refresh or fetch run at a time: a fetch (the app's guarded one) then a reload, with the banner.
    void runPull(PullToRefresh::Action action);
    // Ctrl+R and Ctrl+Shift+R: reload when nothing is loaded, else scroll to the top and run.
    void shortcutRun(PullToRefresh::Action action);
    // One more page of 60 commits, up to 300, then a reload; nothing at the cap.
    void growWindow();
    static int nextWindow(int window);
    static QString headOutOfRangeNotice(int window);

    const QString& cwd() const { return m_cwd; }
    const std::optional<GitStatusReader::RepoStatus>& status() const { return m_status; }
    bool isLoaded() const { return m_loaded; }
    bool isLoading() const { return m_loading; }
    int loadCount() const { return m_loadCount; }
    int window() const { return m_window; }
    std::optional<QString> selectedCommit() const { return m_selectedCommit; }
    void setSelectedCommit(const std::optional<QString>& key);
    std::optional<Detail> currentDetail() const;

    // Views inside, for the window and for tests.
    QWidget* currentContent() const;
    GitGraphView* graphView() const { return m_graph; }
    GitLogHeader* logHeader() const { return m_logHeader; }
    HistoryScrollArea* historyScroller() const { return m_scroller; }
    VersionHeaderView* header() const { return m_header; }
    QAbstractButton* moreHistoryButton() const { return m_moreButton; }
    QLabel* historyEndText() const { return m_historyEnd; }
    QWidget* headNotice() const { return m_headNotice; }
    QString headNoticeText() const;
    std::optional<PullToRefresh::Action> pullBusy() const { return m_pullBusy; }
    std::optional<PullToRefresh::Notice> pullNotice() const { return m_pullNotice; }
    PullRefreshBanner* banner() const { return m_banner; }
    // How long a notice that is not a problem stays (4 s); tests shorten it.
    static int& noticeLifeMs();
    int scrollToTopToken() const { return m_scrollToTopToken; }
    VersionDetailPane* detailPane() const { return m_detail; }
    Preferences& preferences() const { return *m_preferences; }

signals:
    void loadApplied();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The user's chosen detail height, or the default for the content area's height.
    double storedDetailHeight() const;
    // Reads the folder's own state off the main thread, then shows the load.
    void checkFolderThenApply(int token, std::optional<GitStatusReader::RepoStatus> status);
    void showFolderProblem(const ProjectFolder::Problem& problem);
    void applyStatus();
    void finishPull(qint64 startedMs);
    // The notice's own time is up: it goes, unless the pointer is over the rows, which it would move; then
    // it goes when the pointer leaves them.
    void noticeTimeUp(int token);
    void applyColumns();
    void applyPaging();
    void applyDetail();
    void onPreferenceChanged(const QString& key);

    QString m_cwd;
    VersionRequester m_requester;
    int m_refreshToken;
    std::optional<QString> m_initialSelection;
    std::optional<GitStatusReader::RepoStatus> m_status;
    // What the last load found of the folder itself, read with it off the main thread.
    std::optional<ProjectFolder::Problem> m_loadedFolderProblem;
    bool m_loadedHoldsRepository = false;
    bool m_loaded = false;
    bool m_loading = false;
    int m_reloadToken = 0;
    int m_window = 60;
    int m_loadCount = 0;
    std::optional<QString> m_selectedCommit;
    bool m_appliedInitialSelection = false;
    bool m_started = false;
    Preferences* m_preferences;
    Loader m_loader;

    VersionHeaderView* m_header = nullptr;
    std::optional<PullToRefresh::Action> m_pullBusy;
    std::optional<PullToRefresh::Notice> m_pullNotice;
    std::optional<GitFetch::Outcome> m_pullOutcome;
    int m_pullNoticeToken = 0;
    bool m_noticeAwaitsPointer = false;
    int m_scrollToTopToken = 0;
    PullRefreshBanner* m_banner = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_notRepository = nullptr;
    QWidget* m_unreadable = nullptr;
    // Said instead of either while the project folder is gone or locked; made for the problem at hand.
    QWidget* m_folderProblem = nullptr;
    ProjectFolderWatch* m_projectFolder = nullptr;
    QWidget* m_loadedView = nullptr;
    GitGraphView* m_graph = nullptr;
    GitLogHeader* m_logHeader = nullptr;
    HistoryScrollArea* m_scroller = nullptr;
    HeightResizeHandle* m_handle = nullptr;
    QWidget* m_headNotice = nullptr;
    QLabel* m_headNoticeText = nullptr;
    QWidget* m_footer = nullptr;
    QAbstractButton* m_moreButton = nullptr;
    QLabel* m_historyEnd = nullptr;
    VersionDetailPane* m_detail = nullptr;
};
