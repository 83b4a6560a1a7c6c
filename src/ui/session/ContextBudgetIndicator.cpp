/*
 * Keeps a one-line context gauge in step with a chat and opens a popover with the details when its
 * button is clicked. The chat's change signals lead to refresh(), which recomputes the gauge,
 * feeds the line and tooltip, and passes new inputs to the detail while it is open. Actions travel
 * the other way: the detail's callbacks come back here and are forwarded to the chat or to the
 * replaceable functions. The open flag, the popover pointer and the detail pointer belong together
 * and are reset by the popover's hide callback, however it was closed.
 */
#include "ContextBudgetIndicator.h"

#include "ContextBudgetLine.h"

#include <agent/session/ProjectChat.h>
#include <platform/FileReveal.h>
#include <runtime/ProjectService.h>
#include <ui/kit/RowButton.h>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPopoverWidth = 400;
constexpr int kPopoverMaxHeight = 560;

// The popover window: closing it by a click outside tells the gauge.
class Popover : public QFrame {
public:
    Popover(std::function<void()> onHide, QWidget* parent)
        : QFrame(parent, Qt::Popup), m_onHide(std::move(onHide))
    {
        setFrameShape(QFrame::StyledPanel);
        // Every opening builds a new popover. Qt deletes a closed one through deleteLater, so a
        // detail button whose click closes the popover still exists until control returns to the
        // event loop.
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        // The callback is emptied before it is called, so it runs at most once even if the window
        // is hidden again.
        if (auto onHide = std::exchange(m_onHide, nullptr))
            onHide();
    }

private:
    std::function<void()> m_onHide;
};

} // namespace

ContextBudgetIndicator::ContextBudgetIndicator(ProjectChat* chat, bool isActive, QWidget* parent)
    : ContextBudgetIndicator(chat, nullptr, isActive, parent)
{}

ContextBudgetIndicator::ContextBudgetIndicator(ProjectChat* chat, ProjectService* projects, bool isActive,
                                               QWidget* parent)
    : QWidget(parent), m_chat(chat), m_isActive(isActive), m_button(new RowButton(this)),
      m_line(new ContextBudgetLine(std::nullopt, false, m_button))
{
    revealFile = [](const QString& path, FileReveal::Answer answered) { FileReveal::reveal(path, answered); };
    if (projects) {
        // The function may be called after the service is destroyed, so it holds a guarded
        // pointer. Without projects it stays empty, which optimize() checks for.
        QPointer<ProjectService> service(projects);
        onOptimizeMemoryFile = [service](const QString& alias, const QString& path, qint64 tokens,
                                         const std::optional<QString>& share) {
            if (service)
                service->optimizeMemoryFile(alias, path, tokens, share);
        };
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->row()->addWidget(m_line);
    m_button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_button, &RowButton::clicked, this, [this] {
        // The click that closed the popover from outside lands here too; it must not reopen it.
        if (!m_showDetail && m_closedAt.isValid() && m_closedAt.elapsed() < 250)
            return;
        setShowDetail(!m_showDetail);
    });
    if (chat) {
        // One loop can connect these because the member pointers all have the same type; a signal
        // with other parameters needs its own connect. A model change is connected separately
        // since it also asks for a measurement.
        for (auto signal :
             {&ProjectChat::contextLiveChanged, &ProjectChat::contextBaselineChanged,
              &ProjectChat::contextBaselineLoadingChanged, &ProjectChat::contextBaselineErrorChanged,
              &ProjectChat::slashCommandsChanged, &ProjectChat::composerInputChanged})
            connect(chat, signal, this, &ContextBudgetIndicator::refresh);
        connect(chat, &ProjectChat::modelChanged, this, [this] {
            refresh();
            if (m_isActive)
                m_chat->refreshContextBaseline(false);
        });
    }
    refresh();
}

std::optional<ContextGauge> ContextBudgetIndicator::gauge() const
{
    if (!m_chat)
        return std::nullopt;
    return ContextGauge::make(m_chat->contextLive(), m_chat->contextBaseline());
}

// Before the first show this just stores the flag, and showEvent() does the measuring. After that,
// each change to true measures at once.
void ContextBudgetIndicator::setActive(bool isActive)
{
    if (m_isActive == isActive)
        return;
    m_isActive = isActive;
    if (m_shown)
        measureIfActive();
}

// Only the first show measures; hiding and showing the gauge again does not ask for another
// baseline.
void ContextBudgetIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    measureIfActive();
}

// Automatic measurements pass false to the chat; the detail's refresh button passes true.
void ContextBudgetIndicator::measureIfActive()
{
    if (m_isActive && m_chat)
        m_chat->refreshContextBaseline(false);
}

void ContextBudgetIndicator::refresh()
{
    const std::optional<ContextGauge> current = gauge();
    m_line->set(current, m_chat && m_chat->contextBaselineLoading());
    const QString help = ContextBudgetLine::helpText(current);
    m_button->setToolTip(help);
    m_button->setAccessibleName(help);
    // The line has its new text by now, so the button can take its new size before the outer
    // layout is told. Doing this earlier would size it for the old figure.
    m_button->adjustSize();
    m_button->updateGeometry();
    updateGeometry();
    if (m_detail && m_chat) {
        m_detail->set(detailInputs(*m_chat));
        fitPopover();
    }
    emit lineChanged();
}

// Does not emit lineChanged, so a listener that folds the gauge in response to that signal does
// not trigger itself.
void ContextBudgetIndicator::setFolded(bool folded)
{
    if (m_line->isFolded() == folded)
        return;
    m_line->setFolded(folded);
    m_button->adjustSize();
    m_button->updateGeometry();
    updateGeometry();
}

bool ContextBudgetIndicator::isFolded() const
{
    return m_line->isFolded();
}

int ContextBudgetIndicator::unfoldedMinimumWidth() const
{
    const QMargins around = layout()->contentsMargins();
    return m_line->unfoldedMinimumWidth() + around.left() + around.right();
}

// Needs the detail to hold its current inputs, because its height decides the side, the height and
// the scroll bar. Example: screen rows 0 to 539, a gauge 20 high at 480, content 600, frame 2.
// Below leaves 539 - 503 = 36, above leaves 476, and wanted is min(602, 560) = 560. It goes above
// with height 476, top at 480 - 4 - 476 = 0, and scrolls since 602 > 476.
void ContextBudgetIndicator::fitPopover()
{
    if (!m_popover || !m_detail)
        return;
    auto* scroll = m_popover->findChild<QScrollArea*>(u"detailScroll"_s);
    if (!scroll)
        return;
    // Under the gauge, or above it where there is more room; never taller than the screen leaves on that
    // side (a 1080p screen at 200 % is 540 points), the rest scrolls.
    const QRect gauge(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
    const QScreen* screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : gauge.adjusted(-10000, -10000, 10000, 10000);
    const int below = area.bottom() - (gauge.bottom() + 4);
    const int above = gauge.top() - 4 - area.top();
    // The scroll bar is decided before layout: one that appears afterwards would narrow the detail below
    // the width its height was measured for, and wrapped texts would be squeezed.
    const int frame = 2 * m_popover->frameWidth();
    const int inner = kPopoverWidth - frame;
    // A widget without height-for-width reports -1 here, so its size hint is used instead.
    int content = m_detail->heightForWidth(inner);
    if (content <= 0)
        content = m_detail->sizeHint().height();
    const int wanted = std::min(content + frame, kPopoverMaxHeight);
    const bool underneath = wanted <= below || below >= above;
    // The floor keeps at least one pixel inside the frame when neither side has room.
    const int height = std::max(frame + 1, std::min(wanted, underneath ? below : above));
    scroll->setVerticalScrollBarPolicy(content + frame > height ? Qt::ScrollBarAlwaysOn
                                                                : Qt::ScrollBarAlwaysOff);
    m_popover->resize(kPopoverWidth, height);
    QPoint at(gauge.center().x() - kPopoverWidth / 2,
              underneath ? gauge.bottom() + 4 : gauge.top() - 4 - height);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. On an area from 0 to 359 the bound would be 359 - 400 = -41; it becomes 0 and the
    // popover starts at the left edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - kPopoverWidth)));
    m_popover->move(at);
}

ContextBudgetDetail::Inputs ContextBudgetIndicator::detailInputs(const ProjectChat& chat)
{
    ContextBudgetDetail::Inputs inputs;
    inputs.gauge = ContextGauge::make(chat.contextLive(), chat.contextBaseline());
    inputs.baseline = chat.contextBaseline();
    // The hints are computed from inputs.gauge, so the gauge must be assigned first. The command
    // is looked up without its slash.
    inputs.hints = ContextDietHint::make(chat.contextBaseline(), inputs.gauge,
                                         chat.slashCommands().contains(u"compact"_s));
    inputs.loading = chat.contextBaselineLoading();
    inputs.error = chat.contextBaselineError();
    // Input of nothing but spaces or line breaks counts as empty.
    inputs.composerIsEmpty = chat.composerInput().trimmed().isEmpty();
    return inputs;
}

// The path must equal the item's name exactly, and the first match wins. Without a baseline the
// result is 0 and no share. With a baseline but no such file, the share is still asked for, with 0
// tokens. A file of 1200 tokens in a baseline of 24000 gives 1200 and share(1200, 24000).
std::pair<qint64, std::optional<QString>>
ContextBudgetIndicator::memoryFileFigures(const std::optional<ContextBaseline>& baseline, const QString& path)
{
    if (!baseline)
        return {0, std::nullopt};
    qint64 tokens = 0;
    if (const auto section = baseline->section(u"Memory Files"_s)) {
        for (const ContextItem& item : section->items) {
            if (item.name == path) {
                tokens = item.tokens;
                break;
            }
        }
    }
    return {tokens, ContextDietHint::share(tokens, baseline->used)};
}

// The flag changes before the popover does, so the hide callback that runs inside closePopover()
// finds it already false.
void ContextBudgetIndicator::setShowDetail(bool show)
{
    if (m_showDetail == show)
        return;
    m_showDetail = show;
    if (show)
        openPopover();
    else
        closePopover();
}

void ContextBudgetIndicator::openPopover()
{
    if (!m_chat)
        return;
    QPointer<ContextBudgetIndicator> self(this);
    auto* popover = new Popover(
        [self] {
            if (!self)
                return;
            self->m_popover = nullptr;
            self->m_detail = nullptr;
            self->m_showDetail = false;
            // Starts the 250 ms in which the button ignores a click: one arriving 40 ms after the
            // popover hides is dropped, one after 300 ms opens it again.
            self->m_closedAt.start();
        },
        this);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(popover);
    scroll->setObjectName(u"detailScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No stop of its own: the keyboard goes from control to control, each named, and the area follows it.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* detail = new ContextBudgetDetail(scroll);
    detail->set(detailInputs(*m_chat));
    detail->onRefresh = [self] {
        if (self && self->m_chat)
            self->m_chat->refreshContextBaseline(true);
    };
    // A note that comes up under the button makes the popover taller.
    detail->onReveal = [self](const QString& path, FileReveal::Answer answered) {
        if (self && self->revealFile)
            self->revealFile(path, [self, answered](bool shown) {
                // The detail gets its answer first, so that a note it adds is included in the
                // height measured next.
                if (answered)
                    answered(shown);
                if (self)
                    self->fitPopover();
            });
    };
    detail->onOptimize = [self](const QString& path) {
        if (self)
            self->optimize(path);
    };
    detail->onInsertCompact = [self] {
        if (self)
            self->insertCompact();
    };
    scroll->setWidget(detail);
    layout->addWidget(scroll);
    m_popover = popover;
    m_detail = detail;

    popover->setFixedWidth(kPopoverWidth);
    // Size and position are set before show(), so the popover does not appear somewhere else
    // first.
    fitPopover();
    popover->show();
    // Opened, the popover holds the keyboard on its first control: Tab walks on from there.
    detail->focusFirstStop();
}

void ContextBudgetIndicator::closePopover()
{
    if (QFrame* popover = m_popover) {
        // close() runs the hide callback synchronously and schedules deletion. Clearing the plain
        // pointers first keeps refresh() and fitPopover() from reaching the closing window.
        m_popover = nullptr;
        m_detail = nullptr;
        popover->close();
    }
}

// Figures come from the chat's baseline at the time of the click. The popover closes even when no
// optimize function is set.
void ContextBudgetIndicator::optimize(const QString& path)
{
    if (!m_chat)
        return;
    const auto [tokens, share] = memoryFileFigures(m_chat->contextBaseline(), path);
    if (onOptimizeMemoryFile)
        onOptimizeMemoryFile(m_chat->alias(), path, tokens, share);
    setShowDetail(false);
}

// Puts the command in the composer without sending it, then closes the popover.
void ContextBudgetIndicator::insertCompact()
{
    if (m_chat)
        m_chat->setComposerInput(u"/compact"_s);
    setShowDetail(false);
}
