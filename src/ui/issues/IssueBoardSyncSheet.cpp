/*
 * Lays out an IssueBoardSync::Plan in a modal dialog and passes the user's decision to the owner
 * through two callbacks. The constructor builds the frame and places the page from buildPlan in a
 * scroll area; showPlan sets what depends on the plan and can later swap in a new page. Pressing
 * the apply button only calls onApply and leaves the sheet open, so the owner answers with
 * finish() or with another showPlan(). m_finished is shared by the ways out, so the first one
 * taken is the only one that counts.
 */
#include "IssueBoardSyncSheet.h"

#include "ui/issues/IssueSheetParts.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;
namespace Parts = IssueSheetParts;

namespace {

// Starts from the font the label already has and changes only its weight, so the size still
// follows the caption role.
QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    QLabel* label = Parts::label(text, FontRole::caption2, ViewStyle::tint(TintRole::tertiary), parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

// Used both for the sheet's real width and margins and for the height calculation in PlanArea. The
// two have to agree, or the plan would be measured at a width it isn't shown at.
constexpr int sheetWidth = 520;
constexpr int inset = 18;

// Asks for the whole height of its plan, so the sheet grows with the plan until the screen stops it; the
// plan then scrolls.
class PlanArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // QScrollArea limits its own hint, which would keep the sheet short even with screen left, so
    // the height is asked of the plan itself. Wrapped labels make that height depend on the width,
    // hence the question for the width the pane gets inside the margins: 520 - 2 * 18 = 484.
    QSize sizeHint() const override
    {
        const QWidget* plan = widget();
        if (!plan)
            return QScrollArea::sizeHint();
        const int width = sheetWidth - 2 * inset;
        const int height =
            plan->hasHeightForWidth() ? plan->heightForWidth(width) : plan->sizeHint().height();
        // The frame takes room above and below the plan; it adds nothing once the constructor has
        // set NoFrame.
        return {width, height + 2 * frameWidth()};
    }
};

} // namespace

// Issues the plan could not place don't count as changes. A plan holding only those leaves the
// apply button disabled, while buildPlan still lists them in its notes.
bool IssueBoardSyncSheet::hasChanges(const IssueBoardSync::Plan& plan)
{
    return !plan.statusChanges.isEmpty() || !plan.added.isEmpty() || !plan.summaryChanges.isEmpty();
}

// The callbacks still have their empty defaults while this runs. The connections below read them
// at the time of the click or rejection, so the owner can set them after construction.
IssueBoardSyncSheet::IssueBoardSyncSheet(const QString& boardName, const IssueBoardSync::Plan& plan,
                                         QWidget* parent)
    : QDialog(parent), m_plan(plan)
{
    setWindowTitle(u"보드 맞추기"_s);
    setModal(true);
    setFixedWidth(sheetWidth);
    ScreenFit::fitSheet(*this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(inset, inset, inset, inset);
    v->setSpacing(14);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(
        new SymbolLabel(u"arrow.triangle.2.circlepath"_s, ViewStyle::tint(TintRole::accent), 16, this));
    title->addWidget(Parts::headline(u"보드 맞추기"_s, this));
    title->addWidget(
        Parts::label(boardName, FontRole::captionMono, ViewStyle::tint(TintRole::tertiary), this));
    title->addStretch(1);
    v->addLayout(title);

    // Built once and kept hidden, so a later replan only has to toggle this row and leaves the
    // rest of the layout alone.
    m_replannedRow = new QWidget(this);
    auto* replanned = new QHBoxLayout(m_replannedRow);
    replanned->setContentsMargins(0, 0, 0, 0);
    replanned->setSpacing(6);
    replanned->addWidget(
        new SymbolLabel(u"exclamationmark.triangle"_s, ViewStyle::tint(TintRole::orange), 12, m_replannedRow),
        0, Qt::AlignTop);
    m_replanned = Parts::label(u"시트를 연 뒤 보드나 이슈 파일이 바뀌어 계획을 다시 세웠습니다 — 아래 내용을 "
                               u"확인하고 다시 누르세요."_s,
                               FontRole::caption, ViewStyle::tint(TintRole::orange), m_replannedRow);
    m_replanned->setWordWrap(true);
    replanned->addWidget(m_replanned, 1);
    m_replannedRow->hide();
    v->addWidget(m_replannedRow);

    // A long plan scrolls inside the sheet, so the buttons below stay on the screen.
    m_planArea = new PlanArea(this);
    m_planArea->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the viewport, which makes its labels wrap. With the horizontal
    // bar switched off, text on a wider page would be out of reach.
    m_planArea->setWidgetResizable(true);
    m_planArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_planArea->viewport()->setAutoFillBackground(false);
    m_planArea->setWidget(buildPlan(plan));
    // A stop of the keyboard's road, to scroll a long plan by keys.
    m_planArea->setAccessibleName(u"고칠 내용"_s);
    // The only stretched item of the column: when the height is limited the pane gives way and
    // scrolls, and spare height goes to it too.
    v->addWidget(m_planArea, 1);
    v->addWidget(Parts::divider(this));

    const QColor rule = ViewStyle::tint(TintRole::secondary);
    v->addWidget(Parts::symbolLine(
        u"hand.raised"_s,
        u"상태 칸과 요약 개수만 고칩니다 — 제목·영역·우선·추정은 보드에 적힌 그대로 둡니다."_s,
        FontRole::caption, rule, this));
    // Made with an empty text because the wording depends on the plan's backlog count; showPlan
    // fills it in. The text label is found as the last QLabel of the line, so symbolLine has to
    // create it after any other label, and must create at least one.
    QWidget* backlogRule = Parts::symbolLine(u"text.quote"_s, QString(), FontRole::caption, rule, this);
    m_backlogRule = backlogRule->findChildren<QLabel*>().last();
    v->addWidget(backlogRule);
    v->addWidget(
        Parts::symbolLine(u"trash.slash"_s, u"지우는 것은 없습니다."_s, FontRole::caption, rule, this));

    const Parts::Buttons buttons = Parts::buttons(u"보드 고치기"_s, this);
    m_apply = buttons.confirm;
    m_cancel = buttons.cancel;
    v->addWidget(buttons.row);
    // The sheet stays open after onApply, so the button can be pressed again for a replanned
    // sheet. Once the sheet has finished, a late click does nothing.
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (!m_finished)
            onApply();
    });
    // Escape and closing the window arrive here as well, since QDialog turns both into reject().
    // The flag is set before the callback, so an owner that closes the sheet from onCancel doesn't
    // get a second call.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_finished)
            return;
        m_finished = true;
        onCancel();
    });
    // The page for this plan is already in place; false leaves it there and sets just the notice,
    // the backlog rule and the button.
    showPlan(plan, false);
    // The sheet opens on what it is for, not on the plan's pane: fixing the board, or leaving when there
    // is nothing to fix.
    (m_apply->isEnabled() ? m_apply : m_cancel)->setFocus();
}

// Only a replanned call renews m_plan and the page. With false, `plan` has to be the one the sheet
// already holds, as in the constructor, or the rule and the button would speak of a different plan
// than the page.
void IssueBoardSyncSheet::showPlan(const IssueBoardSync::Plan& plan, bool replanned)
{
    if (replanned) {
        m_plan = plan;
        // takeWidget() returns ownership to the caller, so the old page is deleted here, and its
        // labels go with it as its children.
        delete m_planArea->takeWidget();
        m_planArea->setWidget(buildPlan(plan));
    }
    m_replannedRow->setVisible(replanned);
    // With 3 rows the sentence starts "파일이 없는 백로그 행 3건과", with none "파일이 없는 백로그 행과". The particle
    // 과 fits after both 건 and 행, so one ending serves both.
    const qsizetype backlog = plan.untouchedBacklog.size();
    m_backlogRule->setText(u"파일이 없는 백로그 행"_s +
                           (backlog > 0 ? u" "_s + QString::number(backlog) + u"건"_s : QString()) +
                           u"과 사람이 적은 메모·산문은 손대지 않습니다."_s);
    // A plan made again with nothing to fix leaves the keyboard on 취소, not on the next stop.
    if (!hasChanges(plan) && focusWidget() == m_apply)
        m_cancel->setFocus();
    // Comes after the focus check: disabling a button that has the focus makes Qt move the focus
    // on, and the check would then no longer find it on m_apply.
    m_apply->setEnabled(hasChanges(plan));
    // Before the first show there is nothing to resize; showEvent does the fitting then.
    if (isVisible())
        fitToScreen();
}

// The flag goes up before accept(), so a repeated call, a late click or a later rejection finds
// the sheet finished and does nothing.
void IssueBoardSyncSheet::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    accept();
}

// Fits on each show, so a sheet shown again on another screen takes its limit from that one.
void IssueBoardSyncSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitToScreen();
}

void IssueBoardSyncSheet::fitToScreen()
{
    // As tall as the plan needs, but no taller than the screen's free area; the plan scrolls beyond that.
    if (const QScreen* screen = this->screen())
        setMaximumHeight(screen->availableGeometry().height() - ScreenFit::frameAllowance -
                         ScreenFit::panelAllowance);
    // The pane's hint comes from its page, which a replan replaces. Layouts keep the hints they
    // have read, so this one is told to ask again before adjustSize() measures. The height limit
    // is set earlier for the same reason: adjustSize() must already find it.
    m_planArea->updateGeometry();
    adjustSize();
}

// Returns a page without a parent; the caller has to pass it to setWidget(), which takes
// ownership. The notes about unplaced issues follow the changes and also appear when there are no
// changes.
QWidget* IssueBoardSyncSheet::buildPlan(const IssueBoardSync::Plan& plan)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    if (!hasChanges(plan)) {
        auto* same = new QHBoxLayout;
        same->setSpacing(6);
        same->addWidget(
            new SymbolLabel(u"checkmark.circle"_s, ViewStyle::tint(TintRole::secondary), 14, page));
        same->addWidget(Parts::label(u"보드가 이미 파일과 같습니다 — 고칠 것이 없습니다."_s,
                                     FontRole::callout, ViewStyle::tint(TintRole::secondary), page),
                        1);
        v->addLayout(same);
    } else {
        auto* changes = new QVBoxLayout;
        changes->setSpacing(10);
        if (!plan.statusChanges.isEmpty()) {
            auto* section = new QVBoxLayout;
            section->setSpacing(3);
            section->addWidget(
                sectionTitle(u"상태 "_s + QString::number(plan.statusChanges.size()) + u"건"_s, page));
            for (const IssueBoardSync::StatusChange& change : plan.statusChanges) {
                auto* row = new QHBoxLayout;
                row->setSpacing(6);
                row->addWidget(Parts::label(change.id, FontRole::captionMono,
                                            ViewStyle::tint(TintRole::secondary), page));
                // An empty old status is drawn as a dash, so the arrow has something on its left
                // side.
                row->addWidget(Parts::label(change.from.isEmpty() ? u"—"_s : change.from, FontRole::caption,
                                            ViewStyle::tint(TintRole::tertiary), page));
                row->addWidget(
                    new SymbolLabel(u"arrow.right"_s, ViewStyle::tint(TintRole::tertiary), 10, page));
                QLabel* to =
                    Parts::label(change.to, FontRole::caption, palette().color(QPalette::WindowText), page);
                QFont f = to->font();
                f.setWeight(QFont::Medium);
                to->setFont(f);
                row->addWidget(to);
                row->addStretch(1);
                section->addLayout(row);
            }
            changes->addLayout(section);
        }
        if (!plan.added.isEmpty()) {
            auto* section = new QVBoxLayout;
            section->setSpacing(3);
            section->addWidget(sectionTitle(
                u"보드에 없던 이슈 "_s + QString::number(plan.added.size()) + u"건을 추가"_s, page));
            QLabel* list = Parts::label(plan.added.join(u" · "_s), FontRole::captionMono,
                                        ViewStyle::tint(TintRole::secondary), page);
            // Wrapping lets a long list of ids grow downwards, which PlanArea allows for by asking
            // the height for a width.
            list->setWordWrap(true);
            section->addWidget(list);
            changes->addLayout(section);
        }
        if (!plan.summaryChanges.isEmpty()) {
            auto* section = new QVBoxLayout;
            section->setSpacing(3);
            section->addWidget(
                sectionTitle(u"요약 개수 "_s + QString::number(plan.summaryChanges.size()) + u"칸"_s, page));
            // One entry per changed count: status 완료 going from 3 to 4 reads "완료 3→4".
            QStringList items;
            for (const IssueBoardSync::SummaryChange& change : plan.summaryChanges)
                items.append(change.status + u' ' + change.from + u"→"_s + change.to);
            QLabel* list = Parts::label(items.join(u" · "_s), FontRole::caption,
                                        ViewStyle::tint(TintRole::secondary), page);
            list->setWordWrap(true);
            section->addWidget(list);
            changes->addLayout(section);
        }
        v->addLayout(changes);
    }
    // Issues whose milestone has no section, and those whose section has no table the sync reads (its
    // lines lacking the separator row, say), are told apart: the second have their section.
    QStringList withoutSection;
    // Subtracts the second group from all unplaced ids, keeping their order: unplaced A, B, C with
    // B in a section leaves A and C here, and B goes to the second note alone.
    for (const QString& id : plan.unplaced)
        if (!plan.unplacedInSection.contains(id))
            withoutSection.append(id);
    QStringList notes;
    if (!withoutSection.isEmpty())
        notes.append(u"마일스톤 섹션이 없어 못 넣은 이슈: "_s + withoutSection.join(u" · "_s) +
                     u" — 섹션은 앱이 만들지 않습니다."_s);
    if (!plan.unplacedInSection.isEmpty()) {
        QString note = u"마일스톤 섹션에 이슈 표가 없어 못 넣은 이슈: "_s +
                       plan.unplacedInSection.join(u" · "_s) + u" — 표는 앱이 만들지 않습니다."_s;
        // The missing separator explains the note above it, so it is appended there and not listed
        // on its own. The join closes and reopens the quotes: names A and B give ‘A’, ‘B’.
        if (!plan.tablesWithoutSeparator.isEmpty())
            note += u" ‘"_s + plan.tablesWithoutSeparator.join(u"’, ‘"_s) +
                    u"’ 섹션의 표에는 구분 줄(|---|)이 없어 표로 읽지 않았습니다."_s;
        notes.append(note);
    }
    for (const QString& text : std::as_const(notes)) {
        QLabel* unplaced = Parts::label(text, FontRole::caption, ViewStyle::tint(TintRole::orange), page);
        unplaced->setWordWrap(true);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(
            new SymbolLabel(u"questionmark.square.dashed"_s, ViewStyle::tint(TintRole::orange), 12, page), 0,
            Qt::AlignTop);
        row->addWidget(unplaced, 1);
        v->addLayout(row);
    }
    // The page is stretched to the viewport when it is shorter; this takes up the surplus, so the
    // rows stay together at the top.
    v->addStretch(1);
    return page;
}
