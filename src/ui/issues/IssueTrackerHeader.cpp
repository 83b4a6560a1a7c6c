/*
 * Builds the tracker's header row and keeps it in step with the issue store, the view mode, the
 * search and the status filter, all reached through the host. The constructor makes the lasting
 * widgets once and wires their clicks to the host; refresh() then fills in texts, visibility, the
 * folder menu and the chips. Typing in the search and clicking a chip change the host first and
 * call refresh() themselves, while the other handlers only pass the request on, so refresh() has
 * to run after whatever they change. placeChips() closes each refresh and answers each resize,
 * choosing whether the chips share the row or take a line below it.
 */
#include "IssueTrackerHeader.h"

#include "ui/issues/IssueGraphProblemsView.h"
#include "ui/kit/AlertText.h"
#include "ui/kit/MenuText.h"
#include "ui/kit/Popover.h"
#include "ui/kit/SidewaysScrollArea.h"
#include "ui/kit/UnopenedNote.h"

#include "ui/issues/FilterChip.h"
#include "ui/issues/IssueStatusStyle.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/ViewStyle.h"

#include <core/audit/AuditEvent.h>
#include <issues/IssueGraph.h>
#include <issues/IssueSearch.h>
#include <issues/IssueStore.h>

#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// The button shows an icon and no text, so a screen reader has nothing to read from it: each
// caller sets an accessible name of its own.
QToolButton* symbolButton(const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcon::icon(symbol, ViewStyle::tint(TintRole::primary)));
    button->setAutoRaise(true);
    return button;
}

// A text button as wide as its text: the style's minimum push-button width would take the room the status
// chips need at the window's default width.
QPushButton* textButton(const QString& text, QWidget* parent)
{
    // The style option is filled from the new button, so the margin is the one the current style
    // gives this very widget. The width is fixed once from the text and font of this moment: with
    // a text 30 px wide and a style margin of 4 it is 30 + 2 * 4 + 8 = 46. A later change of text
    // or font would not widen it.
    auto* button = new QPushButton(text, parent);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    const QSize content(button->fontMetrics().horizontalAdvance(text), button->fontMetrics().height());
    const int margins = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    button->setFixedWidth(content.width() + margins + 8);
    return button;
}

} // namespace

// Takes ownership of the host, which the handlers below use for as long as the header lives.
// Nothing is filled in from the store here: counts, labels and visibility wait for the first
// refresh().
IssueTrackerHeader::IssueTrackerHeader(std::unique_ptr<Host> host, QWidget* parent)
    : QWidget(parent), m_host(std::move(host))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 10, 14, 10);
    outer->setSpacing(6);
    auto* h = new QHBoxLayout;
    h->setSpacing(10);
    outer->addLayout(h);
    m_row = h;
    h->addWidget(new SymbolLabel(u"list.bullet.rectangle"_s, ViewStyle::tint(TintRole::secondary), 16, this));

    m_folder = new QToolButton(this);
    m_folder->setPopupMode(QToolButton::InstantPopup);
    m_folder->setAutoRaise(true);
    m_folder->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right-to-left layout puts the icon after the text, so the chevron stands at the right end of
    // the folder's name.
    m_folder->setLayoutDirection(Qt::RightToLeft);
    m_folder->setIcon(SymbolIcon::icon(u"chevron.down"_s, ViewStyle::tint(TintRole::secondary)));
    m_folder->setIconSize({10, 10});
    QFont headline = font();
    headline.setBold(true);
    m_folder->setFont(headline);
    // The chevron already says there is a menu; without this rule the style could draw its own
    // arrow as well.
    m_folder->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    // One menu for the button's whole life, empty for now: rebuildFolderMenu() clears and refills
    // it at each refresh.
    m_folder->setMenu(new QMenu(m_folder));
    h->addWidget(m_folder);

    m_count = new QLabel(this);
    m_count->setFont(ViewStyle::font(FontRole::caption2MonoDigits));
    QPalette tertiary = m_count->palette();
    tertiary.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::tertiary));
    m_count->setPalette(tertiary);
    h->addWidget(m_count);

    m_modes = new QWidget(this);
    auto* modes = new QHBoxLayout(m_modes);
    modes->setContentsMargins(0, 0, 0, 0);
    modes->setSpacing(0);
    m_listMode = symbolButton(u"list.bullet"_s, m_modes);
    m_graphMode = symbolButton(u"point.topleft.down.to.point.bottomright.curvepath"_s, m_modes);
    // A button group is exclusive by default, so checking one mode unchecks the other, and a click
    // on the checked one leaves it checked.
    auto* group = new QButtonGroup(m_modes);
    for (QToolButton* button : {m_listMode, m_graphMode}) {
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(
            u"목록 / 의존관계 그림(읽기 전용) — 무엇이 무엇을 막는지, 지금 착수할 수 있는 게 무엇인지 봅니다"_s);
        group->addButton(button);
        modes->addWidget(button);
    }
    m_listMode->setAccessibleName(u"목록"_s);
    m_graphMode->setAccessibleName(u"의존관계 그림"_s);
    connect(m_listMode, &QToolButton::clicked, this, [this] { m_host->setMode(IssueViewMode::list); });
    connect(m_graphMode, &QToolButton::clicked, this, [this] { m_host->setMode(IssueViewMode::graph); });
    h->addWidget(m_modes);

    m_problems = new QToolButton(this);
    m_problems->setIcon(
        SymbolIcon::icon(u"exclamationmark.triangle.fill"_s, ViewStyle::tint(TintRole::orange)));
    m_problems->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_problems->setAutoRaise(true);
    m_problems->setCursor(Qt::PointingHandCursor);
    m_problems->setStyleSheet(u"QToolButton { color: %1; }"_s.arg(ViewStyle::tint(TintRole::orange).name()));
    m_problems->setFont(ViewStyle::font(FontRole::caption));
    connect(m_problems, &QToolButton::clicked, this, &IssueTrackerHeader::showProblems);
    h->addWidget(m_problems);

    m_chipStrip = new QWidget(this);
    auto* strip = new QHBoxLayout(m_chipStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(6);
    auto* divider = new QFrame(m_chipStrip);
    divider->setFrameShape(QFrame::VLine);
    divider->setForegroundRole(QPalette::Mid);
    divider->setFixedHeight(16);
    strip->addWidget(divider);
    m_chipDivider = divider;
    // More chips than even a line of their own holds: the wheel turns the strip to the others.
    m_chipScroll = new SidewaysScrollArea(m_chipStrip);
    m_chipScroll->setMinimumWidth(90);
    auto* chipsPage = new QWidget(m_chipScroll);
    m_chips = new QHBoxLayout(chipsPage);
    m_chips->setContentsMargins(0, 1, 0, 1);
    m_chips->setSpacing(6);
    m_chipScroll->setWidget(chipsPage);
    // Measured while the page holds no chips, so its hint is just the margins, 1 above and 1
    // below: 2 + 24 = 26 px. Fixed, the height stays the same however many chips come later.
    m_chipScroll->setFixedHeight(chipsPage->sizeHint().height() + 24);
    strip->addWidget(m_chipScroll, 1);
    // Ignored makes the row count no width for the strip, so many chips cannot force the window
    // wider. placeChips() relies on this when it measures the row's other items.
    m_chipStrip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The strip's index in the row, here 5 after the symbol, folder, count, modes and problems.
    // placeChips() puts the strip back at this index, so an item added to the row before this line
    // is counted, but one inserted ahead of the strip later would shift it.
    m_chipSlot = h->count();
    h->addWidget(m_chipStrip, 1);
    // Takes the room the chips leave when they are hidden (graph mode, no statuses), so the buttons keep
    // their own width instead of stretching.
    h->addStretch(0);
    h->addSpacing(8);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(u"검색"_s);
    // The placeholder is gone once something is typed; the name stays.
    m_search->setAccessibleName(u"검색"_s);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(SymbolIcon::icon(u"magnifyingglass"_s, ViewStyle::tint(TintRole::secondary)),
                        QLineEdit::LeadingPosition);
    m_search->setFixedWidth(150);
    m_search->setFont(ViewStyle::font(FontRole::callout));
    // Set before textChanged is connected: the handler would otherwise call refresh() while the
    // labels and buttons made further down do not exist yet.
    m_search->setText(m_host->search());
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_host->setSearch(text);
        refresh();
    });
    h->addWidget(m_search);
    m_matches = new QLabel(this);
    m_matches->setFont(ViewStyle::font(FontRole::caption2MonoDigits));
    h->addWidget(m_matches);

    m_board = textButton(u"보드"_s, this);
    m_board->setToolTip(u"BOARD.md — 마일스톤별 전체 현황(읽기 전용)"_s);
    connect(m_board, &QPushButton::clicked, this, [this] {
        // The path is asked for at the click, not remembered from the last refresh, so a board
        // that is gone by then opens nothing.
        if (const auto path = m_host->store().boardPath())
            m_host->setDetail(IssueDetail::reference(*path));
    });
    h->addWidget(m_board);
    m_boardSync = textButton(u"보드 맞추기…"_s, this);
    m_boardSync->setToolTip(u"파일의 상태를 보드 표에 반영합니다 — 미리보기를 먼저 보여줍니다"_s);
    connect(m_boardSync, &QPushButton::clicked, this, [this] { m_host->openBoardSync(); });
    h->addWidget(m_boardSync);
    m_rules = textButton(u"규칙"_s, this);
    m_rules->setToolTip(u"README.md — 이 프로젝트의 이슈 관리 규칙(읽기 전용)"_s);
    connect(m_rules, &QPushButton::clicked, this, [this] {
        if (const auto path = m_host->store().readmePath())
            m_host->setDetail(IssueDetail::reference(*path));
    });
    h->addWidget(m_rules);

    m_new = symbolButton(u"plus"_s, this);
    m_new->setToolTip(u"새 이슈 (Ctrl+N) — 번호는 추론하고 확정은 직접 합니다"_s);
    m_new->setAccessibleName(u"새 이슈 만들기"_s);
    connect(m_new, &QToolButton::clicked, this, [this] { m_host->openCreateSheet(); });
    h->addWidget(m_new);
    m_reload = symbolButton(u"arrow.clockwise"_s, this);
    m_reload->setToolTip(u"새로고침 (Ctrl+R)"_s);
    m_reload->setAccessibleName(u"이슈 목록 새로고침"_s);
    connect(m_reload, &QToolButton::clicked, this, [this] { m_host->reload(); });
    h->addWidget(m_reload);
    // Empty until placeChips() moves the strip into it; which of the two layouts holds the strip
    // is the only record of where it stands.
    m_chipLine = new QHBoxLayout;
    m_chipLine->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_chipLine);

    // The shortcuts hang on the host's scope widget with window context, so they work wherever the
    // focus is in that window, not just in the header. The header as the connection's context ends
    // the handlers with it, even if the scope lives on.
    auto* newShortcut = new QShortcut(QKeySequence(u"Ctrl+N"_s), &m_host->shortcutScope());
    newShortcut->setContext(Qt::WindowShortcut);
    connect(newShortcut, &QShortcut::activated, this, [this] {
        // refresh() hides the button unless the folder is ready, so the key follows the same rule
        // as the button. Reload below has no such condition and works in any folder state.
        if (m_new->isVisible())
            m_host->openCreateSheet();
    });
    auto* reloadShortcut = new QShortcut(QKeySequence(u"Ctrl+R"_s), &m_host->shortcutScope());
    reloadShortcut->setContext(Qt::WindowShortcut);
    connect(reloadShortcut, &QShortcut::activated, this, [this] { m_host->reload(); });
}

IssueTrackerHeader::~IssueTrackerHeader() = default;

QString IssueTrackerHeader::folderLabel() const
{
    const IssueFolderState& state = m_host->store().folderState();
    if (state.kind == IssueFolderState::Kind::unset)
        return u"이슈"_s;
    // cleanPath drops a trailing slash, which would leave the file name empty. "/work/app/issues/"
    // becomes "app/issues"; "/issues" has no named parent and gives just "issues".
    const QFileInfo folder(QDir::cleanPath(state.path));
    const QString parent = QFileInfo(folder.path()).fileName();
    return parent.isEmpty() ? folder.fileName() : parent + u'/' + folder.fileName();
}

QString IssueTrackerHeader::folderHelp() const
{
    const IssueFolderState& state = m_host->store().folderState();
    return state.kind == IssueFolderState::Kind::unset ? u"이슈 폴더가 아직 지정되지 않았습니다"_s
                                                       : u"이슈 폴더: "_s + state.path;
}

QList<FilterChip*> IssueTrackerHeader::chips() const
{
    QList<FilterChip*> shown;
    // Chips replaced by rebuildChips() stay children of the page until the event loop deletes
    // them, so the children alone would list old and new together. The "retired" mark tells them
    // apart.
    for (FilterChip* chip : m_chipScroll->widget()->findChildren<FilterChip*>(Qt::FindDirectChildrenOnly)) {
        if (!chip->property("retired").toBool())
            shown.append(chip);
    }
    return shown;
}

// Reads everything anew from the host and changes nothing there, so it can be called at any time
// and repeatedly. The order matters at the end: placeChips() measures the row and the chips, so it
// comes after every text, visibility and chip has been set.
void IssueTrackerHeader::refresh()
{
    const IssueStore& store = m_host->store();
    const bool ready = store.folderState().kind == IssueFolderState::Kind::ready;
    const bool list = m_host->mode() == IssueViewMode::list;
    m_folder->setText(MenuText::literal(folderLabel()));
    m_folder->setToolTip(AlertText::plainToolTip(folderHelp()));
    m_folder->setAccessibleName(u"이슈 폴더 "_s + folderLabel() + u", 바꾸기"_s);
    rebuildFolderMenu();
    m_count->setText(QString::number(store.items().size()));
    m_modes->setVisible(ready);
    // An exclusive group ignores unchecking its checked button, so on a switch to the graph this
    // line does nothing and checking the other button below does the work. setChecked() does not
    // emit clicked, so no mode change goes back to the host.
    m_listMode->setChecked(list);
    m_graphMode->setChecked(!list);
    const qsizetype problems = store.graph().problems.size();
    m_problems->setVisible(problems > 0);
    m_problems->setText(QString::number(problems));
    m_problems->setToolTip(u"깨진 관계 "_s + QString::number(problems) +
                           u"건 — 눌러서 전부 봅니다(순환·한쪽만 적힘·없는 번호·자기 참조·중복 번호)"_s);
    m_problems->setAccessibleName(u"깨진 관계 "_s + QString::number(problems) + u"건 보기"_s);
    m_chipStrip->setVisible(list && !store.statusesSeen().isEmpty());
    rebuildChips();

    // No value and an empty set differ: without a value the count is hidden, while an empty set
    // shows 0 in orange. The list mode never asks for matches here.
    const std::optional<QSet<QString>> matches = list ? std::nullopt : graphSearchMatches();
    m_matches->setVisible(matches.has_value());
    if (matches) {
        m_matches->setText(QString::number(matches->size()));
        QPalette palette = m_matches->palette();
        palette.setColor(QPalette::WindowText,
                         ViewStyle::tint(matches->isEmpty() ? TintRole::orange : TintRole::secondary));
        m_matches->setPalette(palette);
        m_matches->setToolTip(searchCountHelp(*matches));
    }
    m_board->setVisible(store.boardPath().has_value());
    m_boardSync->setVisible(store.boardPath().has_value());
    m_rules->setVisible(store.readmePath().has_value());
    m_new->setVisible(ready);
    placeChips();
}

bool IssueTrackerHeader::chipsOnOwnLine() const
{
    // Asks the layout itself rather than a flag, so the answer cannot drift from where the strip
    // really is; indexOf gives -1 when it is in the row.
    return m_chipLine->indexOf(m_chipStrip) >= 0;
}

void IssueTrackerHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width may change which line the chips fit on. Moving them can change the header's
    // height and bring another resize, but the choice rests on the width alone, so placeChips()
    // then finds nothing to do.
    placeChips();
}

void IssueTrackerHeader::placeChips()
{
    // The row's other items at their own width: the strip itself asks for none.
    const bool inRow = !chipsOnOwnLine();
    // A strip shown in the row adds one spacing to the row's hint. Taking it off gives the same
    // figure whichever line the strip is on; otherwise the answer could flip back and forth at one
    // and the same width.
    const int others = m_row->sizeHint().width() - (inRow && !m_chipStrip->isHidden() ? m_row->spacing() : 0);
    // The width the strip would need in the row to show every chip uncut. The divider is counted
    // even while hidden on the chips' own line, since it comes back with the move.
    const int chips = m_chipDivider->sizeHint().width() + m_chipStrip->layout()->spacing() +
                      m_chipScroll->widget()->minimumSizeHint().width() + 2 * m_chipScroll->frameWidth();
    const QMargins margins = layout()->contentsMargins();
    // With others at 600, a spacing of 10, chips at 300 and side margins of 14 each, the strip
    // fits from a width of 938: 600 + 10 + 300 = 910 = 938 - 28.
    const bool fits = others + m_row->spacing() + chips <= width() - margins.left() - margins.right();
    if (fits == inRow)
        return;
    if (fits) {
        m_chipLine->removeWidget(m_chipStrip);
        m_row->insertWidget(m_chipSlot, m_chipStrip, 1);
    } else {
        m_row->removeWidget(m_chipStrip);
        m_chipLine->addWidget(m_chipStrip, 1);
    }
    // Beside the row's other items a rule sets the chips apart; on their own line they need none.
    m_chipDivider->setVisible(fits);
}

void IssueTrackerHeader::rebuildFolderMenu()
{
    QMenu* menu = m_folder->menu();
    menu->clear();
    connect(menu->addAction(u"폴더 지정…"_s), &QAction::triggered, this, [this] { m_host->chooseFolder(); });
    const IssueFolderState& state = m_host->store().folderState();
    if (state.kind == IssueFolderState::Kind::unset)
        return;
    // With no file manager, the folder button says so and offers the folder's path to copy.
    connect(menu->addAction(u"파일 관리자에서 보기"_s), &QAction::triggered, this, [this, path = state.path] {
        // The answer may come after the header is gone, so the callback holds a guarded pointer to
        // the button and its own copy of the path instead of the header itself.
        m_host->reveal(path, [folder = QPointer<QToolButton>(m_folder), path](bool shown) {
            if (!shown && folder)
                UnopenedNote::popUp(folder, UnopenedNote::fileManager(), path);
        });
    });
    menu->addSeparator();
    connect(menu->addAction(u"지정 해제"_s), &QAction::triggered, this, [this] { m_host->clearFolder(); });
}

void IssueTrackerHeader::rebuildChips()
{
    // takeAt() hands over the layout item, which is deleted here, but not the widget inside it.
    // The stretch at the end has no widget, hence the check.
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The chip may be the one whose click is being handled: it goes later, out of sight.
            widget->setProperty("retired", true);
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const IssueStore& store = m_host->store();
    const QSet<IssueStatus>& filter = m_host->statusFilter();
    // An empty filter means every status, so this chip is lit exactly when no status is chosen,
    // and clicking it empties the filter.
    auto* all = new FilterChip(u"전체"_s, int(store.items().size()), filter.isEmpty(),
                               ViewStyle::tint(TintRole::secondary), m_chipScroll->widget());
    connect(all, &FilterChip::clicked, this, [this] {
        m_host->setStatusFilter({});
        refresh();
    });
    m_chips->addWidget(all);
    // Each issue's status is read once, not once per chip.
    QHash<IssueStatus, int> counts;
    for (const IssueItem& item : store.items())
        ++counts[IssueStatus::parse(item.doc.status())];
    for (const IssueStatus& status : store.statusesSeen()) {
        // A status seen by the store but held by no counted issue gives 0 here, and its chip is
        // still shown.
        const int count = counts.value(status);
        auto* chip = new FilterChip(IssueStatusStyle::word(status), count, filter.contains(status),
                                    IssueStatusStyle::color(status), m_chipScroll->widget());
        connect(chip, &FilterChip::clicked, this, [this, status] {
            // Works on a copy and toggles: remove() is false when the status was not in the set,
            // and only then is it added. From {A}, clicking B gives {A, B}, then A gives {B}, and
            // B again gives the empty set, which shows all.
            QSet<IssueStatus> next = m_host->statusFilter();
            if (!next.remove(status))
                next.insert(status);
            m_host->setStatusFilter(next);
            refresh();
        });
        m_chips->addWidget(chip);
    }
    // Chips keep their whole label; a strip too narrow for them all is cut at its end, not every chip.
    // Shown and laid out now rather than on a later turn of the event loop, so no frame has them missing.
    for (int i = 0; i < m_chips->count(); ++i) {
        // Runs before the stretch is added, while every item in the layout still holds a widget;
        // after it, widget() would be null for the last item.
        m_chips->itemAt(i)->widget()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_chips->itemAt(i)->widget()->show();
    }
    m_chips->addStretch(1);
    // Made anew at every change, the chips are still reached where they stand: after the mode switch and
    // the problems button, before the search.
    TabOrder::placeAfter(m_problems, m_chipStrip);
    m_chips->activate();
    QWidget* page = m_chipScroll->widget();
    // Only ever grows the page here: at 200 px wide with chips needing 320 it becomes 320, and
    // with chips needing 150 it stays at 200.
    page->resize(page->size().expandedTo(page->minimumSizeHint()));
}

// Escape in a search that holds text clears it, before any Escape of the window (a sheet's, a pane's) acts.
bool IssueTrackerHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // One Escape arrives twice. Accepting the ShortcutOverride tells Qt to deliver the key as
        // a press instead of firing a shortcut; the press then clears the text and is consumed.
        // clear() emits textChanged, so the host's search and the header follow. With the field
        // already empty, neither event is touched and Escape goes on to the window.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            !m_search->text().isEmpty()) {
            if (event->type() == QEvent::KeyPress)
                m_search->clear();
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void IssueTrackerHeader::showProblems()
{
    // A popover below the button, built from the graph of the moment; opening an issue closes it and gives
    // the window back its focus. The keyboard starts on the first problem.
    const QList<IssueGraph::Problem>& problems = m_host->store().graph().problems;
    auto* popup = new Popover(m_problems);
    const QString title = u"깨진 관계 "_s + QString::number(problems.size()) + u"건"_s;
    popup->setWindowTitle(title);
    popup->setAccessibleName(title);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new IssueGraphProblemsView(
        problems,
        [this, popup](const QString& id) {
            // The popover closes and the focus returns before the issue is looked up, so an id the
            // store no longer knows still closes it and simply opens nothing.
            popup->close();
            window()->activateWindow();
            m_problems->setFocus(Qt::OtherFocusReason);
            if (const auto item = m_host->store().itemWithID(id))
                m_host->setDetail(IssueDetail::issue(item->path));
        },
        false, popup);
    layout->addWidget(view);
    popup->showBelow(m_problems);
    popup->activateWindow();
    // Done after the popover is shown and activated, since the focus takes effect in an active
    // window. Rows that take no focus are passed over.
    for (QWidget* row : view->rows())
        if (row->focusPolicy() != Qt::NoFocus) {
            row->setFocus(Qt::PopupFocusReason);
            break;
        }
    m_problemsPopover = popup;
}

std::optional<QSet<QString>> IssueTrackerHeader::graphSearchMatches() const
{
    QList<IssueSearch::LoadedIssue> docs;
    // Collects every issue with its bare file name: "a/b/12.md" gives "12.md", and a path without
    // a slash is kept whole, as lastIndexOf returns -1 and mid then starts at 0. The body's
    // refreshGraph() hands this same result to the graph pane, so the count beside the search and
    // the matches marked there follow one rule. The mode is not checked here; both callers do
    // that.
    for (const IssueItem& item : m_host->store().items())
        docs.append({item.doc, item.path.mid(item.path.lastIndexOf(u'/') + 1)});
    return IssueSearch::matchedKeys(docs, m_host->store().board().rows, m_host->search());
}

QString IssueTrackerHeader::searchCountHelp(const QSet<QString>& matches) const
{
    if (matches.isEmpty())
        return u"이 검색어에 걸린 이슈가 없습니다 — 그림은 그대로 두고 전부 흐려집니다"_s;
    const IssueGraph::Graph& graph = m_host->store().graph();
    // Splits the matches by where they can be found: nodes are drawn in the graph, isolated ones
    // are not. With 5 matches, 3 among the nodes and 2 isolated, the tip gives 5 and then a line
    // for each part; a part of 0 gets no line.
    const auto related =
        std::ranges::count_if(graph.nodes, [&](const auto& node) { return matches.contains(node.key); });
    const auto isolated = std::ranges::count_if(graph.isolatedNodes,
                                                [&](const auto& node) { return matches.contains(node.key); });
    QString help = u"이 검색어에 걸린 이슈 "_s + QString::number(matches.size()) +
                   u"건 — 안 걸린 것은 흐려질 뿐 사라지지 않습니다"_s;
    if (related > 0)
        help += u"\n· 관계가 있는 "_s + QString::number(related) + u"건은 그림에서 진하게"_s;
    if (isolated > 0)
        help += u"\n· 관계 없는 "_s + QString::number(isolated) +
                u"건은 그림에 안 그려집니다 — \"의존성 없는 이슈만 보기\"에 있습니다"_s;
    return help;
}
