#include "IssueDetailView.h"

#include "ui/issues/IssueStatusStyle.h"
#include "ui/issues/WrappedTitle.h"
#include "ui/kit/AlertText.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/MenuText.h"
#include "ui/kit/MetaBadge.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/markdown/DocumentConflictBadge.h"
#include "ui/markdown/DocumentRescueStrip.h"
#include "ui/markdown/DocumentSaveControls.h"
#include "ui/markdown/MarkdownEditorBody.h"

#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/UnsavedEdits.h>
#include <runtime/WindowTracker.h>

#include <QApplication>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// The header follows the buffer after a short pause, so typing in a long issue does not parse it per key.
constexpr int reparseDelayMs = 120;
// What of a large buffer is parsed at once when its pane opens.
constexpr qsizetype headParseSize = 65536;

QString fileName(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QPixmap dirtyDotPixmap(const QColor& color)
{
    QPixmap pixmap(6, 6);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(0, 0, 6, 6);
    return pixmap;
}

QString rgba(const QColor& c)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// The id and title beside the row's controls while the title keeps room to be read there; in a narrow
// pane (the graph's detail column, say, above all while a conflict adds its badge and buttons) the
// controls move to a line of their own below the title.
class TitleRow : public QWidget {
public:
    TitleRow(QWidget* parent) : QWidget(parent), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(8);
        m_lead = new QWidget(this);
        m_leadLayout = new QHBoxLayout(m_lead);
        m_leadLayout->setContentsMargins(0, 0, 0, 0);
        m_leadLayout->setSpacing(8);
        m_controls = new QWidget(this);
        m_controlsLayout = new QHBoxLayout(m_controls);
        m_controlsLayout->setContentsMargins(0, 0, 0, 0);
        m_controlsLayout->setSpacing(8);
        m_layout->addWidget(m_lead, 1);
        m_layout->addWidget(m_controls, 0, Qt::AlignRight);
    }
    QWidget* lead() const { return m_lead; }
    QHBoxLayout* leadLayout() const { return m_leadLayout; }
    QWidget* controls() const { return m_controls; }
    QHBoxLayout* controlsLayout() const { return m_controlsLayout; }
    // The title, whose room decides the arrangement.
    WrappedTitleLabel* title = nullptr;

protected:
    bool event(QEvent* event) override
    {
        // A resize, or a control shown or hidden (the conflict's), can change what fits.
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            arrange();
        return QWidget::event(event);
    }

private:
    void arrange()
    {
        if (!title)
            return;
        const QFontMetrics metrics(title->font());
        // Room for a title of a few words on a line, or for the whole of a shorter one.
        const int wanted =
            std::min(metrics.horizontalAdvance(title->fullText()) + 1, 14 * metrics.horizontalAdvance(u'가'));
        const int leadWithoutTitle = m_lead->sizeHint().width() - title->sizeHint().width();
        const int beside = width() - m_controls->sizeHint().width() - m_layout->spacing() - leadWithoutTitle;
        const auto direction = beside >= wanted ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_layout->direction() != direction)
            m_layout->setDirection(direction);
    }

    QBoxLayout* m_layout;
    QWidget* m_lead;
    QHBoxLayout* m_leadLayout;
    QWidget* m_controls;
    QHBoxLayout* m_controlsLayout;
};

} // namespace

IssueDetailView::IssueDetailView(WindowTracker& windows, AuditLogger& auditLogger, Preferences& preferences,
                                 const QString& alias, const QString& issuePath,
                                 const QList<IssueStatus>& vocabulary, const QStringList& relatedIDs,
                                 const QHash<QString, QString>& refNotes,
                                 const std::optional<UnsavedEdits::Place>& place, QWidget* parent)
    : QWidget(parent), m_windows(windows), m_auditLogger(auditLogger), m_preferences(preferences),
      m_alias(alias), m_issuePath(issuePath), m_vocabulary(vocabulary), m_relatedIDs(relatedIDs),
      m_refNotes(refNotes), m_doc(new MarkdownDocumentModel(issuePath, this)), m_reparse(new QTimer(this)),
      m_announce(new QTimer(this))
{
    AuditLogger* logger = &auditLogger;
    m_doc->onLogInfo = [logger](const QString& line) { logger->log(AuditEvent::info(line)); };
    m_doc->onLogError = [logger](const QString& line) { logger->log(AuditEvent::systemError(line)); };
    m_doc->rescueFolders = UnsavedEdits::folders();
    m_doc->place = place;
    m_doc->requestOpen();

    m_reparse->setSingleShot(true);
    m_reparse->setInterval(reparseDelayMs);
    connect(m_reparse, &QTimer::timeout, this, &IssueDetailView::refreshHeader);
    m_announce = new QTimer(this);
    m_announce->setSingleShot(true);
    m_announce->setInterval(0);
    connect(m_announce, &QTimer::timeout, this, [this] { onFileChanged(); });
    build();

    connect(m_doc, &MarkdownDocumentModel::textChanged, this, [this] {
        m_dirtyDot->setVisible(m_doc->isDirty());
        m_reparse->start();
    });
    connect(m_doc, &MarkdownDocumentModel::saveFailureChanged, this, &IssueDetailView::refreshDot);
    connect(m_doc, &MarkdownDocumentModel::savedTextChanged, this, [this] {
        refreshDot();
        m_reparse->start();
        // An autosave, or the agent's write taken over: the file on disk changed.
        if (!m_doc->isDirty())
            m_announce->start();
    });
    // The editor's Ctrl+S is the save button's save.
    auto* save = new QShortcut(QKeySequence::Save, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, [this] {
        if (m_saveControls->saveButton()->isEnabled())
            m_saveControls->saveButton()->click();
    });
    connect(m_doc, &MarkdownDocumentModel::conflictChanged, this, [this] {
        refreshState();
        refreshDot();
    });
    connect(m_doc, &MarkdownDocumentModel::cutChanged, this, &IssueDetailView::refreshHeader);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key != previewModeKey)
            return;
        m_body->setPreviewMode(previewMode());
        refreshState();
    });
    QPointer<IssueDetailView> self(this);
    m_windows.registerEditorFlush(m_issuePath, [self](std::function<void()> done) {
        if (self)
            self->flush(std::move(done));
        else
            done();
    });
    refreshHeader();
}

IssueDetailView::~IssueDetailView()
{
    m_windows.unregisterEditorFlush(m_issuePath);
    // The edits are saved, or left beside the file, on its lane; the model goes once that is done, held by
    // the tracker meanwhile.
    m_doc->closeInBackground(&m_windows);
}

bool IssueDetailView::mayClose()
{
    return m_rescue->mayClose(window());
}

void IssueDetailView::refreshDot()
{
    const std::optional<QString> failure = m_doc->saveFailure();
    m_dirtyDot->setPixmap(dirtyDotPixmap(ViewStyle::tint(failure ? TintRole::red : TintRole::orange)));
    // Under a conflict the automatic save holds: the dot does not promise it.
    QString tip = u"저장되지 않은 변경 (곧 자동 저장)"_s;
    if (failure)
        tip = u"저장하지 못한 변경 — "_s + *failure;
    else if (const std::optional<DocumentConflict> conflict = m_doc->conflict()) {
        switch (*conflict) {
        case DocumentConflict::externalChange:
            tip = u"저장되지 않은 변경 — 외부에서 변경되어 자동 저장을 멈췄습니다"_s;
            break;
        case DocumentConflict::unreadable:
            tip = u"저장되지 않은 변경 — 파일을 읽지 못해 자동 저장을 멈췄습니다"_s;
            break;
        case DocumentConflict::missing:
            tip = u"저장되지 않은 변경 — 파일이 없어 자동 저장을 멈췄습니다"_s;
            break;
        }
    }
    m_dirtyDot->setToolTip(tip);
    m_dirtyDot->setAccessibleName(tip);
    m_dirtyDot->setVisible(m_doc->isDirty());
}

bool IssueDetailView::previewMode() const
{
    return m_preferences.boolean(previewModeKey, true);
}

void IssueDetailView::flush(std::function<void()> done)
{
    // The flush reads the disk first: someone else's content there stays, and the edits go beside it.
    m_doc->requestFlush();
    m_doc->whenSettled(std::move(done));
}

void IssueDetailView::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(14, 10, 14, 10);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(buildTitleRow());
    headerLayout->addWidget(buildMetaRow());

    m_relationsRow = new QWidget(header);
    m_relations = new FlowLayout(m_relationsRow, 6, 4);
    headerLayout->addWidget(m_relationsRow);

    m_tableWarning = PlainLabel::make({}, FontRole::caption, ViewStyle::tint(TintRole::orange), header);
    // The application's own text, with the table shown as code.
    m_tableWarning->setTextFormat(Qt::RichText);
    m_tableWarning->setText(
        u"ⓘ 이 파일엔 <code>| 항목 | 값 |</code> 표가 없어 상태를 바꿀 수 없습니다 — 편집 모드에서 "
        u"표를 추가하세요."_s);
    m_tableWarning->setWordWrap(true);
    m_tableWarning->hide();
    headerLayout->addWidget(m_tableWarning);
    m_rescue = new DocumentRescueStrip(m_doc, header);
    headerLayout->addWidget(m_rescue);
    layout->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    m_body = new MarkdownEditorBody(m_doc, previewMode(), this);
    layout->addWidget(m_body, 1);
}

QWidget* IssueDetailView::buildTitleRow()
{
    auto* row = new TitleRow(this);
    QHBoxLayout* h = row->leadLayout();

    QFont idFont = ViewStyle::font(FontRole::captionMono);
    idFont.setPointSizeF(ViewStyle::font(FontRole::callout).pointSizeF());
    idFont.setWeight(QFont::DemiBold);
    m_id = PlainLabel::make({}, FontRole::callout, ViewStyle::tint(TintRole::secondary), row->lead());
    m_id->setFont(idFont);
    h->addWidget(m_id);
    // At most two lines; a longer title ends in "…" and shows whole in its tool tip.
    m_title = new WrappedTitleLabel(2, row->lead());
    row->title = m_title;
    QFont headline = QApplication::font();
    headline.setBold(true);
    m_title->setFont(headline);
    h->addWidget(m_title, 1);

    QWidget* controls = row->controls();
    h = row->controlsLayout();
    m_dirtyDot = new QLabel(controls);
    m_dirtyDot->hide();
    h->addWidget(m_dirtyDot);

    m_badge = new DocumentConflictBadge(u"이 이슈를 처리 중인 에이전트"_s, controls);
    m_badge->follow(m_doc);
    h->addWidget(m_badge);
    h->addSpacing(8);

    m_modeButton = new QToolButton(controls);
    m_modeButton->setAutoRaise(true);
    connect(m_modeButton, &QToolButton::clicked, this, [this] {
        m_preferences.setBoolean(previewModeKey, !previewMode());
        focusShownText();
    });
    h->addWidget(m_modeButton);

    m_saveControls = new DocumentSaveControls(8, controls);
    m_saveControls->follow(m_doc);
    m_saveControls->onReload = [this] {
        m_doc->requestLoad();
        announceChanged();
    };
    m_saveControls->onSave = [this] {
        m_doc->requestSave(true);
        // Only a write that happened is reported on.
        if (!m_doc->isDirty() && !m_doc->conflict())
            announceChanged();
    };
    h->addWidget(m_saveControls);

    auto* handoff = new QPushButton(SymbolIcon::icon(u"wand.and.stars"_s, ViewStyle::tint(TintRole::primary)),
                                    u"에이전트에게 넘기기"_s, controls);
    handoff->setToolTip(u"이 이슈를 처리할 세션을 열고 컴포저에 지시를 채워 둡니다 (보내기는 직접)"_s);
    connect(handoff, &QPushButton::clicked, this, [this] { onHandoff(); });
    m_handoff = handoff;
    h->addWidget(handoff);
    return row;
}

QWidget* IssueDetailView::buildMetaRow()
{
    auto* row = new QWidget(this);
    m_meta = new FlowLayout(row, 8, 4);
    m_statusButton = new QToolButton(row);
    m_statusButton->setPopupMode(QToolButton::InstantPopup);
    m_statusButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_statusButton->setCursor(Qt::PointingHandCursor);
    m_statusMenu = new QMenu(m_statusButton);
    m_statusButton->setMenu(m_statusMenu);
    m_meta->addWidget(m_statusButton);
    m_note = PlainLabel::make({}, FontRole::caption, ViewStyle::tint(TintRole::secondary), row);
    m_note->setToolTip(u"상태 칸에 함께 적힌 메모 — 상태를 바꿔도 그대로 남습니다(편집 모드에서 수정)"_s);
    m_note->setMaximumWidth(220);
    m_meta->addWidget(m_note);
    return row;
}

void IssueDetailView::refreshHeaderNow()
{
    m_reparse->stop();
    ++m_parseGeneration;
    showParsed(IssueDocument::parse(m_doc->text(), fileName(m_issuePath)));
}

void IssueDetailView::refreshHeader()
{
    const QString text = m_doc->text();
    const QString name = fileName(m_issuePath);
    const quint64 generation = ++m_parseGeneration;
    if (text.size() < m_doc->backgroundSize) {
        showParsed(IssueDocument::parse(text, name));
        return;
    }
    // A large buffer is parsed on the pool. Until its first parse lands, the head stands in: it holds
    // the title and the table the header shows.
    if (!m_parsedWhole) {
        const QStringView head = QStringView(text).left(headParseSize);
        showParsed(IssueDocument::parse(head.left(head.lastIndexOf(u'\n') + 1).toString(), name), false);
    }
    auto* watcher = new QFutureWatcher<IssueDocument>(this);
    connect(watcher, &QFutureWatcher<IssueDocument>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_parseGeneration)
            showParsed(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([text, name] { return IssueDocument::parse(text, name); }));
}

void IssueDetailView::focusShownText()
{
    // Switched to the editor, the keys go into the text (left in the list, typing would pick another
    // issue); switched to the preview, the focus stays where it was unless it went with the editor.
    QWidget* text = nullptr;
    switch (m_body->form()) {
    case MarkdownEditorBody::Form::editor:
        text = m_body->editor();
        break;
    case MarkdownEditorBody::Form::locked:
        text = m_body->lockedText();
        break;
    case MarkdownEditorBody::Form::preview: {
        const QWidget* focus = QApplication::focusWidget();
        if (!focus || !focus->isVisible() || m_body->isAncestorOf(focus))
            text = m_body->previewScroll();
        break;
    }
    }
    if (text)
        text->setFocus(Qt::OtherFocusReason);
}

void IssueDetailView::showParsed(IssueDocument parsed, bool whole)
{
    m_parsed = std::move(parsed);
    m_parsedWhole = m_parsedWhole || whole;
    m_id->setText(m_parsed.id);
    m_title->setFullText(m_parsed.title);
    refreshDot();
    refreshMeta();
    refreshRelations();
    refreshState();
}

void IssueDetailView::refreshState()
{
    const bool preview = previewMode();
    m_modeButton->setIcon(
        SymbolIcon::icon(preview ? u"pencil"_s : u"eye"_s, ViewStyle::tint(TintRole::secondary)));
    m_modeButton->setToolTip(preview ? u"편집 — 원본 마크다운 수정"_s : u"프리뷰 — 렌더링해 보기"_s);
    m_modeButton->setAccessibleName(preview ? u"편집 모드로 전환"_s : u"프리뷰 모드로 전환"_s);
    m_statusButton->setEnabled(!m_doc->conflict() && !m_doc->cut());
    m_statusButton->setToolTip(statusHelp());
}

QString IssueDetailView::statusHelp() const
{
    if (const std::optional<DocumentConflict> conflict = m_doc->conflict()) {
        switch (*conflict) {
        case DocumentConflict::externalChange:
            return u"외부 변경 충돌 중 — 먼저 \"다시 읽기\"나 \"저장\"으로 해소한 뒤 바꾸세요"_s;
        case DocumentConflict::unreadable:
            return u"파일을 읽지 못해 잠겼습니다 — 원인을 고치고 \"다시 읽기\"로 되살린 뒤 바꾸세요"_s;
        case DocumentConflict::missing:
            return u"파일이 사라져 잠겼습니다 — 먼저 \"저장\"으로 이 경로에 다시 만든 뒤 바꾸세요"_s;
        }
    }
    if (m_doc->cut())
        return u"파일이 커서 앞부분만 읽어 잠갔습니다 — 상태는 편집기에서 파일 전체를 열어 바꾸세요"_s;
    return u"상태 바꾸기 — 파일 상단 표의 `"_s +
           m_parsed.key(IssueDocument::statusKeys()).value_or(u"상태"_s) + u"` 값을 고칩니다"_s;
}

void IssueDetailView::refreshMeta()
{
    const IssueStatus current = IssueStatus::parse(m_parsed.status());
    const QColor color = IssueStatusStyle::color(current);
    m_statusButton->setIcon(SymbolIcon::icon(IssueStatusStyle::symbol(current), color));
    m_statusButton->setText(MenuText::literal(IssueStatusStyle::word(current)));
    QFont font = ViewStyle::font(FontRole::caption);
    font.setWeight(QFont::Medium);
    m_statusButton->setFont(font);
    QColor fill = color;
    fill.setAlphaF(color.alphaF() * 0.14f);
    m_statusButton->setStyleSheet(
        u"QToolButton { color: %1; background: %2; border: none; border-radius: 9px; "
        u"padding: 3px 8px; } QToolButton::menu-indicator { image: none; width: 0; }"_s.arg(rgba(color),
                                                                                            rgba(fill)));
    m_statusButton->setAccessibleName(u"상태 "_s + IssueStatusStyle::word(current) + u", 바꾸기"_s);
    rebuildStatusMenu();

    const std::optional<QString> note = m_parsed.statusNote();
    m_note->setVisible(note && !note->isEmpty());
    m_note->setText(QFontMetrics(m_note->font()).elidedText(note.value_or(QString()), Qt::ElideRight, 220));

    for (QWidget* extra : std::exchange(m_metaExtras, {})) {
        m_meta->removeWidget(extra);
        extra->hide();
        extra->deleteLater();
    }
    for (int i = m_meta->count() - 1; i >= 0; --i)
        if (m_meta->itemAt(i)->spacerItem())
            delete m_meta->takeAt(i);
    const struct {
        const QStringList* keys;
        TintRole tint;
    } badges[] = {{&IssueDocument::areaKeys(), TintRole::secondary},
                  {&IssueDocument::priorityKeys(), TintRole::secondary},
                  {&IssueDocument::estimateKeys(), TintRole::secondary},
                  {&IssueDocument::milestoneKeys(), TintRole::teal}};
    for (const auto& badge : badges) {
        if (const std::optional<QString> value = m_parsed.value(*badge.keys); value && !value->isEmpty())
            m_metaExtras.append(new MetaBadge(*value, ViewStyle::tint(badge.tint), false, this));
    }

    const qsizetype badgeCount = m_metaExtras.size();
    for (const IssueDocument::Section& section : m_parsed.sections) {
        if (section.progress.total == 0)
            continue;
        const bool complete = section.progress.done == section.progress.total;
        // The section the cut runs through has more boxes than were read.
        const bool runsOn = m_doc->cut() && &section == &m_parsed.sections.constLast();
        m_metaExtras.append(
            PlainLabel::make(section.title + u' ' + QString::number(section.progress.done) + u'/' +
                                 QString::number(section.progress.total) + (runsOn ? u" 이상"_s : QString()),
                             FontRole::caption2MonoDigits,
                             ViewStyle::tint(complete ? TintRole::green : TintRole::secondary), this));
    }
    for (qsizetype i = 0; i < m_metaExtras.size(); ++i) {
        // The checklist counts keep to the row's end.
        if (i == badgeCount)
            m_meta->addStretch();
        m_meta->addWidget(m_metaExtras.at(i));
    }
}

void IssueDetailView::rebuildStatusMenu()
{
    m_statusMenu->clear();
    const IssueStatus current = IssueStatus::parse(m_parsed.status());
    for (const IssueStatus& status : m_vocabulary) {
        QAction* action = m_statusMenu->addAction(MenuText::literal(IssueStatusStyle::word(status)));
        if (status == current)
            action->setIcon(SymbolIcon::icon(u"checkmark"_s, ViewStyle::tint(TintRole::primary)));
        connect(action, &QAction::triggered, this, [this, status] { setStatus(status); });
    }
}

QList<QToolButton*> IssueDetailView::relationChips() const
{
    // The chips in the row now, not the ones a refresh has taken out and not yet deleted.
    QList<QToolButton*> chips;
    for (int i = 0; i < m_relations->count(); ++i)
        if (auto* chip = qobject_cast<QToolButton*>(m_relations->itemAt(i)->widget()))
            chips.append(chip);
    return chips;
}

void IssueDetailView::refreshRelations()
{
    clear(m_relations);
    const QList<IssueDocument::Ref> before =
        IssueDocument::refDetails(m_parsed.rawValue(IssueDocument::predecessorKeys()));
    const QList<IssueDocument::Ref> after =
        IssueDocument::refDetails(m_parsed.rawValue(IssueDocument::successorKeys()));
    m_relationsRow->setVisible(!m_parsed.blockedBy().isEmpty() || !m_parsed.blocks().isEmpty());
    const auto addChips = [this](const QString& label, const QList<IssueDocument::Ref>& refs, TintRole tint) {
        if (refs.isEmpty())
            return;
        m_relations->addWidget(
            PlainLabel::make(label, FontRole::caption2, ViewStyle::tint(TintRole::tertiary), this));
        for (const IssueDocument::Ref& ref : refs) {
            const bool exists = std::ranges::any_of(m_relatedIDs, [&](const QString& id) {
                return id.compare(ref.id, Qt::CaseInsensitive) == 0;
            });
            const QColor color = ViewStyle::tint(exists && !ref.struck ? tint : TintRole::secondary);
            const std::optional<QString> note =
                ref.struck ? std::nullopt : std::optional(m_refNotes.value(ref.id.toLower()));
            const bool hasNote = note && !note->isEmpty();
            auto* chip = new QToolButton(this);
            chip->setText(MenuText::literal(ref.id));
            chip->setEnabled(exists);
            chip->setCursor(exists ? Qt::PointingHandCursor : Qt::ArrowCursor);
            if (hasNote) {
                chip->setIcon(
                    SymbolIcon::icon(u"exclamationmark.triangle.fill"_s, ViewStyle::tint(TintRole::orange)));
                chip->setIconSize({8, 8});
                chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                chip->setLayoutDirection(Qt::RightToLeft);
            }
            QFont font = ViewStyle::font(FontRole::captionMono);
            font.setPointSizeF(ViewStyle::font(FontRole::caption2).pointSizeF());
            font.setStrikeOut(ref.struck);
            chip->setFont(font);
            QColor fill = color;
            fill.setAlphaF(color.alphaF() * (ref.struck || !exists ? 0.08f : 0.16f));
            const qreal opacity = !exists ? 0.6 : ref.struck ? 0.75 : 1.0;
            QColor text = color;
            text.setAlphaF(color.alphaF() * float(opacity));
            chip->setStyleSheet(u"QToolButton { color: %1; background: %2; border: none; border-radius: 3px; "
                                u"padding: 1px 5px; }"_s.arg(rgba(text), rgba(fill)));
            chip->setToolTip(hasNote ? AlertText::plainToolTip(*note)
                             : ref.struck ? u"이미 해소된 항목입니다(파일에 취소선으로 적혀 있습니다)"_s
                             : exists ? u"이 이슈로 이동"_s
                                      : u"이 id의 이슈 파일이 아직 없습니다"_s);
            connect(chip, &QToolButton::clicked, this, [this, id = ref.id, exists] {
                if (exists)
                    onOpenRelated(id);
            });
            m_relations->addWidget(chip);
        }
    };
    addChips(u"선행"_s, before, TintRole::orange);
    addChips(u"후행"_s, after, TintRole::blue);
}

void IssueDetailView::announceChanged()
{
    m_announce->stop();
    onChanged();
}

void IssueDetailView::setContext(const QList<IssueStatus>& vocabulary, const QStringList& relatedIDs,
                                 const QHash<QString, QString>& refNotes)
{
    if (vocabulary == m_vocabulary && relatedIDs == m_relatedIDs && refNotes == m_refNotes)
        return;
    m_vocabulary = vocabulary;
    m_relatedIDs = relatedIDs;
    m_refNotes = refNotes;
    rebuildStatusMenu();
    refreshRelations();
}

void IssueDetailView::setStatus(const IssueStatus& status)
{
    if (m_doc->conflict() || m_doc->cut() || m_statusChanging)
        return;
    m_statusChanging = true;
    // The watch may not have reported the agent's write yet: the rewrite starts from the disk as it is,
    // and edits made on top of an older text are not forced over it. Each step waits for the document's
    // lane; the model holds the steps only while the pane lives.
    const QPointer<IssueDetailView> self(this);
    m_doc->requestCheck();
    m_doc->whenSettled([self, status] {
        if (!self)
            return;
        if (self->m_doc->conflict()) {
            self->m_statusChanging = false;
            self->refreshHeaderNow();
            return;
        }
        if (!self->m_doc->isDirty()) {
            self->writeStatus(status);
            return;
        }
        self->m_doc->requestSave(true);
        self->m_doc->whenSettled([self, status] {
            if (!self)
                return;
            // Edits that could not be written are not written over by the status change.
            if (self->m_doc->isDirty()) {
                self->m_statusChanging = false;
                return;
            }
            self->writeStatus(status);
        });
    });
}

void IssueDetailView::writeStatus(const IssueStatus& status)
{
    m_statusChanging = false;
    const IssueDocument parsed = IssueDocument::parse(m_doc->text(), fileName(m_issuePath));
    const QString key = parsed.key(IssueDocument::statusKeys()).value_or(u"상태"_s);
    const QString word = IssueStatusStyle::cellWord(status);
    const QString cell = parsed.statusCell().rewritten(word);
    const std::optional<QString> next = IssueDocument::setField(m_doc->text(), key, cell, true);
    if (!next) {
        m_noTableWarning = true;
        m_tableWarning->show();
        QApplication::beep();
        return;
    }
    m_noTableWarning = false;
    m_tableWarning->hide();
    if (*next == m_doc->text())
        return;
    m_doc->setText(*next);
    m_statusChanging = true;
    m_doc->requestSave(true);
    const QPointer<IssueDetailView> self(this);
    m_doc->whenSettled([self, key, word, next = *next] {
        if (!self)
            return;
        self->m_statusChanging = false;
        // Audited and reported only when the write happened.
        if (self->m_doc->isDirty() || self->m_doc->savedText() != next) {
            self->refreshHeaderNow();
            return;
        }
        self->m_auditLogger.log(AuditEvent::info(u"issue "_s + key + u'=' + word + u": "_s +
                                                 fileName(self->m_issuePath) + u" ("_s + self->m_alias +
                                                 u')'));
        self->refreshHeaderNow();
        self->announceChanged();
    });
}
