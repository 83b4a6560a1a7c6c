/*
 * Shows the git state of one project folder as a stack of pages: progress, no repository,
 * unreadable, folder problem, or the history with its detail pane. Each load goes from reload
 * through m_loader to checkFolderThenApply, which stores the result and calls applyStatus to pick
 * the page and fill it. Every reload takes a new token, and a result carrying an older token is
 * dropped. A refresh or fetch run wraps such a reload: runPull marks it busy, and the next
 * loadApplied ends it through finishPull. Column widths and the detail height live in the
 * preferences, and the layout is redone when those report a change.
 */
#include "VersionPanelView.h"

#include "ui/kit/ContentUnavailableView.h"
#include "ui/kit/HeightResizeHandle.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/GitGraphModel.h"
#include "ui/version/GitGraphView.h"
#include "ui/version/GitLogHeader.h"
#include "ui/version/HistoryScrollArea.h"
#include "ui/version/PullRefreshBanner.h"
#include "ui/version/VersionDetailPane.h"
#include "ui/version/VersionHeaderView.h"

#include <git/GitFetch.h>

#include <core/prefs/Preferences.h>
#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using GitStatusReader::RepoStatus;

namespace {

// The four width keys share the prefix "vorn.version.log.", which onPreferenceChanged matches to
// lay the columns out again. The detail height stays outside that prefix because it needs
// applyDetail instead.
const QString kDetailHeight = u"vorn.version.detailHeight"_s;
const QString kGraphWidth = u"vorn.version.log.graphWidth"_s;
const QString kCommitWidth = u"vorn.version.log.commitWidth"_s;
const QString kAuthorWidth = u"vorn.version.log.authorWidth"_s;
const QString kDateWidth = u"vorn.version.log.dateWidth"_s;

// git found no repository: either there is none, or one is there that git could not read (the folder or
// .git unreadable, a damaged HEAD, an owner git does not trust).
bool holdsRepository(const QString& cwd)
{
    // A folder that exists but cannot be listed or entered counts as holding a repository, since
    // its .git could not be seen from here anyway.
    const QFileInfo folder(cwd);
    if (folder.exists() && (!folder.isReadable() || !folder.isExecutable()))
        return true;
    // Climbs from the folder to the root, so a project inside a larger working tree is found too:
    // for /a/b/c it tries /a/b/c/.git, /a/b/.git, /a/.git and /.git. A .git that is a file, as in
    // a linked worktree, also counts.
    for (QDir dir(cwd);;) {
        if (QFileInfo::exists(dir.filePath(u".git"_s)))
            return true;
        if (!dir.cdUp())
            return false;
    }
}

} // namespace

// Builds all pages but starts no load; that waits for the first showEvent, so setLoader can still
// replace m_loader before then. A null preferences pointer falls back to the shared instance.
VersionPanelView::VersionPanelView(const QString& cwd, const VersionRequester& requester, int refreshToken,
                                   const std::optional<QString>& initialSelection, Preferences* preferences,
                                   QWidget* parent)
    : QWidget(parent), m_cwd(cwd), m_requester(requester), m_refreshToken(refreshToken),
      m_initialSelection(initialSelection), m_preferences(preferences ? preferences : &Preferences::shared()),
      m_loader(&GitStatusReader::load)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new VersionHeaderView(this);
    layout->addWidget(m_header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    m_progress = new QWidget(m_stack);
    auto* progressLayout = new QVBoxLayout(m_progress);
    auto* bar = new QProgressBar(m_progress);
    // Equal minimum and maximum make the bar a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);
    m_notRepository =
        new ContentUnavailableView(u"git 저장소가 아니에요"_s, u"folder.badge.questionmark"_s,
                                   u"이 프로젝트는 아직 형상관리(git)로 관리되지 않습니다."_s, m_stack);
    m_stack->addWidget(m_notRepository);
    m_unreadable = new ContentUnavailableView(
        u"저장소를 읽지 못했어요"_s, u"exclamationmark.triangle"_s,
        u"이 폴더에 git 저장소가 있지만 git이 읽지 못했습니다. 폴더와 .git의 권한이나 상태를 확인한 뒤 "
        u"Ctrl+R로 다시 읽으세요."_s,
        m_stack);
    m_stack->addWidget(m_unreadable);
    // A folder going away or coming back is read again at once, whatever the refresh token does.
    m_projectFolder = new ProjectFolderWatch(this);
    m_projectFolder->setPaths({m_cwd});
    connect(m_projectFolder, &ProjectFolderWatch::changed, this, [this] {
        // Before the first show there is nothing to update: showEvent will read the folder then.
        if (!m_started)
            return;
        // A folder that does not answer is said so while the read waits for it, which is not asked again.
        if (const std::optional<ProjectFolder::Problem> problem = m_projectFolder->problem(m_cwd);
            problem && problem->kind == ProjectFolder::Problem::Kind::notAnswering) {
            // Only a pending load is covered by the problem page; when that load ends, applyStatus
            // chooses the page again. With no load running, the page already shown stays.
            if (m_loading)
                showFolderProblem(*problem);
            return;
        }
        reload();
    });

    m_loadedView = new QWidget(m_stack);
    auto* loadedLayout = new QVBoxLayout(m_loadedView);
    loadedLayout->setContentsMargins(0, 0, 0, 0);
    loadedLayout->setSpacing(0);
    // Banner, HEAD notice, header, rows and footer scroll as one; the header pins to the top.
    m_scroller = new HistoryScrollArea(m_loadedView);
    // Lets eventFilter see the pointer leave the rows, which is when a notice held back by
    // noticeTimeUp may go.
    m_scroller->viewport()->installEventFilter(this);
    loadedLayout->addWidget(m_scroller, 1);
    QWidget* content = m_scroller->widget();
    QVBoxLayout* column = m_scroller->column();
    m_banner = new PullRefreshBanner(content);
    column->addWidget(m_banner);
    m_headNotice = new QWidget(content);
    auto* notice = new QHBoxLayout(m_headNotice);
    notice->setContentsMargins(12, 6, 12, 6);
    m_headNoticeText = new QLabel(m_headNotice);
    m_headNoticeText->setTextFormat(Qt::PlainText);
    m_headNoticeText->setWordWrap(true);
    m_headNoticeText->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    QPalette orange = m_headNoticeText->palette();
    orange.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::orange));
    m_headNoticeText->setPalette(orange);
    notice->addWidget(m_headNoticeText, 1);
    column->addWidget(m_headNotice);
    auto* pinned = new QWidget(content);
    auto* pinnedColumn = new QVBoxLayout(pinned);
    pinnedColumn->setContentsMargins(0, 0, 0, 0);
    pinnedColumn->setSpacing(0);
    m_logHeader = new GitLogHeader(pinned);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(8, 0, 8, 0);
    headerRow->addWidget(m_logHeader);
    pinnedColumn->addLayout(headerRow);
    auto* headerDivider = new QFrame(pinned);
    headerDivider->setFrameShape(QFrame::HLine);
    headerDivider->setFrameShadow(QFrame::Plain);
    headerDivider->setFixedHeight(1);
    pinnedColumn->addWidget(headerDivider);
    auto* headerPlace = new QWidget(content);
    // Keeps the header's room in the scrolled column while the header itself is pinned; the extra
    // 1 is the divider below it.
    headerPlace->setFixedHeight(m_logHeader->height() + 1);
    column->addWidget(headerPlace);
    m_graph = new GitGraphView(content);
    auto* rows = new QHBoxLayout;
    rows->setContentsMargins(8, 0, 8, 0);
    rows->addWidget(m_graph);
    column->addLayout(rows);
    m_scroller->pinHeader(pinned, headerPlace);
    m_footer = new QWidget(content);
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(12, 8, 12, 8);
    auto* more = new QToolButton(m_footer);
    more->setText(u"이전 기록 더 보기"_s);
    more->setAutoRaise(true);
    more->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    more->setAccessibleName(u"이전 기록 더 보기"_s);
    more->setAccessibleDescription(u"커밋 기록을 한 페이지 더 읽어옵니다"_s);
    connect(more, &QToolButton::clicked, this, &VersionPanelView::growWindow);
    m_moreButton = more;
    m_historyEnd = new QLabel(
        u"이 패널은 최근 기록까지만 보여줘요 — 더 옛날 것은 채팅으로 물어볼 수 있어요"_s, m_footer);
    m_historyEnd->setWordWrap(true);
    m_historyEnd->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    footer->addWidget(more);
    footer->addWidget(m_historyEnd, 1);
    footer->addStretch(0);
    column->addWidget(m_footer);
    column->addStretch(1);
    // Dragging only stores the height; the pane is resized by onPreferenceChanged. The limits 160
    // and 900 match the clamp in detailHeight and must change together with it.
    m_handle = new HeightResizeHandle(
        [this] { return storedDetailHeight(); },
        [this](double height) { m_preferences->setNumber(kDetailHeight, height); }, 160, 900, m_loadedView);
    loadedLayout->addWidget(m_handle);
    m_detail = new VersionDetailPane(m_preferences, m_loadedView);
    loadedLayout->addWidget(m_detail);
    m_stack->addWidget(m_loadedView);
    m_stack->setCurrentWidget(m_progress);

    connect(m_scroller, &HistoryScrollArea::visibleWidthChanged, this, [this] {
        if (m_status)
            applyColumns();
    });
    // A pull counts only when released at an offset of 50 or more, so 49 does nothing.
    connect(m_scroller, &HistoryScrollArea::pullReleased, this, [this](double offset) {
        if (!m_pullBusy && offset >= 50)
            runPull(PullToRefresh::Action::refresh);
    });
    connect(m_graph, &GitGraphView::rowClicked, this, [this](const QString& key) { setSelectedCommit(key); });
    // The rows take the keyboard, not the scroll view; the row the keyboard moves to is scrolled into view,
    // clear of the pinned header.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    // Without the focus check, a current row changed from code, for example after a reload, would
    // scroll the history away from where the user left it.
    connect(m_graph->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid() || !m_graph->hasFocus())
                    return;
                // The graph is laid out at its full height inside the scrolled content, so the
                // row's position is mapped into that content before the scroll area can use it.
                const QPoint centre = m_graph->mapTo(
                    m_scroller->widget(), QPoint(0, m_graph->rowViewportPosition(current.row()) + 12));
                m_scroller->ensureVisible(0, centre.y(), 0, 12 + m_scroller->pinnedHeader()->height() + 4);
            });
    // Stores a dragged width under its column's key, clamped to the column's range: a commit
    // column dragged to 200 is stored as 180.
    auto storeWidth = [this](int column, double width) {
        static const QHash<int, QString> keys{{GitGraphModel::graphColumn, kGraphWidth},
                                              {GitGraphModel::commitColumn, kCommitWidth},
                                              {GitGraphModel::authorColumn, kAuthorWidth},
                                              {GitGraphModel::dateColumn, kDateWidth}};
        // Needs an entry for every column in keys. A missing one would read as the range 0 to 0
        // and store a width of 0.
        static const QHash<int, std::pair<double, double>> ranges{{GitGraphModel::graphColumn, {24, 480}},
                                                                  {GitGraphModel::commitColumn, {56, 180}},
                                                                  {GitGraphModel::authorColumn, {60, 320}},
                                                                  {GitGraphModel::dateColumn, {80, 220}}};
        if (const auto key = keys.constFind(column); key != keys.constEnd())
            m_preferences->setNumber(*key, std::clamp(width, ranges[column].first, ranges[column].second));
    };
    connect(m_graph, &GitGraphView::columnResized, this, storeWidth);
    connect(m_logHeader, &GitLogHeader::columnResized, this, storeWidth);
    connect(m_header, &VersionHeaderView::fetchRequested, this,
            [this] { runPull(PullToRefresh::Action::fetch); });
    // The timer started by finishPull may still fire after this; it then finds no notice left to
    // clear.
    connect(m_banner, &PullRefreshBanner::dismissed, this, [this] {
        m_pullNotice.reset();
        m_banner->present(m_pullBusy, m_pullNotice);
    });
    auto* refresh = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    // The shortcut works only while the panel or one of its children has the focus, so other
    // panels in the window can use the same keys.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, [this] { shortcutRun(PullToRefresh::Action::refresh); });
    auto* fetch = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this);
    fetch->setContext(Qt::WidgetWithChildrenShortcut);
    connect(fetch, &QShortcut::activated, this, [this] { shortcutRun(PullToRefresh::Action::fetch); });
    connect(m_detail, &VersionDetailPane::closeRequested, this, [this] { setSelectedCommit(std::nullopt); });
    connect(m_preferences, &Preferences::changed, this, &VersionPanelView::onPreferenceChanged);
    // With nothing loaded yet this selects the progress page and gives the header its first state.
    applyStatus();
}

VersionPanelView::~VersionPanelView() = default;

// Resolves a selection key against the given rows. The key "working-tree" stands for the
// uncommitted changes and resolves only while there is at least one; any other key must equal the
// hash of a row. A key that no longer matches gives nullopt, which checkFolderThenApply uses to
// drop a stale selection.
std::optional<VersionPanelView::Detail> VersionPanelView::detail(const std::optional<QString>& selection,
                                                                 const QList<GitStatusReader::GraphRow>& rows,
                                                                 int uncommittedCount)
{
    if (!selection)
        return std::nullopt;
    if (*selection == u"working-tree"_s)
        return uncommittedCount >= 1 ? std::optional<Detail>(std::monostate{}) : std::nullopt;
    for (const GitStatusReader::GraphRow& row : rows)
        if (row.commit.hash == *selection)
            return Detail(row.commit);
    return std::nullopt;
}

double VersionPanelView::detailHeight(double stored, double contentHeight)
{
    // Leaves at least 120 for the history, even if the pane then falls below 160: stored 320 in a
    // content height of 400 gives 280, and in a height of 100 the result is -20, returned as 0.
    const double height = std::min(contentHeight - 120, std::clamp(stored, 160.0, 900.0));
    return height > 0 ? height : 0;
}

double VersionPanelView::defaultDetailHeight(double contentHeight)
{
    // A content height of 500 gives 250 and one of 800 gives 320. Before the first layout the
    // height is 0, and 320 is used.
    return contentHeight > 0 ? std::min(320.0, contentHeight / 2) : 320.0;
}

double VersionPanelView::storedDetailHeight() const
{
    // The default is not written back, so the pane keeps following the content height until the
    // user drags the handle.
    if (m_preferences->contains(kDetailHeight))
        return m_preferences->number(kDetailHeight, 320);
    return defaultDetailHeight(m_loadedView->height());
}

void VersionPanelView::setRequester(const VersionRequester& requester)
{
    m_requester = requester;
    // The header is updated at once from the status already loaded; a new requester needs no
    // reload.
    m_header->update(m_status, m_requester, m_pullBusy.has_value());
}

int VersionPanelView::nextWindow(int window)
{
    // A window at or above the cap comes back unchanged; below it the step is 60, cut at the cap,
    // and a negative window counts as 0. So 60 gives 120, and -5 gives 60.
    if (window >= GitStatusReader::kMaxWindow)
        return window;
    return std::min(GitStatusReader::kMaxWindow, std::max(0, window) + 60);
}

void VersionPanelView::growWindow()
{
    if (m_window >= GitStatusReader::kMaxWindow)
        return;
    m_window = nextWindow(m_window);
    reload();
}

QString VersionPanelView::headOutOfRangeNotice(int window)
{
    return window < GitStatusReader::kMaxWindow
               ? u"HEAD가 이 창 밖입니다 — 더 보기로 범위를 넓혀보세요"_s
               : u"HEAD가 이 창 밖입니다 — 더 옛날 기록은 채팅으로 물어보세요"_s;
}

QString VersionPanelView::headNoticeText() const
{
    // isHidden tells whether the notice itself was hidden, so its text is still returned while the
    // whole panel is off screen.
    return m_headNotice->isHidden() ? QString() : m_headNoticeText->text();
}

void VersionPanelView::applyPaging()
{
    if (!m_status)
        return;
    // The notice and the footer are worded by the window the shown rows were loaded with,
    // m_status->window, not by the one requested next.
    const bool outside = GitStatusReader::headOutsideGraph(m_status->rows, m_status->graphRows);
    m_headNotice->setVisible(outside);
    if (outside)
        m_headNoticeText->setText(headOutOfRangeNotice(m_status->window));
    // The footer appears only when the history was cut off. It then offers the button below the
    // cap, or the closing sentence once the cap is reached.
    m_footer->setVisible(m_status->graphTruncated);
    const bool below = m_status->window < GitStatusReader::kMaxWindow;
    m_moreButton->setVisible(below);
    // Undoes the disabling done in reload; checkFolderThenApply clears m_loading before this runs.
    m_moreButton->setEnabled(!m_loading);
    m_historyEnd->setVisible(!below);
}

void VersionPanelView::runPull(PullToRefresh::Action action)
{
    // A fetch needs the root and the remote flag from the loaded status, so without one no run
    // starts.
    if (m_pullBusy || !m_status)
        return;
    // Makes the timer of an earlier notice stale, so it cannot clear the notice of this run.
    ++m_pullNoticeToken;
    m_noticeAwaitsPointer = false;
    m_pullNotice.reset();
    m_pullOutcome.reset();
    m_pullBusy = action;
    m_scroller->setPromptAllowed(false);
    m_banner->present(m_pullBusy, m_pullNotice);
    m_header->update(m_status, m_requester, m_pullBusy.has_value());
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    // Ends the run at the next applied load. The connection is made before the reload and removes
    // itself on first use, otherwise every later reload would call finishPull again; it is held by
    // shared pointer so the lambda can reach it. If a newer reload replaces this one, that load
    // ends the run. A load without a status also emits loadApplied, so the run ends there as well.
    auto reloadThenFinish = [this, started] {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(this, &VersionPanelView::loadApplied, this, [this, connection, started] {
            disconnect(*connection);
            finishPull(started);
        });
        reload();
    };
    if (action == PullToRefresh::Action::refresh) {
        reloadThenFinish();
        return;
    }
    auto* watcher = new QFutureWatcher<GitFetch::Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, reloadThenFinish] {
        watcher->deleteLater();
        // A future that ended without a result leaves m_pullOutcome empty, and finishPull then
        // shows no notice. The reload follows whatever the fetch returned.
        if (watcher->future().resultCount() > 0)
            m_pullOutcome = watcher->future().result();
        reloadThenFinish();
    });
    watcher->setFuture(GitFetch::run(m_status->root, m_status->hasAnyRemote));
}

void VersionPanelView::finishPull(qint64 startedMs)
{
    // The busy banner stays at least 0.6 s so a quick run does not flicker.
    const qint64 remaining = std::max<qint64>(0, 600 - (QDateTime::currentMSecsSinceEpoch() - startedMs));
    // A run of 250 ms waits another 350 ms, while one of 2 s waits 0. Until the timer fires
    // m_pullBusy stays set, so runPull refuses a second run.
    QTimer::singleShot(remaining, this, [this] {
        m_pullBusy.reset();
        m_scroller->setPromptAllowed(true);
        // A refresh sets no outcome, so only a fetch can leave a notice.
        m_pullNotice = m_pullOutcome ? std::optional(PullToRefresh::notice(*m_pullOutcome)) : std::nullopt;
        m_banner->present(m_pullBusy, m_pullNotice);
        m_header->update(m_status, m_requester, false);
        // A problem gets no timer: it stays until the user dismisses it or the next run starts.
        if (!m_pullNotice || m_pullNotice->isProblem)
            return;
        const int token = m_pullNoticeToken;
        QTimer::singleShot(noticeLifeMs(), this, [this, token] { noticeTimeUp(token); });
    });
}

int& VersionPanelView::noticeLifeMs()
{
    // One value shared by all panels, returned by reference so that it can be changed.
    static int life = 4000;
    return life;
}

void VersionPanelView::noticeTimeUp(int token)
{
    // The notice this timer was started for belongs to an earlier run and has already been cleared
    // by runPull.
    if (token != m_pullNoticeToken)
        return;
    if (m_scroller->viewport()->underMouse()) {
        m_noticeAwaitsPointer = true;
        return;
    }
    m_pullNotice.reset();
    m_banner->present(m_pullBusy, m_pullNotice);
}

bool VersionPanelView::eventFilter(QObject* watched, QEvent* event)
{
    // The exchange comes last in the condition, so the flag is consumed only by a Leave of the
    // viewport. The event is merely observed and goes on to the base class.
    if (watched == m_scroller->viewport() && event->type() == QEvent::Leave &&
        std::exchange(m_noticeAwaitsPointer, false))
        noticeTimeUp(m_pullNoticeToken);
    return QWidget::eventFilter(watched, event);
}

void VersionPanelView::shortcutRun(PullToRefresh::Action action)
{
    // With no status there is no repository root to fetch from, so either shortcut becomes a plain
    // reload.
    if (!m_status) {
        reload();
        return;
    }
    ++m_scrollToTopToken;
    m_scroller->verticalScrollBar()->setValue(0);
    runPull(action);
}

void VersionPanelView::setRefreshToken(int token)
{
    // Setting the same token again causes no reload.
    if (token == m_refreshToken)
        return;
    m_refreshToken = token;
    reload();
}

void VersionPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show loads; hiding and showing the panel again keeps its content.
    if (m_started)
        return;
    m_started = true;
    // The initial selection is set before the load, so checkFolderThenApply can keep it if the
    // loaded rows contain it or clear it if they do not.
    if (!m_appliedInitialSelection) {
        m_appliedInitialSelection = true;
        m_selectedCommit = m_initialSelection;
    }
    reload();
}

void VersionPanelView::reload()
{
    // With reloads 4 and 5 both running, the result of 4 finds m_reloadToken at 5 and is dropped,
    // whichever finishes first. An older load is not cancelled, only ignored.
    const int token = ++m_reloadToken;
    m_loading = true;
    m_moreButton->setEnabled(false);
    auto* watcher = new QFutureWatcher<std::optional<RepoStatus>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, token] {
        watcher->deleteLater();
        // A newer reload has started: its result is the one that counts.
        if (token != m_reloadToken)
            return;
        const QFuture<std::optional<RepoStatus>> future = watcher->future();
        checkFolderThenApply(token,
                             future.isValid() && future.resultCount() > 0 ? future.result() : std::nullopt);
    });
    // Set after the signal is connected, so a future that is already finished is still reported.
    watcher->setFuture(m_loader(m_cwd, m_window));
}

void VersionPanelView::checkFolderThenApply(int token, std::optional<RepoStatus> status)
{
    struct Folder {
        std::optional<ProjectFolder::Problem> problem;
        bool holdsRepository = false;
    };
    // The folder's own checks run on its lane: a hung mount stalls neither the window nor the application's
    // other work.
    FutureOnOwner::onFinished(
        this,
        FolderLanes::run(m_cwd,
                         [cwd = m_cwd, loaded = status.has_value()] {
                             // Runs off the main thread, so it works on a copy of the path and
                             // does not touch the panel. The search for .git is needed only when
                             // git gave no status and the folder itself is fine, to choose between
                             // the unreadable and no-repository pages.
                             Folder folder{ProjectFolder::problem(cwd), false};
                             if (!loaded && !folder.problem)
                                 folder.holdsRepository = holdsRepository(cwd);
                             return folder;
                         }),
        [this, token, status = std::move(status)](const Folder& folder) {
            // Checked a second time because another reload may have started while the folder was
            // being examined.
            if (token != m_reloadToken)
                return;
            // A load without a status replaces the previous one too, so old history is not kept
            // after a failure.
            m_status = status;
            m_loadedFolderProblem = folder.problem;
            m_loadedHoldsRepository = folder.holdsRepository;
            m_loaded = true;
            m_loading = false;
            ++m_loadCount;
            // The selection is tested only against a real status; a failed load leaves it in place
            // for the next one that succeeds.
            if (m_status && !detail(m_selectedCommit, m_status->graphRows, int(m_status->changes.size())))
                m_selectedCommit.reset();
            applyStatus();
            // Emitted last, when the state and the visible page are already up to date for
            // finishPull and other listeners.
            emit loadApplied();
        });
}

void VersionPanelView::setSelectedCommit(const std::optional<QString>& key)
{
    // A key that matches no row is still stored, but currentDetail then gives nothing and the pane
    // stays hidden.
    if (m_selectedCommit == key)
        return;
    m_selectedCommit = key;
    m_graph->setSelectedKey(key);
    applyDetail();
}

std::optional<VersionPanelView::Detail> VersionPanelView::currentDetail() const
{
    if (!m_status)
        return std::nullopt;
    return detail(m_selectedCommit, m_status->graphRows, int(m_status->changes.size()));
}

QWidget* VersionPanelView::currentContent() const
{
    return m_stack->currentWidget();
}

void VersionPanelView::showFolderProblem(const ProjectFolder::Problem& problem)
{
    auto* view =
        new ContentUnavailableView(problem.title(), u"questionmark.folder"_s, problem.detail(), m_stack);
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    // The previous problem page is deleted only after the new one is current, so the stack does
    // not fall back to some other page in between. On the first call there is none, and deleting
    // null does nothing.
    delete std::exchange(m_folderProblem, view);
}

void VersionPanelView::applyStatus()
{
    m_header->update(m_status, m_requester, m_pullBusy.has_value());
    // A folder gone or locked is said as such, not as a folder without a repository.
    if (m_loaded && m_loadedFolderProblem) {
        // The folder's problem wins even when a status was loaded.
        showFolderProblem(*m_loadedFolderProblem);
        return;
    }
    if (!m_status) {
        m_stack->setCurrentWidget(!m_loaded                 ? m_progress
                                  : m_loadedHoldsRepository ? m_unreadable
                                                            : m_notRepository);
        return;
    }
    // The content goes in first: the height, the selection and the automatic graph width used by
    // applyColumns all depend on it.
    m_graph->graphModel().setContent(m_status->graphRows, int(m_status->changes.size()));
    // The graph gets its full height because the surrounding scroll area does the scrolling.
    m_graph->setFixedHeight(m_graph->contentHeight());
    m_graph->setSelectedKey(m_selectedCommit);
    applyColumns();
    applyPaging();
    m_stack->setCurrentWidget(m_loadedView);
    applyDetail();
}

void VersionPanelView::applyColumns()
{
    GitLogColumns::Stored stored;
    // The second arguments serve until the user has dragged a column; they are not stored.
    stored.graph = m_preferences->number(kGraphWidth, 0);
    stored.commit = m_preferences->number(kCommitWidth, 76);
    stored.author = m_preferences->number(kAuthorWidth, 130);
    stored.date = m_preferences->number(kDateWidth, 116);
    // The table spans the history's visible width; before the first layout, the panel's.
    const int visible = m_scroller->viewport()->width();
    // If neither the viewport nor the panel has a usable width yet, 720 stands in.
    const double tableWidth =
        visible > 0 && m_scroller->isVisible() ? visible : (width() > 0 ? width() : 720);
    // One or two lanes would leave the graph column narrower than its own caption.
    const double automaticGraph =
        std::max(m_graph->graphModel().graphWidth(), GitLogHeader::graphTitleWidth());
    const GitLogColumns columns = GitLogColumns::compute(tableWidth, automaticGraph, stored);
    m_graph->setColumns(columns);
    m_logHeader->setColumns(columns);
}

void VersionPanelView::applyDetail()
{
    const std::optional<Detail> shown = currentDetail();
    // Recomputed on each call, so a smaller panel shrinks the pane without changing the stored
    // height.
    const double height =
        detailHeight(storedDetailHeight(), m_loadedView->height() > 0 ? m_loadedView->height() : 0);
    // The handle and the pane show together, and only with something to show and room for it. A
    // detail exists only with a loaded status, so reading *m_status below is valid.
    const bool visible = shown.has_value() && height > 0;
    m_handle->setVisible(visible);
    m_detail->setVisible(visible);
    if (!visible)
        return;
    m_detail->setFixedHeight(int(height));
    m_detail->present(*m_status, *shown, m_loadCount);
}

void VersionPanelView::onPreferenceChanged(const QString& key)
{
    // Needs no check for a status, as applyDetail hides the pane without one; applyColumns has no
    // such check of its own.
    if (key == kDetailHeight)
        applyDetail();
    else if (key.startsWith(u"vorn.version.log."_s) && m_status)
        applyColumns();
}

void VersionPanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both depend on the panel's size: the columns share its width, and the detail height is
    // limited by the content height.
    if (m_status) {
        applyColumns();
        applyDetail();
    }
}
