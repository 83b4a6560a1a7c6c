/*
 * Shows the recurring runs held by the schedule supervisor as a list with status banners, and
 * starts the actions a user can take on them. Data flows one way: supervisor and project signals
 * lead to rebuild(), which gathers the current state into row values, hands them to the model and
 * refreshes the banners, the summary and the empty page. User actions go the other way, from the
 * row widgets and the row menu into supervisor calls, and come back as a later signal instead of
 * being written into the model here. Creating and changing entries goes through one editor sheet
 * at a time. A timer follows the clock, because what a row shows also depends on the current time.
 */
#include "ui/schedules/ScheduleListBody.h"

#include "ui/schedules/ScheduleEditorSheet.h"
#include "ui/schedules/ScheduleListModel.h"
#include "ui/schedules/ScheduleRowControls.h"
#include "ui/schedules/ScheduleRowDelegate.h"
#include "ui/schedules/ScheduleShownControls.h"
#include "ui/schedules/ScheduleStatusLine.h"

#include <agent/options/AgentPermissionMode.h>
#include <agent/session/ProjectChat.h>
#include <core/process/Clock.h>
#include <core/text/AlertMarkup.h>
#include <runtime/ProjectService.h>
#include <runtime/schedules/ScheduleRule.h>
#include <runtime/schedules/ScheduleSupervisor.h>
#include <runtime/schedules/ScheduleText.h>
#include <ui/kit/Dialogs.h>
#include <ui/kit/ItemRows.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

QLabel* banner(const QString& symbol, TintRole tint)
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setFont(ViewStyle::font(FontRole::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(tint));
    label->setPalette(palette);
    label->setProperty("symbol", symbol);
    return label;
}

// Puts an icon in front of a label and returns the new row that holds both. Adding the label to
// the layout makes the row its parent, so hiding the row hides icon and text together.
QWidget* withSymbol(const QString& symbol, TintRole tint, QLabel* label)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel;
    // The icon is as tall as one line of the label's font and aligned to the top, so it stays
    // beside the first line when the text wraps.
    const int size = QFontMetrics(label->font()).height();
    icon->setPixmap(SymbolIcon::pixmap(symbol, ViewStyle::tint(tint), size, icon->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

// Builds the widgets first, then connects the signals, then calls rebuild() once for the initial
// content. That order matters: rebuild() uses the model, both banners with their "row" properties,
// the stack pages and the empty page's widgets, so all of them must exist by then.
ScheduleListBody::ScheduleListBody(ScheduleSupervisor& schedules, ProjectService& projects,
                                   Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_schedules(schedules), m_projects(projects), m_preferences(preferences)
{
    // Handed to each editor sheet as the folder whose CLI settings hold the global allow rules; it
    // is read when a sheet opens.
    home = QDir::homePath();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    header->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* title = new QLabel(u"반복 작업"_s);
    QFont headline = ViewStyle::font(FontRole::body);
    headline.setBold(true);
    title->setFont(headline);
    top->addWidget(title);
    m_summary = new QLabel;
    m_summary->setFont(ViewStyle::font(FontRole::caption));
    QPalette secondary = m_summary->palette();
    secondary.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::secondary));
    m_summary->setPalette(secondary);
    top->addWidget(m_summary);
    top->addStretch(1);
    m_create = new QPushButton(SymbolIcon::icon(u"plus"_s, palette().color(QPalette::ButtonText)),
                               u"스케줄 만들기"_s);
    m_create->setDefault(false);
    connect(m_create, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    top->addWidget(m_create);
    header->addLayout(top);

    m_tickBanner = banner(u"exclamationmark.triangle.fill"_s, TintRole::orange);
    m_tickBanner->setText(u"스케줄러가 멈춰 있습니다 — 지금은 어떤 반복 작업도 실행되지 않습니다."_s);
    auto* tickRow = withSymbol(u"exclamationmark.triangle.fill"_s, TintRole::orange, m_tickBanner);
    header->addWidget(tickRow);
    m_loadBanner = banner(u"xmark.octagon.fill"_s, TintRole::red);
    // The error text comes from the stored file.
    m_loadBanner->setTextFormat(Qt::PlainText);
    // Room for three lines plus two pixels, so a long error cannot push the list out of the
    // window: with a line spacing of 15 the banner stops at 47 pixels.
    m_loadBanner->setMaximumHeight(3 * QFontMetrics(m_loadBanner->font()).lineSpacing() + 2);
    auto* loadRow = withSymbol(u"xmark.octagon.fill"_s, TintRole::red, m_loadBanner);
    header->addWidget(loadRow);
    layout->addLayout(header);
    // Each banner label remembers the row built around it, so rebuild() can show or hide the whole
    // row; hiding the label alone would leave its icon behind. The pointer is stored as QObject*
    // and cast back there, so both sides must keep using that type and the name "row".
    m_tickBanner->setProperty("row", QVariant::fromValue(static_cast<QObject*>(tickRow)));
    m_loadBanner->setProperty("row", QVariant::fromValue(static_cast<QObject*>(loadRow)));

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // The page order is fixed by the order of the addWidget calls: the list is page 0 and the
    // empty page is page 1, the indexes rebuild() switches between.
    m_stack = new QStackedWidget;
    m_model = new ScheduleListModel(this);
    m_delegate = new ScheduleRowDelegate(this);
    m_list = new QListView;
    m_list->setAccessibleName(u"반복 작업 목록"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A row is as tall as its status text at the list's width: rows are laid out again when it changes.
    m_list->setWordWrap(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Each row's switch and buttons are widgets over the painted row, read as the row's own; Return (or a
    // screen reader's press) on a row opens its editor.
    ItemRows::install(m_list, {.open = [this](const QModelIndex& index) {
                          if (const ScheduleRowState* state = m_model->rowAt(index.row()))
                              openEditor(state->entry);
                      }});
    // The menu key (or a right click) opens the row menu of the row under the pointer, else the current one.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QModelIndex index = m_list->indexAt(pos);
        if (!index.isValid())
            index = m_list->currentIndex();
        if (!index.isValid())
            return;
        // The menu opens below the row's own menu button, not at the pointer, so it appears in the
        // same place for a key press, a right click and a row reached through the current index.
        // The part's rectangle is in viewport coordinates, hence the mapping through the viewport.
        const QRect menu = m_delegate->partRect(m_list->visualRect(index), ScheduleRowDelegate::Part::menu);
        showRowMenu(index.row(), m_list->viewport()->mapToGlobal(menu.bottomLeft()));
    });
    m_shownControls = new ScheduleShownControls(*m_list, *m_model, *m_delegate);
    m_stack->addWidget(m_list);

    auto* empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(12, 12, 12, 12);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel;
    emptyIcon->setPixmap(SymbolIcon::pixmap(u"repeat"_s, ViewStyle::tint(TintRole::secondary), 40,
                                            emptyIcon->devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyIcon);
    auto* emptyTitle = new QLabel(u"반복 작업이 없습니다"_s);
    QFont emptyFont = ViewStyle::font(FontRole::body);
    emptyFont.setBold(true);
    emptyFont.setPointSizeF(emptyFont.pointSizeF() * 1.3);
    emptyTitle->setFont(emptyFont);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyTitle);
    m_emptyText = new QLabel;
    m_emptyText->setFont(ViewStyle::font(FontRole::caption));
    m_emptyText->setPalette(secondary);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyLayout->addWidget(m_emptyText);
    m_emptyCreate = new QPushButton(u"스케줄 만들기"_s);
    connect(m_emptyCreate, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    emptyLayout->addWidget(m_emptyCreate, 0, Qt::AlignCenter);
    emptyLayout->addStretch(1);
    m_stack->addWidget(empty);
    layout->addWidget(m_stack, 1);

    // Returns a copy, not a pointer into the model: a supervisor call made with it can publish a
    // changed list, and rebuild() then replaces the model's rows while the handler is still
    // running. A row number that no longer exists gives nullopt, and the handlers then do nothing.
    auto entryAt = [this](int row) -> std::optional<ScheduleEntry> {
        const ScheduleRowState* state = m_model->rowAt(row);
        return state ? std::optional(state->entry) : std::nullopt;
    };
    connect(m_delegate, &ScheduleRowDelegate::toggled, this, [this, entryAt](int row, bool enabled) {
        // A switch that could not be saved goes back to what the list holds, when the list is published.
        if (const auto entry = entryAt(row))
            m_schedules.setScheduleEnabled(entry->id, enabled);
    });
    connect(m_delegate, &ScheduleRowDelegate::runNowClicked, this, [this, entryAt](int row) {
        if (const auto entry = entryAt(row))
            m_schedules.runScheduleNow(entry->id);
    });
    connect(m_delegate, &ScheduleRowDelegate::editClicked, this, [this, entryAt](int row) {
        if (const auto entry = entryAt(row))
            openEditor(*entry);
    });
    connect(m_delegate, &ScheduleRowDelegate::menuRequested, this, &ScheduleListBody::showRowMenu);

    // The braced list must deduce a single member pointer type, so only signals with the same
    // signature fit here; one with other parameters needs its own connect. Each of them leads to a
    // full rebuild, since they all feed the same row values or banners.
    for (auto signal :
         {&ScheduleSupervisor::schedulesChanged, &ScheduleSupervisor::runningSchedulesChanged,
          &ScheduleSupervisor::unstoredRunRecordsChanged, &ScheduleSupervisor::scheduleLoadErrorChanged,
          &ScheduleSupervisor::scheduleSessionByEntryChanged,
          &ScheduleSupervisor::scheduleSessionsOpenableChanged, &ScheduleSupervisor::folderWaitsChanged})
        connect(&m_schedules, signal, this, &ScheduleListBody::rebuild);
    connect(&m_projects, &ProjectService::catalogEntriesChanged, this, &ScheduleListBody::rebuild);
    rebuild();

    // Looked at every second: a clock set back or forward shows at once, not at the next change of a file.
    m_shownMinute = m_delegate->now().toSecsSinceEpoch() / 60;
    auto* clock = new QTimer(this);
    clock->setInterval(1000);
    connect(clock, &QTimer::timeout, this, &ScheduleListBody::followClock);
    clock->start();
}

// Runs every second but acts only when the minute number differs: second 119 gives minute 1 and
// second 120 gives minute 2, so sixty ticks normally cause one update. The test is for inequality,
// not for a larger value, so a clock set back counts too.
void ScheduleListBody::followClock()
{
    const qint64 minute = m_delegate->now().toSecsSinceEpoch() / 60;
    if (minute == m_shownMinute)
        return;
    m_shownMinute = minute;
    m_model->timeChanged();
    // Whether a run looks interrupted depends on the clock too, and with it the status line's height.
    layOutRows();
}

// Computes the row rectangles again and then moves the row widgets onto them. The order matters:
// placing the widgets first would put them where the rows were before the new layout.
void ScheduleListBody::layOutRows()
{
    // A hidden window lays out nothing; it catches up as it is shown.
    if (!isVisible()) {
        m_layoutPending = true;
        return;
    }
    m_layoutPending = false;
    m_list->doItemsLayout();
    m_shownControls->place();
}

// Qt marks a widget visible before it delivers the show event, so layOutRows() passes its
// visibility test here and clears the pending flag.
void ScheduleListBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_layoutPending)
        layOutRows();
}

ScheduleRowControls* ScheduleListBody::rowControls(int row) const
{
    return m_shownControls->at(row);
}

QMenu* ScheduleListBody::rowMenu() const
{
    return m_rowMenu;
}

// The starting point for a new entry: a fresh id, the first project in the catalog and a daily run
// at 9:00. With an empty catalog the alias stays empty. Nothing is stored until the sheet's save
// succeeds.
ScheduleEntry ScheduleListBody::newEntry() const
{
    ScheduleEntry entry;
    entry.id = QUuid::createUuid();
    const auto& catalog = m_projects.catalogEntries();
    entry.alias = catalog.isEmpty() ? QString() : catalog.first().alias;
    entry.rule.kind = u"daily"_s;
    entry.rule.hour = 9;
    entry.rule.minute = 0;
    entry.createdAt = Clock::now();
    return entry;
}

// remove() takes out each occurrence of the heading and leaves the line as it is when there is
// none, so the literal has to match the wording that scheduleStatusLine uses.
QString ScheduleListBody::summaryLine() const
{
    // The tray menu's line without its heading: the window's title says it already, and the window
    // counts entries as if the scheduler ran.
    return scheduleStatusLine(m_schedules.schedules(), true, m_projects.catalogAliases())
        .remove(u"반복 작업: "_s);
}

// True only for an after-run rule that names a source whose id is not in the list. A spec that
// gives no rule, another kind of rule, or an after-run rule without a source counts as not
// missing. For example, when B runs after A, the ids {A, B} give false; once A is deleted, {B}
// gives true.
bool ScheduleListBody::eventSourceMissing(const ScheduleEntry& entry, const QSet<QUuid>& ids)
{
    const auto rule = ScheduleRule::fromSpec(entry.rule);
    const auto* after = rule ? rule->as<ScheduleRule::AfterRun>() : nullptr;
    return after && after->source && !ids.contains(*after->source);
}

// Takes everything from the supervisor and the catalog anew instead of applying single changes, so
// it can be called for any signal and in any order. Rows keep the order of the supervisor's list.
void ScheduleListBody::rebuild()
{
    const QList<ScheduleEntry>& schedules = m_schedules.schedules();
    const QSet<QString> aliases = m_projects.catalogAliases();
    const QSet<QUuid> running = m_schedules.runningSchedules();
    const QSet<QUuid> unstored = m_schedules.unstoredRunRecords();
    const QHash<QUuid, ScheduleFolderWait> waits = m_schedules.folderWaits();
    // All ids are collected before the first row is built, because an entry may name a source that
    // comes after it in the list.
    QSet<QUuid> ids;
    ids.reserve(schedules.size());
    for (const ScheduleEntry& e : schedules)
        ids.insert(e.id);
    QList<ScheduleRowState> rows;
    rows.reserve(schedules.size());
    for (const ScheduleEntry& e : schedules)
        rows.append({e, running.contains(e.id), m_schedules.scheduleSessionOpenable(e),
                     !aliases.contains(e.alias), eventSourceMissing(e, ids), unstored.contains(e.id),
                     waits.contains(e.id) ? std::optional(waits.value(e.id)) : std::nullopt});
    // A changed status (a failure's reason) can change a row's height; rows as they were are not laid out
    // again.
    if (m_model->setRows(rows))
        layOutRows();

    // Without a project there is nothing to attach an entry to, so the header button is disabled,
    // the empty page's button is hidden and the empty page explains where to add one.
    const bool noProjects = m_projects.catalogEntries().isEmpty();
    m_summary->setText(summaryLine());
    m_create->setEnabled(!noProjects);
    qobject_cast<QWidget*>(m_tickBanner->property("row").value<QObject*>())
        ->setVisible(!m_schedules.scheduleTickRunning());
    const auto loadError = m_schedules.scheduleLoadError();
    m_loadBanner->setText(u"schedules.json을 읽지 못했습니다 — "_s + loadError.value_or(QString()));
    qobject_cast<QWidget*>(m_loadBanner->property("row").value<QObject*>())
        ->setVisible(loadError.has_value());

    m_stack->setCurrentIndex(schedules.isEmpty() ? 1 : 0);
    m_emptyText->setText(
        noProjects
            ? u"먼저 메인 윈도우 사이드바에서 프로젝트(폴더)를 추가하세요 — 반복 작업은 프로젝트에 "
              u"붙습니다.\n"
              u"이 창에서는 프로젝트를 만들 수 없습니다."_s
            : u"정해진 시각에 Vorn이 사람 없이 세션을 띄우고 저장된 프롬프트를 보냅니다.\n결과는 메신저 "
              u"DM으로 오고, 그 스레드로 답장하면 세션에 들어갑니다."_s);
    m_emptyCreate->setVisible(!noProjects);
}

// Opens the sheet for an existing entry, or for a new one when given nullopt. While a sheet is
// open further requests are ignored, so input already typed there is not lost.
void ScheduleListBody::openEditor(const std::optional<ScheduleEntry>& entry)
{
    if (m_editor)
        return;
    m_editing = entry;
    QStringList aliases;
    for (const auto& project : m_projects.catalogEntries())
        aliases.append(project.alias);
    // The entry being edited is left out, so the sheet gets only the others; for a new entry the
    // list is complete.
    QList<ScheduleEntry> siblings;
    for (const ScheduleEntry& e : m_schedules.schedules())
        if (!entry || e.id != entry->id)
            siblings.append(e);
    // value_or evaluates newEntry() even when an entry was given; the unused one is simply
    // dropped.
    m_editor =
        new ScheduleEditorSheet(entry.value_or(newEntry()), aliases, siblings, m_preferences, home, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->onCancel = [this] { closeEditor(); };
    // The sheet stays until the entry is on disk: one that could not be saved keeps what was typed.
    m_editor->onSave = [this](const ScheduleEntry& saved) {
        // The result arrives through a callback, by which time the window or the sheet may be
        // gone, or this sheet cancelled and another opened. The guarded pointers and the
        // comparison with m_editor make a late result close only the sheet it belongs to. The
        // sheet is forgotten before done() closes it, so a new one can be opened from then on.
        m_schedules.upsertSchedule(saved, [body = QPointer(this), editor = QPointer(m_editor)](bool stored) {
            if (!stored || !body || !editor || body->m_editor != editor)
                return;
            body->closeEditor();
            editor->done(QDialog::Accepted);
        });
        // Tells the sheet that nothing is saved yet, so it stays open; closing it is left to the
        // callback above.
        return false;
    };
    m_editor->open();
}

// Only forgets the sheet and the entry it was opened for; it does not close the widget. The save
// path does that itself with done().
void ScheduleListBody::closeEditor()
{
    m_editor = nullptr;
    m_editing.reset();
}

// Asks before deleting and keeps the entry in m_pendingDelete until the answer comes. Button 0
// deletes; button 1 cancels and is both the default and the escape button, so neither Return nor
// Escape deletes by accident.
void ScheduleListBody::askDelete(const ScheduleEntry& entry)
{
    m_pendingDelete = entry;
    MessageQuestion question;
    question.text = u"이 반복 작업을 지울까요?"_s;
    // The name is the user's own text: put in literally, so nothing in it becomes emphasis, a tag or a
    // link; the paragraph makes the box read the result as markup.
    question.informativeText =
        u"<p>"_s +
        AlertMarkup::toHtml(u"‘"_s + AlertMarkup::literal(entry.name) +
                            u"’의 프롬프트와 설정이 사라집니다. 되돌릴 수 없습니다."_s) +
        u"</p>"_s;
    question.buttons = {{u"지우기"_s, QMessageBox::DestructiveRole}, {u"취소"_s, QMessageBox::RejectRole}};
    question.defaultButton = 1;
    question.escapeButton = 1;
    // The position is remembered, not the id, since the row may be gone after the answer. If the
    // entry is no longer in the model, the loop ends at the row count.
    int at = 0;
    while (at < m_model->rowCount() && m_model->rowAt(at)->entry.id != entry.id)
        ++at;
    Dialogs::current().sheet(this, question, [this, at](int button) {
        if (button == 0 && m_pendingDelete)
            m_schedules.removeSchedule(m_pendingDelete->id);
        m_pendingDelete.reset();
        // Back to the row the question was about (or to the one now in its place), once the window has
        // its focus again; an emptied list leaves it where the window puts it.
        QTimer::singleShot(0, this, [this, at] {
            const int rows = m_model->rowCount();
            if (rows == 0 || !m_list->isVisible())
                return;
            // Deleting the last of three rows shows the clamp: at is 2, two rows remain, and
            // min(2, 1) selects the new last row.
            m_list->setCurrentIndex(m_model->index(std::min(at, rows - 1)));
            m_list->setFocus(Qt::OtherFocusReason);
        });
    });
}

void ScheduleListBody::showRowMenu(int row, const QPoint& globalPos)
{
    const ScheduleRowState* state = m_model->rowAt(row);
    if (!state)
        return;
    // The actions run later, after the menu has been open for a while, and a rebuild in between
    // can replace the model's rows. They therefore work on this copy and not on the pointer.
    const ScheduleRowState copy = *state;
    // A menu that is still open is closed before the new one takes its place, so m_rowMenu refers
    // to the latest menu.
    if (m_rowMenu)
        m_rowMenu->close();
    auto* menu = new QMenu(this);
    m_rowMenu = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (copy.hasSession)
        menu->addAction(u"세션으로 열기"_s, this,
                        [this, copy] { m_schedules.openScheduleSession(copy.entry); });
    menu->addAction(u"삭제"_s, this, [this, copy] { askDelete(copy.entry); });
    menu->popup(globalPos);
}
