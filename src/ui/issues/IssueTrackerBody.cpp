#include "IssueTrackerBody.h"

#include "ui/issues/ClearsInitialFocus.h"
#include "ui/issues/IssueBoardSyncSheet.h"
#include "ui/issues/IssueCreateSheet.h"
#include "ui/issues/IssueDetailView.h"
#include "ui/issues/IssueGraphMemo.h"
#include "ui/issues/IssueGraphPaneView.h"
#include "ui/issues/IssueGraphStageView.h"
#include "ui/issues/IssueListPane.h"
#include "ui/issues/IssueSetupSheet.h"
#include "ui/issues/IssueSheetParts.h"
#include "ui/issues/IssueStatusStyle.h"
#include "ui/issues/IssueTrackerHeader.h"
#include "ui/issues/ReferenceDocView.h"
#include "ui/kit/AlertText.h"
#include "ui/kit/ContentUnavailableView.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/MenuText.h"
#include "ui/kit/SidebarResizeHandle.h"
#include "ui/kit/UnopenedNote.h"
#include "ui/kit/ViewStyle.h"
#include "ui/markdown/FileHeadNotice.h"
#include "ui/markdown/MarkdownEditorBody.h"

#include <core/prefs/Preferences.h>
#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <core/usage/UsageRecorder.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueGraph.h>
#include <issues/IssueStore.h>
#include <markdown/DocumentPaths.h>
#include <markdown/MarkdownDocumentModel.h>
#include <platform/FileReveal.h>
#include <runtime/ProjectService.h>
#include <runtime/WindowTracker.h>

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// How long after the window is made its activation still counts as its opening.
constexpr qint64 openingActivationMs = 2000;

enum NoticeKind { unsetNotice, missingNotice, unreadableNotice, projectNotice, readingNotice };

// The header's view of the window: the state it shows and the actions behind its buttons.
class HeaderHost final : public IssueTrackerHeader::Host {
public:
    explicit HeaderHost(IssueTrackerBody& body) : m_body(body) {}

    const IssueStore& store() const override { return m_body.store(); }
    IssueViewMode mode() const override { return m_body.mode(); }
    const QString& search() const override { return m_body.search(); }
    const QSet<IssueStatus>& statusFilter() const override { return m_body.statusFilter(); }
    void setMode(IssueViewMode mode) override { m_body.setMode(mode); }
    void setSearch(const QString& search) override { m_body.setSearch(search); }
    void setStatusFilter(const QSet<IssueStatus>& filter) override { m_body.setStatusFilter(filter); }
    void setDetail(const IssueDetail& detail) override { m_body.setDetail(detail); }
    void openBoardSync() override { m_body.openBoardSync(); }
    void openCreateSheet() override { m_body.openCreateSheet(); }
    void reload() override { m_body.reload(); }
    void chooseFolder() override { m_body.chooseFolder(); }
    void clearFolder() override { m_body.clearFolder(); }
    // Read when asked: tests put their own file manager in place after the window is made.
    void reveal(const QString& path, FileReveal::Answer answered) override
    {
        m_body.reveal(path, std::move(answered));
    }
    QWidget& shortcutScope() override { return m_body; }

private:
    IssueTrackerBody& m_body;
};

QWidget* filled(QWidget* inner, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(inner);
    inner->setParent(box);
    return box;
}

void replaceChild(QWidget* area, QWidget* next)
{
    auto* layout = area->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (next) {
        layout->addWidget(next);
        // Shown now: a widget added to a shown parent is otherwise shown by a queued call, and what it
        // hears before that call (its file's text, read on the folder's lane) would find it hidden.
        next->show();
    }
}

} // namespace

IssueTrackerBody::IssueTrackerBody(ProjectService& projects, WindowTracker& windows, AuditLogger& auditLogger,
                                   Preferences& preferences, IssuePrefsStore& prefs, const QString& alias,
                                   const QString& cwd, IssueViewMode initialMode,
                                   const std::optional<QString>& initialIssuePath, bool initialIsolatedOnly,
                                   const QString& initialSearch, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_windows(windows), m_auditLogger(auditLogger),
      m_preferences(preferences), m_alias(alias), m_cwd(cwd),
      m_store(std::make_unique<IssueStore>(cwd, prefs)),
      m_detail(initialIssuePath ? IssueDetail::issue(*initialIssuePath) : IssueDetail::empty()),
      m_search(initialSearch), m_mode(initialMode), m_initialIsolatedOnly(initialIsolatedOnly)
{
    reveal = [](const QString& path, FileReveal::Answer answered) { FileReveal::reveal(path, answered); };
    openInEditor = [](const QString& path) { return FileHeadNotice::openWithDesktop(path); };
    openMainWindow = [this] { m_windows.showMainWindow(); };
    m_projectFolder = new ProjectFolderWatch(this);
    m_watchedFolders = {m_cwd};
    m_projectFolder->setPaths(m_watchedFolders);
    // Where no list is shown, said at once rather than once a reading of the folder comes back, which may
    // wait for the folder told; a list shown, and an issue open in it, stay while the folder is read again.
    connect(m_projectFolder, &ProjectFolderWatch::changed, this, [this](const QString& path) {
        // The issue folder, watched while it is told as missing or unreadable: read again once it is a
        // folder that can be read.
        if (path != m_cwd) {
            if (!m_projectFolder->problem(path))
                reload();
            return;
        }
        if (m_store->folderState().kind != IssueFolderState::Kind::ready)
            refreshContent();
        reload();
    });
    build();
    m_made.start();
    connect(m_store.get(), &IssueStore::loaded, this, &IssueTrackerBody::onLoaded);
    // A folder chosen and not read yet says so at once, not what the window showed before.
    connect(m_store.get(), &IssueStore::folderStateChanged, this, [this] {
        if (m_store->folderState().kind == IssueFolderState::Kind::reading)
            refreshContent();
    });
    // Any window of the application coming to the front may follow work done elsewhere. The window's own
    // activation as it opens is not such a return: its first load has just read the folder. An activation
    // held back by the desktop and given much later (the user's first click on it) is one.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (!window)
            return;
        const bool opening = std::exchange(m_awaitingFirstFocus, false);
        if (opening && window == this->window()->windowHandle() && m_made.elapsed() < openingActivationMs)
            return;
        m_store->reload();
    });
    connect(&windows, &WindowTracker::issueSelectionRequestChanged, this,
            &IssueTrackerBody::applyIssueSelectionRequest);
    refreshContent();
    if (!m_store->isLoading())
        onLoaded();
    applyIssueSelectionRequest();
}

IssueTrackerBody::~IssueTrackerBody()
{
    // The pane saves or evacuates its edits while the controller and the store still exist.
    delete m_detailView.data();
    // The graph pane holds the memo by reference; it goes before the memo does.
    delete m_graphPane;
    m_graphPane = nullptr;
}

void IssueTrackerBody::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new IssueTrackerHeader(std::make_unique<HeaderHost>(*this), this);
    layout->addWidget(m_header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* content = new QWidget(this);
    m_content = new QStackedLayout(content);
    m_unsetNotice = new QWidget(content);
    m_unsetNotice->setLayout(new QVBoxLayout);
    m_missingNotice = new QWidget(content);
    m_missingNotice->setLayout(new QVBoxLayout);
    m_unreadableNotice = new QWidget(content);
    m_unreadableNotice->setLayout(new QVBoxLayout);
    m_readingNotice = new QWidget(content);
    m_readingNotice->setLayout(new QVBoxLayout);
    m_listMode = buildListMode();
    // The graph mode's page is made when the graph is first shown.
    for (QWidget* page : {m_unsetNotice, m_missingNotice, m_unreadableNotice, m_readingNotice, m_listMode})
        m_content->addWidget(page);
    layout->addWidget(content, 1);
}

QWidget* IssueTrackerBody::buildListMode()
{
    auto* page = new QWidget(this);
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    m_list = new IssueListPane(page);
    m_listColumn = m_list;
    m_list->setFixedWidth(int(listWidth()));
    m_list->setAutoFillBackground(true);
    m_list->onSelect = [this](const IssueItem& item) {
        setDetail(IssueDetail::issue(item.path));
        UsageRecorder::record(FeatureSignal::issueDetailOpened, m_preferences);
    };
    m_list->onToggleGroup = [this](const QString& key) { toggleGroup(key); };
    m_list->onCreate = [this] { openCreateSheet(); };
    m_list->onChooseFolder = [this] { chooseFolder(); };
    m_list->onContextMenu = [this](QMenu* menu, const IssueItem& item) {
        QMenu* statusMenu = menu->addMenu(u"상태"_s);
        // Only the head of a file too large to read whole is known: a status edit would have to rewrite it.
        if (item.cut) {
            statusMenu->setEnabled(false);
            statusMenu->menuAction()->setToolTip(
                u"파일이 커서 앞부분만 읽어 잠갔습니다 — 상태는 편집기에서 파일 전체를 열어 바꾸세요"_s);
            menu->setToolTipsVisible(true);
        }
        const IssueStatus current = IssueStatus::parse(item.doc.status());
        for (const IssueStatus& status : IssueStatus::vocabulary(m_store->statusesSeen())) {
            QAction* action = statusMenu->addAction(MenuText::literal(IssueStatusStyle::word(status)));
            action->setCheckable(true);
            action->setChecked(status == current);
            connect(action, &QAction::triggered, this, [this, item, status] { setStatus(item, status); });
        }
        menu->addSeparator();
        connect(menu->addAction(u"에이전트에게 넘기기"_s), &QAction::triggered, this,
                [this, path = item.path] { handOff(path); });
        // With no file manager, the row says so and offers the file's path to copy.
        connect(menu->addAction(u"파일 관리자에서 보기"_s), &QAction::triggered, this,
                [this, path = item.path] {
                    reveal(path, [list = QPointer<QListView>(m_list->view()), path](bool shown) {
                        if (shown || !list)
                            return;
                        const QRect row = list->visualRect(list->currentIndex());
                        UnopenedNote::popUp(list->viewport(), UnopenedNote::fileManager(), path,
                                            row.intersected(list->viewport()->rect()));
                    });
                });
    };
    h->addWidget(m_list);
    h->addWidget(new SidebarResizeHandle([this] { return listWidth(); },
                                         [this](double w) { setListWidth(w); }, 240, 520, page));
    m_detailArea = new QWidget(page);
    auto* detailLayout = new QVBoxLayout(m_detailArea);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailArea->setAutoFillBackground(true);
    m_detailArea->setBackgroundRole(QPalette::Base);
    h->addWidget(m_detailArea, 1);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == listWidthKey)
            m_list->setFixedWidth(int(listWidth()));
    });
    return page;
}

QString IssueTrackerBody::keptEditsNote()
{
    if (m_keptEditsOf.isEmpty())
        return {};
    if (!m_keptEditsLost && !m_keptCopyKnown) {
        lookForKeptCopy();
        return {};
    }
    if (m_keptEditsLost)
        return u"\n\n"_s + m_keptEditsOf +
               u"에 저장하지 못한 편집을 보관할 자리도 찾지 못해 잃었습니다 — 자세한 내용은 감사 로그에 "
               u"있습니다."_s;
    return u"\n\n"_s + m_keptEditsOf +
           u"에 저장하지 못한 편집은 보관해 두었습니다 — 폴더를 다시 지정한 뒤 이 이슈를 열면 되살릴 수 "
           u"있습니다."_s;
}

void IssueTrackerBody::lookForKeptCopy()
{
    if (!m_keptCopy || m_lookingForKeptCopy)
        return;
    m_lookingForKeptCopy = true;
    const QString copy = *m_keptCopy;
    FutureOnOwner::onFinished(
        this, FolderLanes::run(DocumentPaths::folderPart(copy), [copy] { return QFileInfo::exists(copy); }),
        [this, copy](bool there) {
            m_lookingForKeptCopy = false;
            // Another issue chosen, or edits kept again, meanwhile.
            if (m_keptCopy != copy)
                return;
            if (there) {
                m_keptCopyKnown = true;
            } else {
                m_keptCopy.reset();
                m_keptEditsOf.clear();
            }
            refreshDetail();
            refreshContent();
        });
}

QWidget* IssueTrackerBody::buildFolderNotice(int kind)
{
    const QString path = m_store->folderState().path;
    ContentUnavailableView* view = nullptr;
    switch (kind) {
    case projectNotice: {
        const ProjectFolder::Problem problem = *projectFolderProblem();
        view = new ContentUnavailableView(problem.title(), u"questionmark.folder"_s,
                                          problem.detail() + keptEditsNote());
        if (auto* label = view->findChildren<QLabel*>().value(2))
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        connect(view->addButton(u"다른 폴더 지정…"_s), &QPushButton::clicked, this,
                &IssueTrackerBody::chooseFolder);
        break;
    }
    case readingNotice:
        // Read as the folder answers; once a call into it has gone unanswered for a while, that is said.
        view = m_readingSilent ? new ContentUnavailableView(
                                     IssueSheetParts::notAnsweringTitle(), u"questionmark.folder"_s,
                                     IssueSheetParts::notAnsweringText(path, u"이슈 목록을 읽습니다."_s))
                               : new ContentUnavailableView(u"이슈 폴더를 읽는 중"_s, u"clock"_s, path);
        connect(view->addButton(u"다른 폴더 지정…"_s), &QPushButton::clicked, this,
                &IssueTrackerBody::chooseFolder);
        break;
    case unsetNotice: {
        view = new ContentUnavailableView(
            u"이슈 폴더를 지정하세요"_s, u"folder.badge.questionmark"_s,
            u"이미 이슈 폴더가 있으면 지정하고, 없으면 지금 시작할 수 있습니다.\n프로젝트 "
            u"밖 폴더도 됩니다. 지정은 이 프로젝트에만 적용됩니다."_s);
        QPushButton* start = view->addButton(u"이슈 관리 시작하기"_s);
        start->setToolTip(AlertText::plainToolTip(
            QFileInfo(m_cwd + u"/issues"_s).filePath() +
            u" 를 만들고 규칙·보드를 깐 뒤, 프로젝트를 훑어 일감을 정리하는 세션을 엽니다"_s));
        connect(start, &QPushButton::clicked, this, &IssueTrackerBody::showSetup);
        connect(view->addButton(u"폴더 지정…"_s), &QPushButton::clicked, this,
                &IssueTrackerBody::chooseFolder);
        break;
    }
    case missingNotice:
    case unreadableNotice: {
        const QString title =
            kind == missingNotice ? u"폴더를 찾을 수 없습니다"_s : u"폴더를 읽을 수 없습니다"_s;
        const IssueFolderState& state = m_store->folderState();
        const bool denied = state.errorCode == EACCES || state.errorCode == EPERM;
        const QString description =
            (kind == missingNotice
                 ? path
                 : path + u"\n"_s + (denied ? u"읽기·들어가기 권한(r, x)이 없습니다"_s : state.error)) +
            keptEditsNote();
        view = new ContentUnavailableView(title, u"questionmark.folder"_s, description);
        if (auto* label = view->findChildren<QLabel*>().value(2)) {
            label->setFont(ViewStyle::font(ViewStyle::FontRole::captionMono));
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        connect(view->addButton(u"폴더 다시 지정…"_s), &QPushButton::clicked, this,
                &IssueTrackerBody::chooseFolder);
        connect(view->addButton(u"지정 해제"_s), &QPushButton::clicked, this, &IssueTrackerBody::clearFolder);
        break;
    }
    }
    return filled(view, this);
}

bool IssueTrackerBody::mayClose()
{
    return !m_detailView || m_detailView->mayClose();
}

IssueDetailView* IssueTrackerBody::detailView() const
{
    return m_detailView;
}

ReferenceDocView* IssueTrackerBody::referenceView() const
{
    return m_referenceView;
}

IssueSetupSheet* IssueTrackerBody::setupSheet() const
{
    return m_setupSheet;
}

IssueCreateSheet* IssueTrackerBody::createSheet() const
{
    return m_createSheet;
}

IssueBoardSyncSheet* IssueTrackerBody::boardSyncSheet() const
{
    return m_boardSheet;
}

QWidget* IssueTrackerBody::currentContent() const
{
    return m_content->currentWidget();
}

// --- State
// ---------------------------------------------------------------------------------------------------

void IssueTrackerBody::setDetail(const IssueDetail& detail)
{
    if (m_detail == detail) {
        refreshDetail();
        return;
    }
    m_detail = detail;
    m_keptEditsOf.clear();
    m_keptEditsLost = false;
    m_keptCopy.reset();
    m_list->setSelectedPath(detail.kind == IssueDetail::Kind::issue ? detail.path : QString());
    refreshDetail();
    refreshGraph();
    emit detailChanged();
}

void IssueTrackerBody::setStatusFilter(const QSet<IssueStatus>& filter)
{
    if (m_statusFilter == filter)
        return;
    m_statusFilter = filter;
    refreshList();
    emit filtersChanged();
}

void IssueTrackerBody::setSearch(const QString& search)
{
    if (m_search == search)
        return;
    m_search = search;
    refreshList();
    refreshGraph();
    emit filtersChanged();
}

void IssueTrackerBody::toggleGroup(const QString& key)
{
    if (!m_collapsed.remove(key))
        m_collapsed.insert(key);
    refreshList();
}

void IssueTrackerBody::setMode(IssueViewMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    if (mode == IssueViewMode::graph)
        UsageRecorder::record(FeatureSignal::issueGraphOpened, m_preferences);
    // The keyboard in the list or the picture going out of sight goes on in the one that comes; left to Qt
    // it passes to the next control of the chain, a menu button of the graph's bar that Space would open.
    QWidget* leaving = m_content->currentWidget();
    QWidget* focus = window()->focusWidget();
    const bool carry = focus && (leaving == m_listMode || leaving == m_graphMode) &&
                       leaving->isAncestorOf(focus) && !m_detailArea->isAncestorOf(focus);
    if (carry)
        focus->clearFocus();
    refreshContent();
    // A load while the list showed left the graph for now.
    if (mode == IssueViewMode::graph && m_graphStale)
        refreshGraph();
    QWidget* page = m_content->currentWidget();
    QWidget* main = page == m_graphMode && m_graphPane ? static_cast<QWidget*>(m_graphPane->stage())
                    : page == m_listMode               ? m_list->view()
                                                       : nullptr;
    if (carry && main && main->isVisible())
        main->setFocus(Qt::OtherFocusReason);
    emit modeChanged();
}

double IssueTrackerBody::listWidth() const
{
    return std::clamp(m_preferences.number(listWidthKey, 320), 240.0, 520.0);
}

void IssueTrackerBody::setListWidth(double width)
{
    m_preferences.setNumber(listWidthKey, width);
}

double IssueTrackerBody::graphDetailWidth() const
{
    return std::clamp(m_preferences.number(graphDetailWidthKey, 380), 300.0, 560.0);
}

void IssueTrackerBody::setGraphDetailWidth(double width)
{
    m_preferences.setNumber(graphDetailWidthKey, width);
}

// --- Following the store
// -------------------------------------------------------------------------------------

void IssueTrackerBody::reload()
{
    m_store->reload();
}

void IssueTrackerBody::reloadThen(std::function<void()> then)
{
    m_store->reloadThen(this, std::move(then));
}

void IssueTrackerBody::onLoaded()
{
    // Refreshes the header too.
    refreshContent();
    refreshList();
    refreshDetail();
    refreshGraph();
    emit shown();
    // After what waited for this reading (a board sync after a status edit) has started.
    QTimer::singleShot(0, this, &IssueTrackerBody::openAskedBoardSync);
}

std::optional<ProjectFolder::Problem> IssueTrackerBody::projectFolderProblem() const
{
    // Only an issue folder inside the project folder, or none chosen yet, depends on it.
    const std::optional<ProjectFolder::Problem> problem = m_projectFolder->problem(m_cwd);
    const IssueFolderState& state = m_store->folderState();
    if (!problem || (state.kind != IssueFolderState::Kind::unset && state.path != m_cwd &&
                     !state.path.startsWith(m_cwd + u'/')))
        return std::nullopt;
    return problem;
}

bool IssueTrackerBody::leavesFocus(const QWidget* page) const
{
    // A page swapped out while a dialog of the window is up (the folder read once the folder dialog
    // closed) hides the control that had the focus; the window would come back with none.
    const QWidget* shown = m_content->currentWidget();
    const QWidget* focus = window()->focusWidget();
    return shown && shown != page && focus && shown->isAncestorOf(focus);
}

void IssueTrackerBody::focusFirstControl(QWidget* page)
{
    for (QWidget* each = page->nextInFocusChain(); each && each != page; each = each->nextInFocusChain())
        if (page->isAncestorOf(each) && (each->focusPolicy() & Qt::TabFocus) && each->isVisible() &&
            each->isEnabled() && !each->focusProxy() && !ClearsInitialFocus::isPopupControl(each)) {
            each->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void IssueTrackerBody::showNotice(QWidget* area, int kind)
{
    // The notice's first button is the window's first control: the keyboard starts there when nothing of
    // the window's own holds the focus (or only the header's folder menu, which Space would open), and
    // stays there when the notice is built again under it.
    const QWidget* focus = window()->focusWidget();
    const bool takesFocus = !focus || !focus->isVisible() || area->isAncestorOf(focus) ||
                            ClearsInitialFocus::isPopupControl(focus) || leavesFocus(area);
    QWidget* notice = buildFolderNotice(kind);
    replaceChild(area, notice);
    m_content->setCurrentWidget(area);
    // Shown now, not on the layout's next pass: a hidden button given the focus would leave the window none.
    notice->show();
    if (auto* first = notice->findChild<QPushButton*>(); first && takesFocus)
        first->setFocus(Qt::OtherFocusReason);
}

void IssueTrackerBody::watchFirstReading(const QString& folder)
{
    if (m_readingWatched == folder)
        return;
    m_readingWatched = folder;
    m_readingSilent = false;
    const auto stillReading = [this, folder] {
        const IssueFolderState& state = m_store->folderState();
        return m_readingWatched == folder && state.kind == IssueFolderState::Kind::reading &&
               state.path == folder;
    };
    ProjectFolder::tellWhenSilent(this, folder, ProjectFolder::notAnsweringAfterMs(), stillReading, [this] {
        m_readingSilent = true;
        refreshContent();
    });
}

void IssueTrackerBody::refreshContent()
{
    if (m_store->folderState().kind != IssueFolderState::Kind::reading)
        m_readingWatched.clear();
    const IssueFolderState& state = m_store->folderState();
    // An issue folder told as missing or unreadable is looked at again now and then, as the project's is.
    QStringList watched{m_cwd};
    if ((state.kind == IssueFolderState::Kind::missing || state.kind == IssueFolderState::Kind::unreadable) &&
        !state.path.isEmpty() && state.path != m_cwd)
        watched.append(state.path);
    if (watched != m_watchedFolders) {
        m_watchedFolders = watched;
        m_projectFolder->setPaths(watched);
    }
    if (projectFolderProblem()) {
        showNotice(m_missingNotice, projectNotice);
        m_header->refresh();
        return;
    }
    switch (state.kind) {
    case IssueFolderState::Kind::unset:
        showNotice(m_unsetNotice, unsetNotice);
        break;
    case IssueFolderState::Kind::missing:
        showNotice(m_missingNotice, missingNotice);
        break;
    case IssueFolderState::Kind::unreadable:
        showNotice(m_unreadableNotice, unreadableNotice);
        break;
    case IssueFolderState::Kind::reading:
        watchFirstReading(state.path);
        showNotice(m_readingNotice, readingNotice);
        break;
    case IssueFolderState::Kind::ready: {
        if (m_mode == IssueViewMode::graph && !m_graphMode) {
            m_graphMode = buildGraphMode();
            m_content->addWidget(m_graphMode);
        }
        QWidget* page = m_mode == IssueViewMode::graph ? m_graphMode : m_listMode;
        placeDetailArea();
        const bool takesFocus = leavesFocus(page);
        m_content->setCurrentWidget(page);
        // The list's own pages pass the focus on among themselves as it is filled.
        if (const QWidget* focus = window()->focusWidget(); takesFocus && (!focus || !focus->isVisible()))
            focusFirstControl(page);
        break;
    }
    }
    m_header->refresh();
}

void IssueTrackerBody::refreshList()
{
    const bool empty = m_store->items().isEmpty() && m_store->board().rows.isEmpty();
    m_list->show(IssueListModel::filteredGroups(m_store->items(), m_store->board(), m_statusFilter, m_search),
                 m_collapsed, empty);
    m_list->setSelectedPath(m_detail.kind == IssueDetail::Kind::issue ? m_detail.path : QString());
}

void IssueTrackerBody::refreshDetail()
{
    switch (m_detail.kind) {
    case IssueDetail::Kind::issue: {
        const std::optional<IssueItem> item = m_store->itemAtPath(m_detail.path);
        if (!item) {
            if (m_store->isLoading() && m_detailView && m_detailView->issuePath() == m_detail.path)
                return;
            // Its edits go to the rescue folder with the pane: said where the window shows it once the copy
            // is written (or that none could be).
            if (m_detailView && m_detailView->issuePath() == m_detail.path &&
                m_detailArea->layout()->indexOf(m_detailView) >= 0 && m_detailView->document()->isDirty())
                followClosingEdits(m_detailView->document(), m_detail.path);
            settleDetailEdits();
            m_detailNotice =
                new ContentUnavailableView(u"이슈 파일이 없습니다"_s, u"questionmark.folder"_s,
                                           u"새로고침(Ctrl+R) 후 다시 골라보세요."_s + keptEditsNote());
            replaceChild(m_detailArea, m_detailNotice);
            return;
        }
        QStringList related;
        for (const IssueItem& each : m_store->items())
            related.append(each.doc.id);
        const QList<IssueStatus> vocabulary = IssueStatus::vocabulary(m_store->statusesSeen());
        const QHash<QString, QString> notes = IssueGraph::refNotes(item->doc.id, m_store->graph().problems);
        if (m_detailView && m_detailView->issuePath() == m_detail.path &&
            m_detailArea->layout()->indexOf(m_detailView) >= 0) {
            // The same pane keeps its buffer; what the folder says around it follows the reload.
            m_detailView->setContext(vocabulary, related, notes);
            return;
        }
        // The old pane goes first, so its edits reach the disk before anything else reads it.
        settleDetailEdits();
        delete m_detailView.data();
        // Its kept copies are this project's: the other projects' issue folders are named for copies kept
        // before copies named their project, which are offered here only when none of those has the issue.
        QStringList others;
        for (const ProjectCatalogEntry& project : m_projects.catalogEntries())
            if (project.alias != m_alias)
                if (const std::optional<QString> folder =
                        IssueFolderPreference::folder(project.path, m_store->prefs()))
                    others.append(*folder);
        // Its kept copy is offered in the pane: from now on it may be taken back or discarded there.
        m_keptCopyKnown = false;
        auto* pane = new IssueDetailView(
            m_windows, m_auditLogger, m_preferences, m_alias, m_detail.path, vocabulary, related, notes,
            UnsavedEdits::Place{m_store->folderState().path, item->doc.id, m_alias, others, m_cwd});
        pane->onChanged = [this] {
            m_boardSyncPending = false;
            reloadThen([this] { syncBoardStatuses(); });
        };
        // Typing in the editor is saved as it goes: the list follows, the board waits for the edit to end.
        pane->onFileChanged = [this] {
            m_boardSyncPending = true;
            reload();
        };
        pane->onOpenRelated = [this](const QString& id) { selectIssue(id); };
        pane->onHandoff = [this, path = m_detail.path] { handOff(path); };
        pane->body()->headNotice()->open = [this](const QString& path) { return openInEditor(path); };
        m_detailView = pane;
        replaceChild(m_detailArea, pane);
        return;
    }
    case IssueDetail::Kind::reference: {
        if (m_referenceView && m_referenceView->path() == m_detail.path &&
            m_detailArea->layout()->indexOf(m_referenceView) >= 0) {
            // The folder was read again: a board sync may have written the board that is shown.
            m_referenceView->reload();
            return;
        }
        settleDetailEdits();
        auto* view = new ReferenceDocView(m_detail.path);
        view->reveal = [this](const QString& path, FileReveal::Answer answered) { reveal(path, answered); };
        view->headNotice()->open = [this](const QString& path) { return openInEditor(path); };
        m_referenceView = view;
        replaceChild(m_detailArea, view);
        return;
    }
    case IssueDetail::Kind::empty:
        if (m_detailNotice && m_detailArea->layout()->indexOf(m_detailNotice) >= 0 &&
            m_detailNotice->property("noSelection").toBool())
            return;
        settleDetailEdits();
        m_detailNotice = new ContentUnavailableView(u"이슈를 선택하세요"_s, u"sidebar.left"_s,
                                                    u"왼쪽 목록에서 이슈를 고르면 내용이 열립니다."_s);
        m_detailNotice->setProperty("noSelection", true);
        replaceChild(m_detailArea, m_detailNotice);
        return;
    }
}

void IssueTrackerBody::followClosingEdits(MarkdownDocumentModel* document, const QString& path)
{
    connect(document, &MarkdownDocumentModel::closed, this, [this, document, path] {
        if (!document->isDirty())
            return;
        const std::optional<QString> copy = document->lastEvacuation();
        const bool lost = !copy.has_value();
        // From a clean stack: the close may end as its pane is deleted.
        QTimer::singleShot(0, this, [this, path, lost, copy] {
            // Another issue or folder chosen meanwhile: nothing of this one is said there.
            if (m_detail.kind != IssueDetail::Kind::issue || m_detail.path != path)
                return;
            m_keptEditsOf = QFileInfo(path).fileName();
            m_keptEditsLost = lost;
            m_keptCopy = copy;
            m_keptCopyKnown = true;
            refreshDetail();
            refreshContent();
        });
    });
}

void IssueTrackerBody::settleDetailEdits()
{
    IssueDetailView* pane = m_detailView;
    if (!pane || m_detailArea->layout()->indexOf(pane) < 0)
        return;
    const bool edited = pane->document()->isDirty();
    // The list is read again, and the board synced from it, once the edits are in the file: a save still
    // under way would otherwise be read as it was before.
    if (std::exchange(m_boardSyncPending, false) || edited)
        afterEditorFlush(pane->issuePath(), [this] { reloadThen([this] { syncBoardStatuses(); }); });
    else
        m_windows.flushOpenEditor(pane->issuePath());
    // What the pane on its way out still announces is not followed.
    pane->onChanged = [] {};
    pane->onFileChanged = [] {};
}

// --- Errors ------------------------------------------------------------------------------------------------

void IssueTrackerBody::setSetupError(const std::optional<QString>& error, const QString& title)
{
    m_setupError = error;
    if (error)
        showAlert(title.isEmpty() ? u"이슈 관리를 시작하지 못했습니다"_s : title, *error, true);
}

void IssueTrackerBody::setWriteError(const std::optional<QString>& error)
{
    m_writeError = error;
    if (error)
        showAlert(u"파일을 쓰지 못했습니다"_s, *error, false);
}

void IssueTrackerBody::setBoardSyncError(const QString& error)
{
    m_writeError = error;
    showAlert(u"보드를 맞추지 못했습니다"_s, error, false);
}

void IssueTrackerBody::tellFolderWait(const QString& text, bool setup)
{
    (setup ? m_setupError : m_writeError) = text;
    showAlert(IssueSheetParts::notAnsweringTitle(), text, setup);
    m_waitAlert = m_alert;
    m_waitText = text;
}

void IssueTrackerBody::endFolderWait()
{
    const std::optional<QString> text = std::exchange(m_waitText, std::nullopt);
    if (!text)
        return;
    // Only the word still standing is taken back: one the user closed, or a newer alert, stays as it is.
    const bool setup = m_setupError == text;
    if (!setup && m_writeError != text)
        return;
    (setup ? m_setupError : m_writeError).reset();
    if (m_waitAlert && m_waitAlert == m_alert)
        m_waitAlert->reject();
}

void IssueTrackerBody::showAlert(const QString& title, const QString& text, bool setup)
{
    if (m_alert)
        m_alert->deleteLater();
    MessageQuestion question;
    question.icon = QMessageBox::Warning;
    question.title = title;
    // The text names files and carries system messages: plain, never markup. The title is the box's own,
    // not repeated in it.
    question.textFormat = Qt::PlainText;
    question.text = text;
    question.buttons = {{u"확인"_s, QMessageBox::RejectRole}};
    m_alert = Dialogs::current().sheet(this, question, [this, setup](int) {
        if (setup)
            m_setupError.reset();
        else
            m_writeError.reset();
    });
}
