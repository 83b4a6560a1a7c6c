/*
 * Shows a list of changed files beside the diff of the selected one, or an empty page when nothing
 * changed. The host feeds it through setChanges(), which updates the model, settles the selection
 * and asks for a diff; picking a row also ends in requestDiff(). Loads run asynchronously, and a
 * generation number decides whether a finished one may still store its result. applyDiffPane()
 * then derives the header and the visible page from the selection, the stored diff and the path
 * that diff belongs to. m_selection is the authority, and the list's current row follows it.
 */
#include "WorkingTreeChangesView.h"

#include "ui/kit/AlertText.h"
#include "ui/kit/ContentUnavailableView.h"
#include "ui/kit/ItemRows.h"
#include "ui/kit/MiddleCutLabel.h"
#include "ui/kit/SidebarResizeHandle.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/ChangeBadge.h"
#include "ui/version/ChangeFileDelegate.h"
#include "ui/version/ChangeFileModel.h"
#include "ui/version/DiffText.h"
#include "ui/version/WorkingTreeDiffContent.h"

#include <core/prefs/Preferences.h>

#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One key for every view, so views on the same Preferences share a list width.
const QString kListWidth = u"vorn.version.changesListWidth"_s;

QFrame* divider(QWidget* parent, QFrame::Shape shape)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QWidget* progress(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    auto* bar = new QProgressBar(holder);
    // An empty range makes the bar a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(120);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return holder;
}

} // namespace

WorkingTreeChangesView::WorkingTreeChangesView(const QString& root,
                                               const std::optional<GitCommitChanges::Target>& commit,
                                               Preferences* preferences, QWidget* parent)
    : QWidget(parent), m_root(root), m_commit(commit),
      m_preferences(preferences ? preferences : &Preferences::shared())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    // The wording is fixed at construction, as a view shows either the working tree or one commit
    // for its whole life.
    m_empty = m_commit
                  ? new ContentUnavailableView(u"바뀐 파일이 없습니다"_s, u"equal.circle"_s,
                                               u"이 커밋은 첫 부모와 내용이 같습니다(빈 커밋)."_s, m_stack)
                  : new ContentUnavailableView(u"저장 안 된 변경이 없습니다"_s, u"checkmark.circle"_s,
                                               u"작업트리가 마지막 커밋과 같습니다."_s, m_stack);
    m_stack->addWidget(m_empty);

    m_split = new QWidget(m_stack);
    auto* row = new QHBoxLayout(m_split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_list = new QListView(m_split);
    m_list->setAccessibleName(u"바뀐 파일 목록"_s);
    m_model = new ChangeFileModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ChangeFileDelegate(*m_model, m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(false);
    // A file opens its diff as the arrows reach it; a screen reader's press on a file does the same.
    ItemRows::install(m_list, {.open = [this](const QModelIndex& index) { m_list->setCurrentIndex(index); }});
    row->addWidget(m_list);
    // Dragging only writes the preference. The list itself is resized by the changed signal
    // connected below, which also reaches other views on the same Preferences. The limits 160 and
    // 420 match those in listWidth().
    row->addWidget(new SidebarResizeHandle(
        [this] { return m_preferences->number(kListWidth, 240); },
        [this](double width) { m_preferences->setNumber(kListWidth, width); }, 160, 420, m_split));
    auto* pane = new QWidget(m_split);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    m_header = new QWidget(pane);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(10, 5, 10, 5);
    header->setSpacing(6);
    m_badge = new QLabel(m_header);
    // Cut again at every width the header takes, keeping the file's name at the end.
    m_path = new MiddleCutLabel({}, m_header);
    m_path->setFont(ViewStyle::font(ViewStyle::FontRole::captionMono));
    m_stage = new QLabel(m_header);
    m_count = new QLabel(m_header);
    for (QLabel* label : {m_stage, m_count}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
        label->setPalette(palette);
    }
    header->addWidget(m_badge);
    header->addWidget(m_path, 1);
    header->addSpacing(4);
    header->addWidget(m_stage);
    header->addWidget(m_count);
    paneLayout->addWidget(m_header);
    m_headerDivider = divider(pane, QFrame::HLine);
    paneLayout->addWidget(m_headerDivider);
    m_body = new QStackedWidget(pane);
    m_pickFile =
        new ContentUnavailableView(u"파일을 고르세요"_s, u"doc.text.magnifyingglass"_s, QString(), m_body);
    m_progress = progress(m_body);
    m_diffContent = new WorkingTreeDiffContent(m_body);
    m_body->addWidget(m_pickFile);
    m_body->addWidget(m_progress);
    m_body->addWidget(m_diffContent);
    paneLayout->addWidget(m_body, 1);
    row->addWidget(pane, 1);
    m_stack->addWidget(m_split);

    // Has to come after setModel(), which gives the list a new selection model.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QString path = current.data(ChangeFileModel::pathRole).toString();
                // Rows without a path leave the selection alone, and so does the row already
                // selected, which avoids a needless request.
                if (current.isValid() && !path.isEmpty() && m_selection != path) {
                    m_selection = path;
                    requestDiff();
                }
            });
    connect(m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == kListWidth)
            applyListWidth();
    });
    // Starts on the empty page until the host delivers its first list.
    setChanges({}, 0);
}

double WorkingTreeChangesView::listWidth(double stored, double width)
{
    // The stored width is held to 160–420 first, then capped at half the view, so the cap wins in
    // a narrow view. Stored 240 gives 240 in a view 800 wide and 200 in one 400 wide; stored 100
    // gives 160 at 800, but only 100 at 200.
    return std::max(0.0, std::min(width * 0.5, std::min(420.0, std::max(160.0, stored))));
}

void WorkingTreeChangesView::setChanges(const QList<GitWorkingTree::Change>& changes, int reloadToken)
{
    QStringList paths;
    paths.reserve(changes.size());
    for (const GitWorkingTree::Change& change : changes)
        paths.append(change.path);
    // Compares paths in order, so a reordered list counts as changed too.
    const bool pathsChanged = !m_hasList || paths != m_paths;
    m_changes = changes;
    m_paths = paths;
    m_hasList = true;
    m_reloadToken = reloadToken;
    if (changes.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        // Forgetting the request makes the next non-empty list load again even with the same path
        // and token. m_selection is kept, so a file that returns is selected again.
        m_request.reset();
        ++m_requestGeneration; // the split view's task goes with it
        return;
    }
    m_stack->setCurrentWidget(m_split);
    // A full reset is kept for a different set of rows; with the same paths the rows are updated
    // in place.
    if (pathsChanged || m_model->rowCount() == 0)
        m_model->setChanges(changes, !m_commit);
    else
        m_model->updateChanges(changes); // staging keeps the path but changes the badge and tooltip
    // Must precede requestDiff(), which reads m_selection. The diff is requested explicitly
    // because syncSelection() moves the current row with signals blocked.
    syncSelection();
    requestDiff();
    applyListWidth();
}

void WorkingTreeChangesView::select(const QString& path)
{
    // Unknown paths and those beyond the model's row limit are ignored. For the others the
    // currentChanged handler does the rest: it stores the selection and requests the diff.
    const qsizetype row = m_paths.indexOf(path);
    if (row < 0 || row >= ChangeFileModel::kMaxRows)
        return;
    m_list->setCurrentIndex(m_model->index(int(row)));
}

void WorkingTreeChangesView::syncSelection()
{
    // Keeps the selection while its path is listed, else takes the first file, else none. With b
    // selected, the list a, b keeps b, while a, c moves to a.
    const std::optional<QString> wanted =
        m_selection && m_paths.contains(*m_selection)
            ? m_selection
            : (m_paths.isEmpty() ? std::nullopt : std::optional<QString>(m_paths.first()));
    if (wanted != m_selection)
        m_selection = wanted;
    // A selected path beyond the row limit stays selected and its diff still loads, but no row is
    // made current for it.
    const qsizetype row = m_selection ? m_paths.indexOf(*m_selection) : -1;
    const QModelIndex index =
        row >= 0 && row < ChangeFileModel::kMaxRows ? m_model->index(int(row)) : QModelIndex();
    if (index.isValid() && m_list->currentIndex() != index) {
        // The list is following m_selection here, so listeners must not take the move for a user's
        // pick.
        const QSignalBlocker blocker(m_list->selectionModel());
        m_list->setCurrentIndex(index);
        m_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
}

// The pointer leads into m_changes and is valid only until the next setChanges() replaces that
// list.
const GitWorkingTree::Change* WorkingTreeChangesView::selectedChange() const
{
    if (!m_selection)
        return nullptr;
    for (const GitWorkingTree::Change& change : m_changes)
        if (change.path == *m_selection)
            return &change;
    return nullptr;
}

WorkingTreeChangesView::~WorkingTreeChangesView()
{
    // Nobody is left to show the result, so the running load is ended.
    m_pendingLoad.cancel();
}

void WorkingTreeChangesView::requestDiff()
{
    const std::pair<std::optional<QString>, int> request{m_selection, m_reloadToken};
    // Same path and token: no new load, but the pane is still redrawn, since the change's stage
    // summary or badge may differ in the new list.
    if (m_request == request) {
        applyDiffPane();
        return;
    }
    m_request = request;
    // Raised before the old load is cancelled, so its finished handler sees a newer number and
    // leaves without touching the stored diff.
    const int generation = ++m_requestGeneration;
    m_pendingLoad.cancel();
    const GitWorkingTree::Change* change = selectedChange();
    if (!change) {
        // With nothing selected, an old diff must not linger for a later selection to match.
        m_diff.reset();
        m_diffPath.reset();
        applyDiffPane();
        return;
    }
    ++m_startedLoads;
    const QString path = change->path;
    auto* watcher = new QFutureWatcher<GitDiff::FileDiff>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, path] {
        watcher->deleteLater();
        // A late result for a file since left would otherwise replace the current one.
        if (generation != m_requestGeneration)
            return;
        const QFuture<GitDiff::FileDiff> future = watcher->future();
        // result() needs at least one result, and a cancelled load can finish without any; the
        // pane then stays as it is.
        if (future.resultCount() < 1)
            return;
        m_diff = future.result();
        // Stored together with the diff, so applyDiffPane() can tell whose diff it holds.
        m_diffPath = path;
        applyDiffPane();
        emit diffApplied();
    });
    m_pendingLoad = m_commit ? GitDiff::load(*change, m_root, *m_commit) : GitDiff::load(*change, m_root);
    // Set after connecting, so that a load which finishes at once is not missed.
    watcher->setFuture(m_pendingLoad);
    // Shows the waiting state. After a switch from a to b the stored diff is still a's, so the
    // progress bar appears; after a new token for a, its old diff stays visible until the new one
    // arrives.
    applyDiffPane();
}

void WorkingTreeChangesView::applyDiffPane()
{
    const GitWorkingTree::Change* change = selectedChange();
    m_header->setVisible(change != nullptr);
    m_headerDivider->setVisible(change != nullptr);
    if (change) {
        const QString display = ChangeFileModel::displayPath(*change);
        m_badge->setPixmap(ChangeBadge::pixmap(*change, devicePixelRatioF()));
        m_path->setFullText(display);
        m_stage->setVisible(!m_commit);
        m_stage->setText(change->stageSummary());
        // While another file's diff is still stored, the count stays hidden instead of showing
        // that file's numbers under this path.
        const bool current = m_diff && m_diffPath == change->path;
        const std::optional<QString> count = current ? DiffText::countLabel(*m_diff) : std::nullopt;
        m_count->setVisible(count.has_value());
        m_count->setText(count.value_or(QString()));
        m_header->setToolTip(AlertText::plainToolTip(
            m_commit ? display + u" — "_s + change->kindLabel() + u" · 이 커밋과 첫 부모를 비교합니다"_s
                     : display + u" — "_s + change->kindLabel() + u" · "_s + change->stageSummary() +
                           u" · HEAD와 작업트리를 비교합니다"_s));
    }
    if (!m_selection) {
        m_body->setCurrentWidget(m_pickFile);
    } else if (m_diff && m_diffPath == m_selection) {
        // Compared by value: a reload that yields an equal diff, or a mere header update, does not
        // hand the content to the diff view again.
        if (m_shown != m_diff) {
            m_shown = m_diff;
            m_diffContent->setDiff(*m_diff, m_commit.has_value());
        }
        m_body->setCurrentWidget(m_diffContent);
    } else {
        m_body->setCurrentWidget(m_progress);
    }
}

void WorkingTreeChangesView::applyListWidth()
{
    // Reads the preference on every call, with 240 when none is stored; the stored value is never
    // overwritten by the narrower width in use.
    m_list->setFixedWidth(int(listWidth(m_preferences->number(kListWidth, 240), width())));
}

void WorkingTreeChangesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cap of half the view depends on the current width, so it is applied again on each
    // resize.
    applyListWidth();
}

QWidget* WorkingTreeChangesView::currentBody() const
{
    // The outer stack decides first: on the empty page, the inner stack's current page is not on
    // show.
    return m_stack->currentWidget() == m_empty ? m_empty : m_body->currentWidget();
}

QString WorkingTreeChangesView::headerPathText() const
{
    const GitWorkingTree::Change* change = selectedChange();
    return change ? ChangeFileModel::displayPath(*change) : QString();
}

QString WorkingTreeChangesView::headerCountText() const
{
    // Asks about visibility relative to the header, which also holds while the window itself is
    // not shown.
    return m_count->isVisibleTo(m_header) ? m_count->text() : QString();
}

QString WorkingTreeChangesView::headerToolTip() const
{
    return m_header->toolTip();
}
