/*
 * Lists past Claude sessions of the registered projects, newest first, and restores or trashes the
 * chosen one. load() starts a numbered round with one read per project; results arrive in take(),
 * and showGathered() merges them, decides on the status line and hands a changed list to apply(),
 * which rebuilds the rows. A row's buttons and menu lead to restore(), which covers the panel
 * until its future finishes, or to deleteRecord(), which removes a trashed record from the shown
 * and the gathered lists. m_loadGeneration keeps late results of an older round out, and
 * m_restoring blocks further actions during a restore.
 */
#include "ResumeSessionView.h"

#include "ui/kit/PlainLabel.h"

#include <agent/session/ProjectChat.h>
#include <agent/transcripts/ClaudeSessionHistory.h>
#include <core/process/FutureOnOwner.h>
#include <core/process/WorkPool.h>
#include <core/projects/ProjectFolder.h>
#include <runtime/AccountService.h>
#include <runtime/ProjectService.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/kit/ElidedLabel.h>
#include <ui/kit/ProjectColorTile.h>
#include <ui/kit/RowButton.h>
#include <ui/kit/Spinner.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QAccessible>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// A load whose projects all answer within this while shows no line about the ones still read, so the line
// does not come and go on every showing.
constexpr int kReadingLineAfterMs = 400;

// Dims the panel and holds the card that says which conversation is being restored; it takes every click.
class RestoringOverlay : public QWidget {
public:
    // The stretches on all four sides keep the card centred at its own size. The overlay itself
    // sits in no layout of the view, so the view has to set its geometry.
    explicit RestoringOverlay(QWidget* parent) : QWidget(parent)
    {
        auto* outer = new QVBoxLayout(this);
        outer->addStretch(1);
        m_card = new QWidget(this);
        auto* column = new QVBoxLayout(m_card);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(10);
        auto* spinner = new Spinner(m_card);
        spinner->setFixedSize(24, 24);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        QLabel* title = PlainLabel::make(u"대화 복원 중…"_s, FontRole::callout, TintRole::primary, m_card);
        QFont medium = title->font();
        medium.setWeight(QFont::Medium);
        title->setFont(medium);
        column->addWidget(title, 0, Qt::AlignHCenter);
        m_title = PlainLabel::make({}, FontRole::caption, TintRole::secondary, m_card);
        m_title->setAlignment(Qt::AlignHCenter);
        m_title->setWordWrap(true);
        // Caps the wrapped title at two lines plus 2 px of slack: with a line spacing of 15 that
        // is 32 px.
        m_title->setMaximumHeight(2 * QFontMetrics(m_title->font()).lineSpacing() + 2);
        column->addWidget(m_title);
        auto* middle = new QHBoxLayout;
        middle->addStretch(1);
        middle->addWidget(m_card);
        middle->addStretch(1);
        outer->addLayout(middle);
        outer->addStretch(1);
    }
    void setRecordTitle(const QString& title)
    {
        m_title->setText(title);
        setAccessibleName(u"대화 복원 중, "_s + title);
    }
    QLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, int(0.18 * 255)));
        // The card widget fills no background of its own. Its shadow and body are painted here at
        // its geometry, and the child labels then draw on top.
        const QRectF card = QRectF(m_card->geometry());
        // Drawn from widest to narrowest, so the overlapping layers darken toward the card. The 2
        // px shift drops the shadow: at i = 4 it reaches 4 px to the sides, 2 px above and 6 px
        // below.
        for (int i = 4; i >= 1; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 12 + i, 12 + i);
            p.fillPath(shadow, QColor(0, 0, 0, 14));
        }
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        p.fillPath(path, palette().color(QPalette::Window));
    }
    // An ignored mouse event would travel on to the parent view; accepting it ends it here. Keys
    // do not pass through these handlers, which is why restore() and deleteRecord() also check
    // m_restoring.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    QWidget* m_card;
    QLabel* m_title;
};

} // namespace

// Builds the widgets and connections but reads nothing: the first load comes from showEvent() or
// from one of the two signals. Either service may be null. The spinner page is added to the stack
// first, so it is the page on view until showMainArea() chooses.
ResumeSessionView::ResumeSessionView(ProjectService* projects, AccountService* accounts,
                                     const std::optional<QString>& filterAlias,
                                     std::function<void(ProjectChat*)> onPick, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_accounts(accounts), m_filterAlias(filterAlias),
      m_onPick(std::move(onPick))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* main = new QWidget(this);
    m_stack = new QStackedLayout(main);
    m_progress = new QWidget(main);
    auto* progressLayout = new QVBoxLayout(m_progress);
    auto* spinner = new Spinner(m_progress);
    progressLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);
    m_empty = new ContentUnavailableView(u"이전 세션 없음"_s, u"clock.badge.questionmark"_s,
                                         u"등록된 프로젝트에서 Claude로 작업한 기록이 없습니다."_s, main);
    m_stack->addWidget(m_empty);
    m_list = new QScrollArea(main);
    // A stop on the keyboard's road, for scrolling the list by keys.
    m_list->setAccessibleName(u"이전 세션 목록"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() takes ownership of it.
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(10, 6, 10, 6);
    m_rowsLayout->setSpacing(0);
    m_list->setWidget(m_rows);
    // Has to come after setWidget(), which turns the widget's background filling on.
    m_rows->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_list);
    column->addWidget(main, 1);

    m_reading = PlainLabel::make({}, FontRole::caption, TintRole::secondary, this);
    m_reading->setObjectName(u"reading"_s);
    m_reading->setWordWrap(true);
    m_reading->setContentsMargins(12, 6, 12, 6);
    m_reading->hide();
    column->addWidget(m_reading);

    m_error = PlainLabel::make({}, FontRole::caption, TintRole::orange, this);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(12, 6, 12, 6);
    m_error->hide();
    column->addWidget(m_error);

    // Not added to the column layout, since it must lie over everything; resizeEvent() and
    // setRestoring() keep it as large as the view.
    auto* overlay = new RestoringOverlay(this);
    m_overlay = overlay;
    m_overlay->hide();

    if (m_projects)
        connect(m_projects, &ProjectService::catalogEntriesChanged, this, &ResumeSessionView::load);
    if (m_accounts)
        connect(m_accounts, &AccountService::activeAccountIdChanged, this, &ResumeSessionView::load);
}

ResumeSessionView::~ResumeSessionView() = default;

// ---- Listing

QList<ResumableSession> ResumeSessionView::merged(const QList<QList<ResumableSession>>& perProject)
{
    // A transcript path is listed once, under the first project that brings it: if projects 1 and
    // 2 both report the same file, the entry keeps project 1's alias. The order of perProject
    // therefore matters.
    QList<ResumableSession> all;
    QSet<QString> listed;
    for (const QList<ResumableSession>& sessions : perProject)
        for (const ResumableSession& session : sessions)
            if (!listed.contains(session.path)) {
                listed.insert(session.path);
                all.append(session);
            }
    // The stable sort leaves records with equal times in project order, so repeated merges of the
    // same input do not shuffle the rows. The cut to kLimit comes afterwards and so drops the
    // oldest.
    std::stable_sort(all.begin(), all.end(), [](const ResumableSession& a, const ResumableSession& b) {
        return a.lastModified > b.lastModified;
    });
    if (all.size() > kLimit)
        all.resize(kLimit);
    return all;
}

QString ResumeSessionView::readingText(const QStringList& reading, const QStringList& silent)
{
    // Silent projects get a line each and the remaining ones share one. With a, b and c being read
    // and b silent, the text is b's line, then one line naming "a, c".
    QStringList lines;
    for (const QString& alias : silent)
        lines << alias + u" 프로젝트 폴더가 응답하지 않아요 — 응답하면 그 세션도 목록에 더합니다."_s;
    QStringList others;
    for (const QString& alias : reading)
        if (!silent.contains(alias))
            others << alias;
    if (!others.isEmpty())
        lines << others.join(u", "_s) + u" 프로젝트의 세션을 읽는 중…"_s;
    return lines.join(u'\n');
}

QString ResumeSessionView::relativePhrase(const QDateTime& date, const QDateTime& now)
{
    // A time ahead of `now`, as from a clock that was set back, counts as zero seconds and reads
    // as "방금".
    const qint64 seconds = std::max<qint64>(0, date.secsTo(now));
    if (seconds < 60)
        return u"방금"_s;
    // The divisions round down and each limit belongs to the next larger unit: 5400 s gives 1
    // hour, 29 days give 4 weeks, 30 days give 1 month and 364 days give 12 months.
    const auto ago = [](qint64 n, const QString& unit) { return QString::number(n) + unit + u" 전"_s; };
    if (seconds < 3600)
        return ago(seconds / 60, u"분"_s);
    if (seconds < 86400)
        return ago(seconds / 3600, u"시간"_s);
    if (seconds < 7 * 86400)
        return ago(seconds / 86400, u"일"_s);
    if (seconds < 30 * 86400)
        return ago(seconds / (7 * 86400), u"주"_s);
    if (seconds < 365 * 86400)
        return ago(seconds / (30 * 86400), u"개월"_s);
    return ago(seconds / (365 * 86400), u"년"_s);
}

QString ResumeSessionView::caption(const ResumableSession& session, const QDateTime& now)
{
    return (session.damaged ? u"이어갈 수 없음 · "_s : u"Claude · "_s) + session.alias + u" · "_s +
           relativePhrase(session.lastModified, now);
}

QString ResumeSessionView::displayTitle(const ResumableSession& session)
{
    return session.damaged ? u"손상된 기록 — "_s + session.id + u".jsonl"_s : session.title;
}

QString ResumeSessionView::damagedNote()
{
    return u"이 파일에는 이어갈 대화가 없습니다(읽을 수 없는 내용이거나 메시지가 하나도 없습니다). "
           u"휴지통으로 "
           u"옮겨도 됩니다."_s;
}

void ResumeSessionView::setFilterAlias(const std::optional<QString>& alias)
{
    // Setting the same filter again must not start a new round, which would throw away the results
    // gathered so far.
    if (alias == m_filterAlias)
        return;
    m_filterAlias = alias;
    load();
}

void ResumeSessionView::load()
{
    // Every round starts by clearing the last error. m_sessions and m_loading stay as they are, so
    // rows already on screen remain usable while the new round reads.
    setDeleteError(std::nullopt);
    if (!m_projects)
        return;
    QList<ProjectCatalogEntry> projects;
    for (const ProjectCatalogEntry& entry : m_projects->catalogEntries())
        if (!m_filterAlias || entry.alias == *m_filterAlias)
            projects << entry;
    // The active account's folder (the default one included): a continued session runs under it.
    const std::optional<AIAccount> account = m_accounts ? m_accounts->activeAccount() : std::nullopt;
    const QString root =
        ClaudeSessionHistory::projectsRoot(account ? account->configDirPath : std::optional<QString>());
    // A load still out when a newer one begins lands nowhere: the old list stays until the new one shows.
    const quint64 generation = ++m_loadGeneration;
    // m_gathered and m_silent are keyed by position in m_gatherProjects, so all three change
    // together. A key left from an earlier round could point at another project.
    m_gatherProjects = projects;
    m_gathered.clear();
    m_silent.clear();
    m_readingDue = false;
    // The timer cannot be cancelled, so it compares its own round number with the current one. It
    // also does nothing when all projects have answered by then.
    QTimer::singleShot(kReadingLineAfterMs, this, [this, generation] {
        if (generation != m_loadGeneration || stillReading().isEmpty())
            return;
        m_readingDue = true;
        showGathered();
    });
    for (qsizetype at = 0; at < projects.size(); ++at) {
        const ProjectCatalogEntry& project = projects[at];
        // The transcripts lie under the CLI's own folder, named after the project's real folder: only
        // resolving that calls into the project, on its lane, and only until it is known.
        const auto list = [this, generation, at, project, root](const QString& real) {
            // The job works on its own copies of the project, the folder and the root and never
            // touches the view. Its result goes to take() with the round number and the project's
            // position.
            FutureOnOwner::onFinished(this, WorkPool::run([project, real, root] {
                                          return ClaudeSessionHistory::sessions(project.alias, project.path,
                                                                                real, root);
                                      }),
                                      [this, generation, at](const QList<ResumableSession>& sessions) {
                                          take(generation, at, sessions);
                                      });
        };
        // With the real folder already known the read starts at once; no resolving and no silence
        // watch is needed.
        if (const std::optional<QString> real = ProjectFolder::knownRealPath(project.path)) {
            list(*real);
            continue;
        }
        // The read starts only when the folder is resolved. That can happen after a newer round
        // has begun; take() then drops the outcome by its round number.
        FutureOnOwner::onFinished(this, ProjectFolder::realPathLater(project.path), list);
        // The first lambda holds only while this round is current and the project has no result.
        // The second records the project as silent, which showGathered() takes as reason enough to
        // show the status line.
        ProjectFolder::tellWhenSilent(
            this, project.path, ProjectFolder::notAnsweringAfterMs(),
            [this, generation, at] { return generation == m_loadGeneration && !m_gathered.contains(at); },
            [this, at] {
                m_silent.insert(at);
                showGathered();
            });
    }
    // With no matching project this call completes the round: stillReading() is empty, so the
    // empty page shows and loaded() is emitted. Otherwise it takes down a status line left over
    // from the previous round.
    showGathered();
}

void ResumeSessionView::take(quint64 generation, qsizetype project, const QList<ResumableSession>& sessions)
{
    // Results of an older round carry positions that belong to that round's project list, so they
    // must not reach m_gathered.
    if (generation != m_loadGeneration)
        return;
    // An empty result is stored too: having a key, not having sessions, is what marks a project as
    // read. A silent mark may remain, but showGathered() looks at m_gathered first.
    m_gathered.insert(project, sessions);
    showGathered();
}

QStringList ResumeSessionView::stillReading() const
{
    QStringList reading;
    for (qsizetype at = 0; at < m_gatherProjects.size(); ++at)
        if (!m_gathered.contains(at))
            reading << m_gatherProjects[at].alias;
    return reading;
}

// Runs after each result, on the timer and on a silent project. In a first load of three projects,
// the first answer with sessions shows at once and ends m_loading. A second answer soon after is
// held back, because the round is neither done nor has a status line. It appears with that line or
// with the third answer.
void ResumeSessionView::showGathered()
{
    // Collected in project order, not in order of arrival, so which project wins a shared path in
    // merged() does not depend on which read was faster.
    QList<QList<ResumableSession>> perProject;
    QStringList silent;
    for (qsizetype at = 0; at < m_gatherProjects.size(); ++at) {
        if (m_gathered.contains(at))
            perProject << m_gathered.value(at);
        else if (m_silent.contains(at))
            silent << m_gatherProjects[at].alias;
    }
    const QList<ResumableSession> sessions = merged(perProject);
    const QStringList reading = stillReading();
    const bool done = reading.isEmpty();
    // The line needs a project still being read, plus either the elapsed delay or a silent
    // project. A finished round therefore always hides it.
    const bool lineShown = !done && (m_readingDue || !silent.isEmpty());
    m_reading->setText(lineShown ? readingText(reading, silent) : QString());
    m_reading->setVisible(lineShown);
    // What was read shows once there is some, or with the word on what is still read; a list shown before
    // stays until the new one is read, or shown in part with that word.
    if (!done && !lineShown && !(m_loading && !sessions.isEmpty()))
        return;
    // An unchanged list keeps its row widgets, and with them focus and scroll position. While
    // m_loading is set apply() must run even for an empty result equal to m_sessions, since only
    // apply() clears the flag. The other branch still updates the page, because an empty list
    // changes from spinner to "none" when the last project answers.
    if (m_loading || sessions != m_sessions)
        apply(sessions);
    else
        showMainArea();
    // Partial lists do not count: the signal waits until every project of the round has a result.
    if (done)
        emit loaded();
}

void ResumeSessionView::apply(const QList<ResumableSession>& sessions)
{
    m_sessions = sessions;
    // Cleared before rebuildRows(), whose showMainArea() would otherwise stay on the spinner.
    m_loading = false;
    rebuildRows();
}

bool ResumeSessionView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void ResumeSessionView::rebuildRows()
{
    // The row whose button asked for this may still be reporting its click: old rows go after it returns.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Until deleteLater() takes effect the old row is still a child of m_rows. Clearing
            // its id keeps continueButton() and deleteButton() from finding it instead of the new
            // row with the same id.
            widget->setProperty("sessionId", QVariant());
            widget->deleteLater();
        }
        // takeAt() hands the layout item to the caller; deleting it leaves the widget alone. The
        // trailing stretch is an item without a widget and goes the same way.
        delete item;
    }
    for (const ResumableSession& session : std::as_const(m_sessions))
        m_rowsLayout->addWidget(row(session));
    // Takes up the spare height so that a few rows stay at the top.
    m_rowsLayout->addStretch(1);
    showMainArea();
}

void ResumeSessionView::showMainArea()
{
    // "None" only once every project was read: until then an empty list is still being read.
    const bool reading = m_sessions.isEmpty() && !stillReading().isEmpty();
    // The spinner wins over the empty page. Trashing the last listed record while another project
    // is still being read therefore leads back to the spinner, not to "none".
    m_stack->setCurrentWidget(m_loading || reading ? m_progress : m_sessions.isEmpty() ? m_empty : m_list);
}

QWidget* ResumeSessionView::row(const ResumableSession& session)
{
    auto* row = new QWidget(m_rows);
    // The id on the row and the object names "continue" and "delete" on its buttons are what the
    // lookups below search for. A damaged row's button has another name, so continueButton()
    // returns null for it and the arrow keys skip it.
    row->setProperty("sessionId", session.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);

    auto* open = new RowButton(row);
    // A damaged record is named as such and offers nothing to continue: the CLI would refuse it.
    open->setObjectName(session.damaged ? u"damaged"_s : u"continue"_s);
    open->setEnabled(!session.damaged);
    open->row()->setSpacing(10);
    const QList<ProjectCatalogEntry> entries =
        m_projects ? m_projects->catalogEntries() : QList<ProjectCatalogEntry>();
    open->row()->addWidget(
        new ProjectColorTile(session.alias, 22, ProjectColorTile::color(session.alias, entries), open));
    auto* texts = new QWidget(open);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    // A damaged record wears a warning instead of Claude's mark, and its title is dimmed.
    auto* sparkles =
        new SymbolLabel(session.damaged ? u"exclamationmark.triangle"_s : u"sparkles"_s,
                        ViewStyle::tint(session.damaged ? TintRole::orange : TintRole::secondary),
                        QFontMetrics(ViewStyle::font(FontRole::caption2)).height(), texts);
    sparkles->setToolTip(session.damaged ? damagedNote() : u"Claude"_s);
    titleRow->addWidget(sparkles);
    // Both lines end in "…" where the panel is narrower than they are.
    auto* title = new ElidedLabel(displayTitle(session), Qt::ElideRight, texts);
    title->setObjectName(u"title"_s);
    PlainLabel::style(*title, FontRole::body,
                      ViewStyle::tint(session.damaged ? TintRole::secondary : TintRole::primary));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* captionLabel =
        new ElidedLabel(caption(session, QDateTime::currentDateTimeUtc()), Qt::ElideRight, texts);
    captionLabel->setObjectName(u"caption"_s);
    PlainLabel::style(*captionLabel, FontRole::caption, ViewStyle::tint(TintRole::secondary));
    column->addWidget(captionLabel);
    // Ignoring the width hint lets a long title shrink and elide. Otherwise it would push the row
    // wider than the list, which has no horizontal scroll bar.
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    open->row()->addWidget(texts, 1);
    open->row()->addSpacing(8);
    open->setAccessibleName(session.damaged
                                ? displayTitle(session) + u", "_s + session.alias + u" — 이어갈 수 없습니다"_s
                                : u"이어가기: "_s + session.title + u", "_s + session.alias);
    // A disabled button shows no tool tip: the row carries it.
    if (session.damaged)
        row->setToolTip(damagedNote());
    // The handler holds its own copy of the session, because m_sessions may be replaced or
    // shortened while the row is still alive.
    connect(open, &RowButton::clicked, this, [this, session] { restore(session); });
    // Lets eventFilter() see the arrow keys pressed on this button.
    open->installEventFilter(this);
    layout->addWidget(open, 1);

    auto* remove = new QToolButton(row);
    remove->setObjectName(u"delete"_s);
    remove->setAutoRaise(true);
    remove->setIcon(SymbolIcon::icon(u"trash"_s, ViewStyle::tint(TintRole::secondary)));
    remove->setIconSize({14, 14});
    remove->setToolTip(u"세션 기록 휴지통으로 — 파일 관리자에서 되돌리기 가능"_s);
    remove->setAccessibleName(u"삭제, "_s + displayTitle(session));
    connect(remove, &QToolButton::clicked, this, [this, session] { deleteRecord(session); });
    layout->addWidget(remove);

    row->setContextMenuPolicy(Qt::CustomContextMenu);
    const QString id = session.id;
    // Only the id is captured; contextMenu() looks the record up when the menu opens.
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, id](const QPoint& at) {
        if (m_restoring)
            return;
        QMenu* menu = contextMenu(id);
        // popup() returns at once, so the menu cannot be deleted here. Its parent is the view, and
        // without this attribute each closed menu would stay until the view goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(row->mapToGlobal(at));
    });
    return row;
}

QList<QAbstractButton*> ResumeSessionView::continueButtons() const
{
    // Walks the layout rather than the children of m_rows, which gives the order on screen and
    // leaves out rows waiting for deletion. Damaged rows and the stretch contribute nothing.
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (QWidget* row = m_rowsLayout->itemAt(i)->widget(); row && !row->property("sessionId").isNull())
            if (auto* open = row->findChild<QAbstractButton*>(u"continue"_s))
                buttons.append(open);
    return buttons;
}

// The rows are a list: Up and Down go from one row's continue button to the next, scrolled into view.
bool ResumeSessionView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->objectName() == u"continue"_s) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
            const QList<QAbstractButton*> buttons = continueButtons();
            const qsizetype at = buttons.indexOf(static_cast<QAbstractButton*>(watched));
            const qsizetype next = at + (key->key() == Qt::Key_Down ? 1 : -1);
            // There is no wrapping at the ends: with three buttons, Down on index 2 gives 3 and
            // focus stays put. The key still counts as handled, so it does not go on to the scroll
            // area.
            if (at >= 0 && next >= 0 && next < buttons.size()) {
                buttons[next]->setFocus(key->key() == Qt::Key_Down ? Qt::TabFocusReason
                                                                   : Qt::BacktabFocusReason);
                // Scrolls to the whole row, not just its button, with 6 px to spare above or
                // below.
                m_list->ensureWidgetVisible(buttons[next]->parentWidget(), 0, 6);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The view owns the menu, and the caller must arrange for its deletion. An id no longer listed
// gives an empty menu, and a damaged record gets the delete entry alone.
QMenu* ResumeSessionView::contextMenu(const QString& id)
{
    auto* menu = new QMenu(this);
    const std::optional<ResumableSession> session = record(id);
    if (!session)
        return menu;
    QAction* remove =
        menu->addAction(SymbolIcon::icon(u"trash"_s, ViewStyle::tint(TintRole::red)), u"삭제"_s);
    // The action outlives this function's optional, so it carries a copy of the record.
    connect(remove, &QAction::triggered, this, [this, s = *session] { deleteRecord(s); });
    if (session->damaged)
        return menu;
    QAction* open = menu->addAction(
        SymbolIcon::icon(u"arrow.up.right.circle"_s, palette().color(QPalette::Text)), u"이어가기"_s);
    connect(open, &QAction::triggered, this, [this, s = *session] { restore(s); });
    return menu;
}

// Returns a copy, so the caller's record survives a change to m_sessions.
std::optional<ResumableSession> ResumeSessionView::record(const QString& id) const
{
    for (const ResumableSession& session : m_sessions)
        if (session.id == id)
            return session;
    return std::nullopt;
}

// Null when the id is not listed or when its record is damaged.
QAbstractButton* ResumeSessionView::continueButton(const QString& id) const
{
    for (QWidget* child : m_rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->property("sessionId").toString() == id)
            return child->findChild<QAbstractButton*>(u"continue"_s);
    return nullptr;
}

QAbstractButton* ResumeSessionView::deleteButton(const QString& id) const
{
    for (QWidget* child : m_rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->property("sessionId").toString() == id)
            return child->findChild<QAbstractButton*>(u"delete"_s);
    return nullptr;
}

// ---- Actions

void ResumeSessionView::restore(const ResumableSession& session)
{
    // One restore at a time: setRestoring() below fills m_restoring before the future is started,
    // so a second request ends here.
    if (m_restoring || !m_projects || session.damaged)
        return;
    setDeleteError(std::nullopt);
    setRestoring(session);
    announce(u"대화 복원 중"_s);
    // The watcher is a child of the view. If the view is destroyed first, the watcher goes with it
    // and the handler does not run.
    auto* watcher = new QFutureWatcher<ProjectChat*>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // A future that ended without a result, for instance a cancelled one, counts as a failed
        // restore; result() may be asked only when there is one.
        ProjectChat* chat = watcher->future().resultCount() > 0 ? watcher->future().result() : nullptr;
        // The overlay goes and actions are allowed again before either outcome is reported, so
        // m_onPick does not run under a restoring view.
        setRestoring(std::nullopt);
        if (chat) {
            if (m_onPick)
                m_onPick(chat);
            return;
        }
        setDeleteError(u"이어가기 실패 — 세션을 불러올 수 없습니다"_s);
        announce(u"이어가기 실패"_s);
    });
    // Set only after the connection is made, so that a future which is already finished still
    // reaches the handler.
    watcher->setFuture(m_projects->resumeSession(session));
}

void ResumeSessionView::deleteRecord(const ResumableSession& session)
{
    // While a restore runs no record may be trashed, as it could be the very one being restored.
    if (m_restoring || !m_projects)
        return;
    setDeleteError(std::nullopt);
    switch (m_projects->deleteResumableSession(session)) {
    case ProjectService::ResumeDeleteOutcome::trashed:
        // `session` must not refer to an element of m_sessions: removal shifts the elements, and
        // the title is read from it afterwards. The callers here pass copies of their own.
        m_sessions.removeIf([&](const ResumableSession& s) { return s.id == session.id; });
        // A project still read adds to what was read so far: not the record just trashed.
        for (QList<ResumableSession>& read : m_gathered)
            read.removeIf([&](const ResumableSession& s) { return s.id == session.id; });
        // Safe to reach from the trashed row's own button, as old rows are only scheduled for
        // deletion. The remaining list shows without a new load.
        rebuildRows();
        announce(u"삭제됨: "_s + displayTitle(session));
        break;
    // A refusal leaves the lists and rows untouched; only the message line and the announcement
    // change.
    case ProjectService::ResumeDeleteOutcome::inUse:
        setDeleteError(
            u"이 기록을 쓰는 세션이 아직 살아 있습니다 — 세션 탭(또는 반복 작업 창의 \"세션 열기\")에서 "
            u"닫으세요"_s);
        announce(u"삭제 거부 — 이 기록을 쓰는 세션이 아직 살아 있습니다"_s);
        break;
    case ProjectService::ResumeDeleteOutcome::failed:
        setDeleteError(u"삭제 실패 — 파일을 찾을 수 없거나 권한이 없습니다"_s);
        announce(u"삭제 실패"_s);
        break;
    }
}

void ResumeSessionView::setRestoring(const std::optional<ResumableSession>& session)
{
    m_restoring = session;
    if (session) {
        // The cast holds because the constructor stores a RestoringOverlay in m_overlay and
        // nothing here replaces it.
        static_cast<RestoringOverlay*>(m_overlay)->setRecordTitle(session->title);
        m_overlay->setGeometry(rect());
        m_overlay->show();
        // Raised above its siblings, or they could cover it and still take clicks.
        m_overlay->raise();
    } else {
        m_overlay->hide();
    }
}

// An empty optional hides the line altogether, so it takes no space in the column.
void ResumeSessionView::setDeleteError(const std::optional<QString>& error)
{
    m_deleteError = error;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void ResumeSessionView::announce(const QString& text)
{
    m_lastAnnouncement = text;
    // The text is set as the view's accessible description first, so that a screen reader told of
    // the change finds the new wording.
    setAccessibleDescription(text);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void ResumeSessionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing lists the transcripts as they are now.
    if (!event->spontaneous())
        load();
}

void ResumeSessionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout resizes the overlay, so it follows the view here even while hidden.
    m_overlay->setGeometry(rect());
}
