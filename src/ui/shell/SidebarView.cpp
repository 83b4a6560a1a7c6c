#include "SidebarView.h"

#include "ui/kit/AccessibleControls.h"
#include "ui/kit/AlertText.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/MiddleCutLabel.h"
#include "ui/kit/Popover.h"
#include "ui/kit/ProjectColorPicker.h"
#include "ui/kit/ProjectColorTile.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/UnopenedNote.h"
#include "ui/kit/ViewStyle.h"

#include <core/text/OneLine.h>
#include <platform/FileReveal.h>
#include <runtime/ProjectService.h>
#include <runtime/WindowTracker.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The project tile as a button.
class TileButton : public QAbstractButton {
public:
    TileButton(ProjectColorTile* tile, QWidget* parent) : QAbstractButton(parent)
    {
        tile->setParent(this);
        setFixedSize(tile->size());
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"색 변경"_s);
        setAccessibleName(u"색 변경"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    // Return and Enter press the tile as Space does; left to the row, they would open the project.
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// The list's margins, the gap between rows, and how many rows are made beyond each edge of the visible part
// so that scrolling and Tab find the next row already there.
constexpr QMargins rowsMargins(8, 4, 8, 10);
constexpr int rowSpacing = 2;
constexpr int overscanRows = 48;

QLabel* secondaryLabel(const QString& text, ViewStyle::FontRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ViewStyle::font(role));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
    label->setPalette(p);
    return label;
}

} // namespace

// --- Project row
// -----------------------------------------------------------------------------------------------

ProjectRow::ProjectRow(ProjectService& projects, WindowTracker& windows, const ProjectCatalogEntry& entry,
                       QWidget* parent)
    : QWidget(parent), m_projects(projects), m_windows(windows), m_entry(entry)
{
    // A screen reader's press opens the project as a click does.
    AccessibleControls::pressable(
        this, QAccessible::ListItem,
        [this] {
            if (onOpen)
                onOpen();
        },
        [this] { return m_selected; });
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(42);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A stop on the keyboard's road: Return or Space opens the project as a click does.
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    m_tile = new ProjectColorTile(entry.alias, 24, std::nullopt);
    m_tileButton = new TileButton(m_tile, this);
    connect(m_tileButton, &QAbstractButton::clicked, this, &ProjectRow::showColorPicker);
    // A ring inside the tile's edge would vanish into the project's colour.
    FocusRing::drawAround(*m_tileButton);
    row->addWidget(m_tileButton);

    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    // A long name is cut at a letter's end and marked, not clipped through a letter.
    m_alias = new ElidedLabel({}, Qt::ElideRight, this);
    m_alias->setFont(ViewStyle::font(ViewStyle::FontRole::body));
    names->addWidget(m_alias);
    // A long folder name keeps its start and its end.
    m_folder = new MiddleCutLabel({}, this);
    m_folder->setFont(ViewStyle::font(ViewStyle::FontRole::captionMono));
    QPalette folderInk = m_folder->palette();
    folderInk.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
    m_folder->setPalette(folderInk);
    names->addWidget(m_folder);
    row->addLayout(names, 1);
    // Drawn the first time a folder is found wanting: most rows never show it.
    m_folderMark = new QLabel(this);
    m_folderMark->hide();
    row->addWidget(m_folderMark);

    m_issues = new QToolButton(this);
    m_issues->setAutoRaise(true);
    m_issues->setFixedSize(22, 22);
    m_issues->setCursor(Qt::PointingHandCursor);
    connect(m_issues, &QToolButton::clicked, this, [this] {
        if (onToggleIssues)
            onToggleIssues();
    });
    // Shown while it holds the focus, as under the pointer: the ring then frames the symbol.
    m_issues->installEventFilter(this);
    row->addWidget(m_issues);

    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeContextMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Once the menu is gone and its choice made, the row is lit only if the pointer is still on it.
        connect(menu, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, &ProjectRow::followPointer); });
        menu->popup(mapToGlobal(at));
    });
    connect(&windows, &WindowTracker::openIssueAliasesChanged, this, &ProjectRow::refresh);
    refresh();
}

bool ProjectRow::issuesOpen() const
{
    return m_windows.openIssueAliases().contains(m_entry.alias);
}

QString ProjectRow::folderName() const
{
    // A path ending in "/" still names its folder.
    return QFileInfo(QDir::cleanPath(m_entry.path)).fileName();
}

QString ProjectRow::shownFolderName() const
{
    return m_folder->text();
}

QString ProjectRow::shownAlias() const
{
    return m_alias->text();
}

void ProjectRow::setEntry(const ProjectCatalogEntry& entry, bool selected, const QColor& color)
{
    if (entry == m_entry && selected == m_selected && color == m_color)
        return;
    m_entry = entry;
    m_selected = selected;
    m_color = color;
    m_tile->setAlias(entry.alias);
    m_tile->setColor(color);
    refresh();
}

void ProjectRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ProjectRow::refresh()
{
    const bool open = issuesOpen();
    // A name holding a line break is drawn on its one line.
    m_alias->setFullText(OneLine::of(m_entry.alias));
    m_folder->setFullText(OneLine::of(folderName()));
    m_folder->setToolTip(AlertText::plainToolTip(m_entry.path));
    const qreal visible = open || m_hover || m_issues->hasFocus() ? 1.0 : 0.0;
    const QColor tint = open ? ViewStyle::tint(ViewStyle::TintRole::accent, visible)
                             : ViewStyle::tint(ViewStyle::TintRole::secondary, visible);
    m_issues->setIcon(SymbolIcon::icon(u"list.bullet.rectangle"_s, tint));
    m_issues->setToolTip(open ? u"이슈 닫기"_s : u"이슈 열기"_s);
    m_issues->setAccessibleName(m_entry.alias + u" 이슈 "_s + (open ? u"닫기"_s : u"열기"_s));
    setAccessibleName(m_entry.alias + u", "_s + folderName() +
                      (m_folderProblem ? u", "_s + m_folderProblem->title() : QString()));
    update();
}

void ProjectRow::setFolderProblem(const std::optional<ProjectFolder::Problem>& problem)
{
    if (problem == m_folderProblem)
        return;
    m_folderProblem = problem;
    if (problem && m_folderMark->pixmap().isNull())
        m_folderMark->setPixmap(SymbolIcon::pixmap(u"exclamationmark.triangle.fill"_s,
                                                   ViewStyle::tint(ViewStyle::TintRole::orange), 14,
                                                   devicePixelRatioF()));
    m_folderMark->setVisible(problem.has_value());
    m_folderMark->setToolTip(problem ? AlertText::plainToolTip(problem->summary()) : QString());
    m_folderMark->setAccessibleName(problem ? problem->title() : QString());
    refresh();
}

void ProjectRow::paintEvent(QPaintEvent*)
{
    QColor fill;
    if (m_selected)
        fill = ViewStyle::tint(ViewStyle::TintRole::primary, 0.1);
    else if (m_hover)
        fill = ViewStyle::tint(ViewStyle::TintRole::secondary, 0.08 / 0.6);
    else
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, fill);
}

void ProjectRow::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    refresh();
    QWidget::enterEvent(event);
}

void ProjectRow::leaveEvent(QEvent* event)
{
    m_hover = false;
    refresh();
    QWidget::leaveEvent(event);
}

bool ProjectRow::event(QEvent* event)
{
    // A window opened over the row, or closed off it, takes the pointer with it.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        followPointer();
    return QWidget::event(event);
}

void ProjectRow::followPointer()
{
    // Qt says the pointer left only when it leaves across the row's own window: a menu or a window opened
    // over the row, and the pointer taken on from there, leave the row lit beside the selected one. Where the
    // pointer stands now decides.
    if (!m_hover)
        return;
    const QWidget* at = QApplication::widgetAt(QCursor::pos());
    if (at == this || isAncestorOf(at))
        return;
    m_hover = false;
    refresh();
}

void ProjectRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
        onOpen();
}

void ProjectRow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A key its issues button left unheard is that button's, pressed by the window as Space does: only
        // the row's own key opens the project.
        if (QApplication::focusWidget() != this) {
            QWidget::keyPressEvent(event);
            return;
        }
        if (onOpen)
            onOpen();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool ProjectRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_issues && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refresh();
    return QWidget::eventFilter(watched, event);
}

void ProjectRow::showColorPicker()
{
    if (m_popover)
        return;
    // Worked by keys from the start: it takes the focus, and Escape or a choice gives it back to the tile.
    auto* popover = new Popover(m_tileButton);
    popover->setWindowTitle(u"프로젝트 색"_s);
    popover->setAccessibleName(u"프로젝트 색"_s);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString alias = m_entry.alias;
    ProjectService* projects = &m_projects;
    auto* picker = new ProjectColorPicker(
        m_color,
        [projects, alias, popover](std::optional<QString> hex) {
            projects->setProjectColor(alias, hex);
            popover->close();
        },
        [projects, alias](QString hex) { projects->setProjectColor(alias, hex); }, popover);
    layout->addWidget(picker);
    m_popover = popover;
    connect(popover, &QObject::destroyed, this, [this] { m_popover = nullptr; });
    popover->showBelow(m_tileButton, 2);
    popover->activateWindow();
    // Opened by keys, the swatch that takes the focus shows it.
    if (FocusRing::keyboardInUse(m_tileButton))
        popover->setAttribute(Qt::WA_KeyboardFocusChange);
    picker->swatches().constFirst()->setFocus(Qt::PopupFocusReason);
}

QMenu* ProjectRow::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    menu->addAction(u"New session"_s, menu, call(onNewSession));
    menu->addAction(u"Resume session…"_s, menu, call(onResume));
    menu->addAction(issuesOpen() ? u"이슈 닫기"_s : u"이슈 열기"_s, menu, call(onToggleIssues));
    menu->addAction(u"Reveal in 파일 관리자"_s, menu, call(onReveal));
    menu->addSeparator();
    menu->addAction(u"Remove project"_s, menu, call(onRemove));
    return menu;
}

// --- Sidebar
// ---------------------------------------------------------------------------------------------------

SidebarView::SidebarView(ProjectService& projects, WindowTracker& windows, Callbacks callbacks,
                         QWidget* parent)
    : QWidget(parent), m_projects(projects), m_windows(windows), m_callbacks(std::move(callbacks))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader(this));

    m_empty = new QWidget(this);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(12, 12, 12, 12);
    empty->addStretch(1);
    auto* emptySymbol = new QLabel(m_empty);
    emptySymbol->setPixmap(SymbolIcon::pixmap(
        u"folder.badge.plus"_s, ViewStyle::tint(ViewStyle::TintRole::secondary), 32, devicePixelRatioF()));
    emptySymbol->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptySymbol);
    auto* emptyTitle = new QLabel(u"No projects yet"_s, m_empty);
    QFont titleFont = ViewStyle::font(ViewStyle::FontRole::body);
    titleFont.setBold(true);
    emptyTitle->setFont(titleFont);
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    auto* emptyText =
        secondaryLabel(u"Add a project to get started."_s, ViewStyle::FontRole::caption, m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    empty->addWidget(emptyText);
    auto* add = new QPushButton(SymbolIcon::icon(u"plus"_s, ViewStyle::tint(ViewStyle::TintRole::primary)),
                                u"Add project"_s, m_empty);
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onAddProject)
            m_callbacks.onAddProject();
    });
    m_emptyAdd = add;
    empty->addWidget(add, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    column->addWidget(m_empty, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the rows' buttons, each brought into view; the list itself has nothing to do by keys.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // No layout: the box is as tall as every row together and holds only the rows near the visible part.
    m_rowsBox = new QWidget(m_scroll);
    m_scroll->setWidget(m_rowsBox);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowsBox->setAutoFillBackground(false);
    m_rowsBox->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &SidebarView::showVisibleRows);
    column->addWidget(m_scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"color: palette(mid);"_s);
    column->addWidget(divider);
    m_status = m_callbacks.makeStatusArea ? m_callbacks.makeStatusArea(this) : new QWidget(this);
    column->addWidget(m_status);

    m_folders = new ProjectFolderWatch(this);
    connect(m_folders, &ProjectFolderWatch::changed, this, &SidebarView::showFolderProblem);
    connect(&projects, &ProjectService::catalogEntriesChanged, this, &SidebarView::rebuildRows);
    rebuildRows();
}

QWidget* SidebarView::makeHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 14, 12, 0);
    row->setSpacing(8);
    auto* section = new QToolButton(header);
    section->setAutoRaise(true);
    section->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    section->setText(u"PROJECTS"_s);
    QFont sectionFont = ViewStyle::font(ViewStyle::FontRole::caption2);
    sectionFont.setBold(true);
    sectionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    section->setFont(sectionFont);
    section->setIconSize(QSize(10, 10));
    section->setStyleSheet(u"QToolButton { border: none; padding: 0; }"_s);
    connect(section, &QToolButton::clicked, this, [this] { setProjectsExpanded(!m_expanded); });
    m_section = section;
    row->addWidget(section);
    row->addStretch(1);
    m_headerAdd = new QToolButton(header);
    m_headerAdd->setAutoRaise(true);
    m_headerAdd->setIcon(
        SymbolIcon::icon(u"folder.badge.plus"_s, ViewStyle::tint(ViewStyle::TintRole::secondary)));
    m_headerAdd->setToolTip(u"프로젝트 추가"_s);
    m_headerAdd->setAccessibleName(u"프로젝트 추가"_s);
    m_headerAdd->setCursor(Qt::PointingHandCursor);
    connect(m_headerAdd, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onAddProject)
            m_callbacks.onAddProject();
    });
    row->addWidget(m_headerAdd);
    setProjectsExpanded(true);
    return header;
}

void SidebarView::setProjectsExpanded(bool expanded)
{
    m_expanded = expanded;
    if (m_section) {
        m_section->setIcon(SymbolIcon::icon(expanded ? u"chevron.down"_s : u"chevron.right"_s,
                                            ViewStyle::tint(ViewStyle::TintRole::secondary)));
        m_section->setAccessibleName(u"PROJECTS 섹션 "_s + (expanded ? u"접기"_s : u"펼치기"_s));
    }
    if (m_rowsBox)
        m_rowsBox->setVisible(expanded);
    // The hidden rows keep their height: without this the collapsed list would keep an empty track.
    if (m_scroll)
        m_scroll->setVerticalScrollBarPolicy(expanded ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void SidebarView::setSelectedAlias(const std::optional<QString>& alias)
{
    if (alias == m_selectedAlias)
        return;
    if (ProjectRow* was = m_selectedAlias ? m_rows.value(*m_selectedAlias) : nullptr)
        was->setSelected(false);
    m_selectedAlias = alias;
    if (ProjectRow* now = alias ? m_rows.value(*alias) : nullptr)
        now->setSelected(true);
}

QList<ProjectRow*> SidebarView::rows() const
{
    QList<std::pair<qsizetype, ProjectRow*>> made;
    made.reserve(m_rows.size());
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        made.append({m_positions.value(it.key()), it.value()});
    std::sort(made.begin(), made.end());
    QList<ProjectRow*> ordered;
    ordered.reserve(made.size());
    for (const auto& [position, row] : std::as_const(made))
        ordered.append(row);
    return ordered;
}

ProjectRow* SidebarView::row(const QString& alias) const
{
    return m_rows.value(alias);
}

ProjectRow* SidebarView::makeRow(const ProjectCatalogEntry& entry)
{
    auto* row = new ProjectRow(m_projects, m_windows, entry, m_rowsBox);
    const QString alias = entry.alias;
    auto entryNow = [this, alias] { return m_projects.catalogEntryFor(alias); };
    auto forward = [entryNow](const std::function<void(const ProjectCatalogEntry&)>& action) {
        return [entryNow, action] {
            if (const std::optional<ProjectCatalogEntry> e = entryNow(); e && action)
                action(*e);
        };
    };
    row->onOpen = forward(m_callbacks.onOpenProject);
    row->onNewSession = forward(m_callbacks.onNewSession);
    row->onResume = forward(m_callbacks.onResume);
    row->onToggleIssues = forward(m_callbacks.onToggleIssues);
    row->onRemove = forward(m_callbacks.onRemoveProject);
    // With no file manager to show the folder, the row says so and offers its path to copy.
    row->onReveal = [entryNow, row = QPointer<ProjectRow>(row)] {
        const std::optional<ProjectCatalogEntry> e = entryNow();
        if (!e)
            return;
        FileReveal::reveal(e->path, [row, path = e->path](bool shown) {
            if (!shown && row)
                UnopenedNote::popUp(row, UnopenedNote::fileManager(), path);
        });
    };
    return row;
}

void SidebarView::rebuildRows()
{
    const QList<ProjectCatalogEntry>& entries = m_projects.catalogEntries();
    m_positions.clear();
    m_positions.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        m_positions.insert(entries.at(i).alias, i);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (m_positions.contains(it.key())) {
            ++it;
            continue;
        }
        dropRow(it.value());
        it = m_rows.erase(it);
    }
    // A kept row may stand elsewhere now, or name another folder.
    m_rowsByPath.clear();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const qsizetype position = m_positions.value(it.key());
        m_rowsByPath.insert(entries.at(position).path, it.value());
        placeRow(it.value(), position);
    }
    const bool empty = entries.isEmpty();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    refreshRows();
    showVisibleRows();
    watchFolders();
    chainRows();
}

void SidebarView::watchFolders()
{
    // Only the rows that exist show a mark: the folders of the others are checked when they are made.
    m_folders->setPaths(m_rowsByPath.uniqueKeys());
}

void SidebarView::refreshRows()
{
    const QList<ProjectCatalogEntry>& entries = m_projects.catalogEntries();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const qsizetype i = m_positions.value(it.key());
        const ProjectCatalogEntry& entry = entries.at(i);
        it.value()->setEntry(entry, m_selectedAlias && *m_selectedAlias == entry.alias,
                             ProjectColorTile::color(entry, i));
        it.value()->setFolderProblem(m_folders->problem(entry.path));
    }
}

int SidebarView::rowPitch() const
{
    return m_rowHeight + rowSpacing;
}

void SidebarView::placeRow(ProjectRow* row, qsizetype index) const
{
    row->setGeometry(rowsMargins.left(), rowsMargins.top() + int(index) * rowPitch(),
                     std::max(0, m_rowsBox->width() - rowsMargins.left() - rowsMargins.right()), m_rowHeight);
}

void SidebarView::dropRow(ProjectRow* row)
{
    m_rowsByPath.remove(row->entry().path, row);
    row->hide();
    // Later: the row may be where the current event is going.
    row->deleteLater();
}

void SidebarView::showVisibleRows()
{
    const QList<ProjectCatalogEntry>& entries = m_projects.catalogEntries();
    const qsizetype count = entries.size();
    if (count > 0 && m_rowHeight == 0) {
        // Measured on a real row in its place: the fonts and the style decide it.
        ProjectRow measure(m_projects, m_windows, entries.first(), m_rowsBox);
        m_rowHeight = std::max(measure.minimumHeight(), measure.sizeHint().height());
    }
    const int height =
        count > 0 ? rowsMargins.top() + int(count) * rowPitch() - rowSpacing + rowsMargins.bottom() : 0;
    if (m_rowsBox->minimumHeight() != height) {
        m_rowsBox->setMinimumHeight(height);
        m_rowsBox->resize(m_scroll->viewport()->width(), std::max(height, m_scroll->viewport()->height()));
    }
    qsizetype first = 0;
    qsizetype last = -1;
    if (count > 0) {
        const int top = m_scroll->verticalScrollBar()->value() - rowsMargins.top();
        const int bottom = top + m_scroll->viewport()->height();
        first = std::clamp<qsizetype>(top / rowPitch() - overscanRows, 0, count - 1);
        last = std::clamp<qsizetype>(bottom / rowPitch() + overscanRows, 0, count - 1);
    }
    QWidget* focus = QApplication::focusWidget();
    bool dropped = false;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const qsizetype i = m_positions.value(it.key());
        ProjectRow* row = it.value();
        if ((i >= first && i <= last) || (focus && row->isAncestorOf(focus)) || row->colorPopover()) {
            ++it;
            continue;
        }
        dropRow(row);
        it = m_rows.erase(it);
        dropped = true;
    }
    bool made = false;
    for (qsizetype i = first; i <= last; ++i) {
        const ProjectCatalogEntry& entry = entries.at(i);
        if (m_rows.contains(entry.alias))
            continue;
        ProjectRow* row = makeRow(entry);
        row->setEntry(entry, m_selectedAlias && *m_selectedAlias == entry.alias,
                      ProjectColorTile::color(entry, i));
        row->setFolderProblem(m_folders->problem(entry.path));
        placeRow(row, i);
        row->show();
        m_rows.insert(entry.alias, row);
        m_rowsByPath.insert(entry.path, row);
        made = true;
    }
    if (made || dropped)
        watchFolders();
    if (made)
        chainRows();
}

void SidebarView::chainRows()
{
    // Each row, then its colour tile and issues button: moved alone, a row would leave its own buttons
    // where they were made, after the sidebar's footer.
    QWidget* before = m_headerAdd;
    for (ProjectRow* row : rows()) {
        for (QWidget* stop : {static_cast<QWidget*>(row), static_cast<QWidget*>(row->tileButton()),
                              static_cast<QWidget*>(row->issuesButton())}) {
            QWidget::setTabOrder(before, stop);
            before = stop;
        }
    }
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_rowsBox) {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            placeRow(it.value(), m_positions.value(it.key()));
        showVisibleRows();
    } else if (event->type() == QEvent::Resize && watched == m_scroll->viewport()) {
        showVisibleRows();
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarView::showFolderProblem(const QString& path)
{
    const std::optional<ProjectFolder::Problem> problem = m_folders->problem(path);
    for (auto it = m_rowsByPath.constFind(path); it != m_rowsByPath.constEnd() && it.key() == path; ++it)
        it.value()->setFolderProblem(problem);
}
