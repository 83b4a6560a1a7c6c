/*
 * Builds a rounded one-line button and keeps its labels in step with a chat's state. Four change
 * signals of the chat lead to one refresh, which reads the state anew and rewrites the texts, the
 * visibility of the parts and the accessible name. A one-second timer updates only the elapsed
 * time in between, and runs while the bar is visible and the chat has a start time. The chat is
 * held by a weak pointer, so each read checks it first and falls back to neutral values.
 */
#include "RunningStatusBar.h"

#include <agent/session/ProjectChat.h>
#include <core/process/Clock.h>
#include <ui/kit/RoundedFill.h>
#include <ui/kit/RowButton.h>
#include <ui/kit/Spinner.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

constexpr int kMaxWidth = 760;

// The whole capsule is the button; it draws its own background.
class CapsuleButton : public RowButton {
public:
    using RowButton::RowButton;

protected:
    // Paints without calling the base class, so the fill below is the whole background. A radius
    // of half the height makes the ends semicircles at whatever height the row takes.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewStyle::tint(TintRole::secondary, 0.08));
        const qreal r = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), r, r);
    }
};

// Labels inside the button would take the button's text colour; ours is set per label.
void setColor(QLabel* label, const QColor& color)
{
    // The role chosen here and the palette entry set below must be the same one, or the label
    // would be drawn in another colour.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// Members are initialised in the order the header declares them: m_button has to stay ahead of the
// labels that take it as parent, and m_affordance ahead of its symbol and count.
RunningStatusBar::RunningStatusBar(ProjectChat* chat, std::function<void()> onOpenBackground, QWidget* parent)
    : QWidget(parent), m_chat(chat), m_onOpenBackground(std::move(onOpenBackground)),
      m_button(new CapsuleButton(this)), m_activity(new QLabel(m_button)),
      m_escChip(new RoundedFill(0.12, std::nullopt, m_button)), m_elapsed(new QLabel(m_button)),
      m_affordance(new QWidget(m_button)), m_backgroundSymbol(new QLabel(m_affordance)),
      m_backgroundCount(new QLabel(m_affordance))
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 2);
    // The capsule grows up to its maximum width; the space beyond is shared by the two sides.
    outer->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    outer->addWidget(m_button);
    outer->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button->setMaximumWidth(kMaxWidth);
    m_button->setToolTip(u"백그라운드 패널 열기 — 이 세션이 돌린 워크플로·하위 에이전트 진행"_s);
    m_button->setAccessibleDescription(u"탭하면 백그라운드 패널 열기"_s);
    connect(m_button, &RowButton::clicked, this, [this] {
        if (m_onOpenBackground)
            m_onOpenBackground();
    });

    QHBoxLayout* row = m_button->row();
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignVCenter);
    row->addWidget(new Spinner(m_button));

    // Plain text shows the activity literally, so characters that look like markup are not
    // interpreted.
    m_activity->setTextFormat(Qt::PlainText);
    m_activity->setFont(ViewStyle::font(FontRole::caption));
    // With the width hint ignored, a long activity is cut off at the label's edge instead of
    // widening the capsule or pushing out the items after it.
    m_activity->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_activity->setMinimumWidth(0);
    setColor(m_activity, ViewStyle::tint(TintRole::secondary));
    // The activity takes what room is left; the trailing items keep their size.
    row->addWidget(m_activity, 1);
    row->addSpacing(8);

    auto* chipRow = new QHBoxLayout(m_escChip);
    chipRow->setContentsMargins(5, 1, 5, 1);
    auto* chipText = new QLabel(u"ESC 중단"_s, m_escChip);
    chipText->setFont(ViewStyle::font(FontRole::caption2));
    setColor(chipText, ViewStyle::tint(TintRole::tertiary));
    chipRow->addWidget(chipText);
    m_escChip->setToolTip(
        u"ESC: 지금 사고를 멈추고 방향을 바꿉니다(세션 유지) · 컴포저의 Stop 버튼: 세션 전체 종료"_s);
    m_escChip->setAccessibleDescription(u"ESC 키로 현재 응답을 중단하고 세션을 유지합니다"_s);
    m_escChip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_escChip);

    QFont digits = ViewStyle::font(FontRole::captionMono);
    m_elapsed->setFont(digits);
    setColor(m_elapsed, ViewStyle::tint(TintRole::secondary));
    row->addWidget(m_elapsed);

    auto* affordanceRow = new QHBoxLayout(m_affordance);
    affordanceRow->setContentsMargins(0, 0, 0, 0);
    affordanceRow->setSpacing(3);
    affordanceRow->setAlignment(Qt::AlignVCenter);
    // The symbol gets a square as high as a line of the small font; refresh() renders the pixmap
    // at this width.
    const int symbolSize = QFontMetrics(ViewStyle::font(FontRole::caption2)).height();
    m_backgroundSymbol->setFixedSize(symbolSize, symbolSize);
    m_backgroundCount->setFont(ViewStyle::font(FontRole::caption2MonoDigits));
    affordanceRow->addWidget(m_backgroundSymbol);
    affordanceRow->addWidget(m_backgroundCount);
    row->addWidget(m_affordance);

    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &RunningStatusBar::tick);
    if (chat) {
        // The loop works only because the four signals have the same signature; one with other
        // parameters needs its own connect.
        for (auto signal : {&ProjectChat::currentActivityChanged, &ProjectChat::interruptAvailableChanged,
                            &ProjectChat::runStartedAtChanged, &ProjectChat::backgroundTasksChanged})
            connect(chat, signal, this, &RunningStatusBar::refresh);
    }
    // Fills the labels at once, since the chat may already be running and send no signal for it.
    refresh();
}

int RunningStatusBar::runningBackgroundTasks() const
{
    if (!m_chat)
        return 0;
    int running = 0;
    for (const BackgroundTask& task : m_chat->backgroundTasks())
        running += task.status == BackgroundTask::Status::running ? 1 : 0;
    return running;
}

qreal RunningStatusBar::backgroundOpacity() const
{
    return runningBackgroundTasks() > 0 ? 1.0 : 0.5;
}

// Can run at any time, also while the bar is hidden or without a chat; the activity then reads as
// the generic text and the Esc chip is hidden.
void RunningStatusBar::refresh()
{
    const std::optional<QString> activity = m_chat ? m_chat->currentActivity() : std::nullopt;
    m_activity->setText(activity.value_or(u"작업 중…"_s));
    m_escChip->setVisible(m_chat && m_chat->interruptAvailable());

    const int running = runningBackgroundTasks();
    const qreal opacity = backgroundOpacity();
    const QColor tint = ViewStyle::tint(TintRole::secondary, opacity);
    // The pixmap is rendered again on each refresh because its tint carries the opacity, and the
    // device pixel ratio keeps it sharp on scaled screens.
    m_backgroundSymbol->setPixmap(SymbolIcon::pixmap(u"square.stack.3d.up.fill"_s, tint,
                                                     m_backgroundSymbol->width(), devicePixelRatioF()));
    // With no running task only the count disappears; the dimmed symbol stays.
    m_backgroundCount->setVisible(running >= 1);
    m_backgroundCount->setText(QString::number(running));
    setColor(m_backgroundCount, tint);

    m_button->setAccessibleName(accessibilityLabel(activity, running));
    // Writes the elapsed time now rather than up to a second later, when the timer would first
    // fire.
    tick();
    updateTicker();
}

void RunningStatusBar::tick()
{
    const std::optional<QDateTime> started = m_chat ? m_chat->runStartedAt() : std::nullopt;
    m_elapsed->setVisible(started.has_value());
    if (started)
        m_elapsed->setText(elapsed(*started, Clock::now()));
}

void RunningStatusBar::updateTicker()
{
    // A hidden bar or a run without a start time needs no timer.
    const bool ticking = isVisible() && m_chat && m_chat->runStartedAt().has_value();
    // Starting an active QTimer restarts its interval, so refreshes arriving faster than once a
    // second would keep putting off the next tick.
    if (ticking && !m_ticker.isActive())
        m_ticker.start();
    else if (!ticking)
        m_ticker.stop();
}

// The timer stood still while the bar was hidden, so the elapsed time is brought up to date before
// ticking resumes.
void RunningStatusBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    tick();
    updateTicker();
}

void RunningStatusBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_ticker.stop();
}

// Without an activity and with 2 running tasks this gives "실행 중: 작업 중, 백그라운드 작업 2개 실행 중"; with 0
// the part from the comma on is left out.
QString RunningStatusBar::accessibilityLabel(const std::optional<QString>& activity, int running)
{
    QString label = u"실행 중: "_s + activity.value_or(u"작업 중"_s);
    if (running >= 1)
        label += u", 백그라운드 작업 "_s + QString::number(running) + u"개 실행 중"_s;
    return label;
}

QString RunningStatusBar::elapsed(const QDateTime& from, const QDateTime& to)
{
    // Milliseconds truncated toward zero.
    const qint64 s = std::max<qint64>(0, from.msecsTo(to) / 1000);
    // 59,999 ms gives 59 and shows "59s"; 60,000 ms gives 60 and shows "1m 0s".
    if (s <= 59)
        return QString::number(s) + u"s"_s;
    // Minutes are not carried into hours: 3725 s is 62 whole minutes and 5 s over.
    return QString::number(s / 60) + u"m "_s + QString::number(s % 60) + u"s"_s;
}
