/*
 * Shows a one-row summary of a chat session's background tasks: a button carrying the counts that
 * opens the background panel, and a stop button beside it. The constructor builds the widgets
 * once, and from then on chat signals lead to refresh(), which recounts the tasks from scratch and
 * rewrites texts, tooltips and visibility. No count is kept between refreshes, so the chat's task
 * list stays the single source. Without a chat the counts are zero and the stop button stays
 * hidden.
 */
#include "BackgroundSummaryBar.h"

#include "CapsuleRow.h"

#include <agent/session/ProjectChat.h>
#include <ui/kit/ElidedLabel.h>
#include <ui/kit/RowButton.h>
#include <ui/kit/Spinner.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// A line that, where the bar is narrow, ends in "…" rather than being cut through a letter.
QLabel* label(FontRole font, TintRole tint, QWidget* parent, bool elided = false)
{
    // An elided label starts empty; its text is given later through setFullText(), which is why
    // callers cast back to ElidedLabel.
    QLabel* label = elided ? new ElidedLabel({}, Qt::ElideRight, parent) : new QLabel(parent);
    if (elided)
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ViewStyle::font(font));
    // The tint is written to the WindowText role below, so the label must draw its text with that
    // same role.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(tint));
    label->setPalette(palette);
    return label;
}

} // namespace

BackgroundSummaryBar::BackgroundSummaryBar(ProjectChat* chat, std::function<void()> onOpenBackground,
                                           QWidget* parent)
    : QWidget(parent), m_chat(chat), m_onOpenBackground(std::move(onOpenBackground)),
      m_capsule(new CapsuleRow(ViewStyle::tint(TintRole::secondary, 0.08), this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_capsule);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QWidget* capsule = m_capsule->capsule();
    m_open = new RowButton(capsule);
    m_open->row()->setSpacing(8);
    m_open->setToolTip(u"백그라운드 패널 열기 — 이 세션이 돌린 워크플로·하위 에이전트"_s);
    m_open->setAccessibleDescription(u"탭하면 백그라운드 패널 열기"_s);
    connect(m_open, &RowButton::clicked, this, [this] {
        // An empty std::function throws when called, so a bar built without a callback ignores the
        // click.
        if (m_onOpenBackground)
            m_onOpenBackground();
    });
    // Spinner and symbol share the caption font's line height as their size, so swapping one for
    // the other does not shift the row.
    const int symbolSize = QFontMetrics(ViewStyle::font(FontRole::caption)).height();
    m_spinner = new Spinner(m_open);
    m_spinner->setFixedSize(symbolSize, symbolSize);
    m_symbol = new SymbolLabel(u"square.stack.3d.up.fill"_s, ViewStyle::tint(TintRole::secondary), symbolSize,
                               m_open);
    m_count = label(FontRole::caption, TintRole::secondary, m_open, true);
    m_failed = label(FontRole::caption, TintRole::orange, m_open);
    auto* hint = label(FontRole::caption2, TintRole::tertiary, m_open, true);
    static_cast<ElidedLabel*>(hint)->setFullText(u"탭하여 보기"_s);
    m_open->row()->addWidget(m_spinner);
    m_open->row()->addWidget(m_symbol);
    m_open->row()->addWidget(m_count);
    m_open->row()->addWidget(m_failed);
    m_open->row()->addStretch(1);
    m_open->row()->addSpacing(8);
    m_open->row()->addWidget(hint);
    m_capsule->row()->addWidget(m_open, 1);

    m_stop = new QToolButton(capsule);
    m_stop->setAutoRaise(true);
    m_stop->setIcon(SymbolIcon::icon(u"stop.circle.fill"_s, ViewStyle::tint(TintRole::red)));
    m_stop->setIconSize({16, 16});
    m_stop->setCursor(Qt::PointingHandCursor);
    m_stop->setAccessibleName(u"배경 작업 중단"_s);
    connect(m_stop, &QToolButton::clicked, this, [this] {
        // Tested again at the click, apart from the test made at construction.
        if (m_chat)
            m_chat->stop();
    });
    m_capsule->row()->addWidget(m_stop);

    if (m_chat) {
        // A task change alters the counts; the two permission mode signals matter only for the
        // stop button's tooltip.
        connect(m_chat, &ProjectChat::backgroundTasksChanged, this, &BackgroundSummaryBar::refresh);
        connect(m_chat, &ProjectChat::spawnedPermissionModeChanged, this, &BackgroundSummaryBar::refresh);
        connect(m_chat, &ProjectChat::permissionModeChanged, this, &BackgroundSummaryBar::refresh);
    }
    // Must come after all the widgets exist, since refresh() dereferences them unchecked.
    refresh();
}

BackgroundSummaryBar::Counts BackgroundSummaryBar::counts() const
{
    Counts counts;
    if (!m_chat)
        return counts;
    for (const BackgroundTask& task : m_chat->backgroundTasks()) {
        ++counts.total;
        // Each comparison adds 0 or 1; a task in any other status counts only towards the total.
        counts.running += task.status == BackgroundTask::Status::running;
        counts.failed += task.status == BackgroundTask::Status::failed;
    }
    return counts;
}

QString BackgroundSummaryBar::accessibilityLabel(const Counts& counts)
{
    // With 5 tasks, 2 running and 1 failed, this gives "백그라운드 작업 5개, 진행 중 2개, 실패 1개"; parts that
    // are zero are left out.
    QString text = u"백그라운드 작업 "_s + QString::number(counts.total) + u"개"_s;
    if (counts.running >= 1)
        text += u", 진행 중 "_s + QString::number(counts.running) + u"개"_s;
    if (counts.failed >= 1)
        text += u", 실패 "_s + QString::number(counts.failed) + u"개"_s;
    return text;
}

QString BackgroundSummaryBar::stopHelp(bool stalePermissionMode)
{
    QString help = u"배경 작업 중단 — 진행 중인 워크플로우를 포함해 세션 프로세스를 종료"_s;
    if (stalePermissionMode)
        help += u". 중단하면 다음 메시지부터 바꾼 권한 모드가 적용됩니다"_s;
    return help;
}

bool BackgroundSummaryBar::showsSpinner() const
{
    // isHidden() reads the flag set by refresh(), whereas isVisible() would also be false while a
    // parent is not shown.
    return !m_spinner->isHidden();
}

void BackgroundSummaryBar::refresh()
{
    const Counts c = counts();
    // Opposite conditions on the running count, so exactly one of spinner and symbol is showing.
    m_spinner->setHidden(c.running < 1);
    m_symbol->setHidden(c.running >= 1);
    // The number changes meaning: with 2 of 5 tasks running it reads 2, and once none run it reads
    // the total, 5.
    static_cast<ElidedLabel*>(m_count)->setFullText(
        c.running >= 1 ? u"백그라운드 작업 진행 중 "_s + QString::number(c.running)
                       : u"백그라운드 "_s + QString::number(c.total));
    m_failed->setHidden(c.failed < 1);
    m_failed->setText(u"· 실패 "_s + QString::number(c.failed));
    m_open->setAccessibleName(accessibilityLabel(c));
    m_stop->setHidden(c.running < 1);
    // The extra sentence about the permission mode appears only while the chat reports a stale
    // mode.
    m_stop->setToolTip(stopHelp(m_chat && m_chat->stalePermissionMode().has_value()));
}
