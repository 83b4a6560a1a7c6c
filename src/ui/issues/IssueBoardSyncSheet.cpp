#include "IssueBoardSyncSheet.h"

#include "ui/issues/IssueSheetParts.h"
#include "ui/kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;
namespace Parts = IssueSheetParts;

namespace {

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    QLabel* label = Parts::label(text, FontRole::caption2, ViewStyle::tint(TintRole::tertiary), parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

} // namespace

bool IssueBoardSyncSheet::hasChanges(const IssueBoardSync::Plan& plan)
{
    return !plan.statusChanges.isEmpty() || !plan.added.isEmpty() || !plan.summaryChanges.isEmpty();
}

IssueBoardSyncSheet::IssueBoardSyncSheet(const QString& boardName, const IssueBoardSync::Plan& plan,
                                         QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(u"보드 맞추기"_s);
    setModal(true);
    setFixedWidth(520);
    QVBoxLayout* v = Parts::scrollingBody(this);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(
        new SymbolLabel(u"arrow.triangle.2.circlepath"_s, ViewStyle::tint(TintRole::accent), 16, this));
    title->addWidget(Parts::headline(u"보드 맞추기"_s, this));
    title->addWidget(
        Parts::label(boardName, FontRole::captionMono, ViewStyle::tint(TintRole::tertiary), this));
    title->addStretch(1);
    v->addLayout(title);

    if (!hasChanges(plan)) {
        auto* same = new QHBoxLayout;
        same->setSpacing(6);
        same->addWidget(
            new SymbolLabel(u"checkmark.circle"_s, ViewStyle::tint(TintRole::secondary), 14, this));
        same->addWidget(Parts::label(u"보드가 이미 파일과 같습니다 — 고칠 것이 없습니다."_s,
                                     FontRole::callout, ViewStyle::tint(TintRole::secondary), this),
                        1);
        v->addLayout(same);
    } else {
        auto* changes = new QVBoxLayout;
        changes->setSpacing(10);
        if (!plan.statusChanges.isEmpty()) {
            auto* section = new QVBoxLayout;
            section->setSpacing(3);
            section->addWidget(
                sectionTitle(u"상태 "_s + QString::number(plan.statusChanges.size()) + u"건"_s, this));
            for (const IssueBoardSync::StatusChange& change : plan.statusChanges) {
                auto* row = new QHBoxLayout;
                row->setSpacing(6);
                row->addWidget(Parts::label(change.id, FontRole::captionMono,
                                            ViewStyle::tint(TintRole::secondary), this));
                row->addWidget(Parts::label(change.from.isEmpty() ? u"—"_s : change.from, FontRole::caption,
                                            ViewStyle::tint(TintRole::tertiary), this));
                row->addWidget(
                    new SymbolLabel(u"arrow.right"_s, ViewStyle::tint(TintRole::tertiary), 10, this));
                QLabel* to =
                    Parts::label(change.to, FontRole::caption, palette().color(QPalette::WindowText), this);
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
                u"보드에 없던 이슈 "_s + QString::number(plan.added.size()) + u"건을 추가"_s, this));
            QLabel* list = Parts::label(plan.added.join(u" · "_s), FontRole::captionMono,
                                        ViewStyle::tint(TintRole::secondary), this);
            list->setWordWrap(true);
            section->addWidget(list);
            changes->addLayout(section);
        }
        if (!plan.summaryChanges.isEmpty()) {
            auto* section = new QVBoxLayout;
            section->setSpacing(3);
            section->addWidget(
                sectionTitle(u"요약 개수 "_s + QString::number(plan.summaryChanges.size()) + u"칸"_s, this));
            QStringList items;
            for (const IssueBoardSync::SummaryChange& change : plan.summaryChanges)
                items.append(change.status + u' ' + change.from + u"→"_s + change.to);
            QLabel* list = Parts::label(items.join(u" · "_s), FontRole::caption,
                                        ViewStyle::tint(TintRole::secondary), this);
            list->setWordWrap(true);
            section->addWidget(list);
            changes->addLayout(section);
        }
        v->addLayout(changes);
    }
    if (!plan.unplaced.isEmpty()) {
        QLabel* unplaced =
            Parts::label(u"마일스톤 섹션이 없어 못 넣은 이슈: "_s + plan.unplaced.join(u" · "_s) +
                             u" — 섹션은 앱이 만들지 않습니다."_s,
                         FontRole::caption, ViewStyle::tint(TintRole::orange), this);
        unplaced->setWordWrap(true);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(
            new SymbolLabel(u"questionmark.square.dashed"_s, ViewStyle::tint(TintRole::orange), 12, this), 0,
            Qt::AlignTop);
        row->addWidget(unplaced, 1);
        v->addLayout(row);
    }
    v->addWidget(Parts::divider(this));

    const QColor rule = ViewStyle::tint(TintRole::secondary);
    const qsizetype backlog = plan.untouchedBacklog.size();
    v->addWidget(Parts::symbolLine(
        u"hand.raised"_s,
        u"상태 칸과 요약 개수만 고칩니다 — 제목·영역·우선·추정은 보드에 적힌 그대로 둡니다."_s,
        FontRole::caption, rule, this));
    v->addWidget(Parts::symbolLine(
        u"text.quote"_s,
        u"파일이 없는 백로그 행"_s + (backlog > 0 ? u" "_s + QString::number(backlog) + u"건"_s : QString()) +
            u"과 사람이 적은 메모·산문은 손대지 않습니다."_s,
        FontRole::caption, rule, this));
    v->addWidget(
        Parts::symbolLine(u"trash.slash"_s, u"지우는 것은 없습니다."_s, FontRole::caption, rule, this));

    const Parts::Buttons buttons = Parts::buttons(u"보드 고치기"_s, this);
    m_apply = buttons.confirm;
    m_apply->setEnabled(hasChanges(plan));
    Parts::placeButtons(this, buttons);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (m_finished)
            return;
        m_finished = true;
        accept();
        onApply();
    });
    connect(this, &QDialog::rejected, this, [this] {
        if (m_finished)
            return;
        m_finished = true;
        onCancel();
    });
}
