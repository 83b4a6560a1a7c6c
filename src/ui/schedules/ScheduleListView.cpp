#include "ui/schedules/ScheduleListView.h"

#include "ui/schedules/ScheduleListBody.h"

#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageRecorder.h>
#include <runtime/WindowTracker.h>
#include <ui/kit/WindowKeys.h>

#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ScheduleListView::ScheduleListView(ScheduleSupervisor& schedules, ProjectService& projects,
                                   WindowTracker& windows, Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_windows(windows), m_preferences(preferences),
      m_body(new ScheduleListBody(schedules, projects, preferences))
{
    setWindowTitle(u"반복 작업"_s);
    setMinimumSize(720, 460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
}

// Restoring a minimized window (or its host) arrives as a spontaneous show, minimizing as a spontaneous
// hide: neither opens nor closes the window.
void ScheduleListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    m_windows.setScheduleWindowOpen(true);
    // Opened from a menu or its keys, the window is worked by the keyboard from the start: the control
    // that holds the focus shows it.
    setAttribute(Qt::WA_KeyboardFocusChange);
    UsageRecorder::record(FeatureSignal::scheduleWindowOpened, m_preferences);
}

void ScheduleListView::keyPressEvent(QKeyEvent* event)
{
    // Return on a focused button presses it, as Space does; buttons outside a dialog leave it unheard.
    if (WindowKeys::pressFocusedButton(*this, event))
        return;
    QWidget::keyPressEvent(event);
}

void ScheduleListView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_windows.setScheduleWindowOpen(false);
}
