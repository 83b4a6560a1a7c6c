/*
 * Lays working widgets over a painted schedule row and passes their clicks on as signals of the
 * row delegate. Positions come from the delegate's partRect(), the same function that bounds the
 * painted text, so text and buttons keep clear of each other at any width. The row is held as a
 * persistent index, checked before each use, because the model can reset while the widgets still
 * exist. sync() carries state from the model to the widgets; clicks go the other way and change no
 * stored entry here.
 */
#include "ui/schedules/ScheduleRowControls.h"

#include "ui/schedules/ScheduleRow.h"
#include "ui/schedules/ScheduleRowDelegate.h"

#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

ScheduleSwitch::ScheduleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize ScheduleSwitch::sizeHint() const
{
    return {28, 16};
}

void ScheduleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted 28 by 16 the track is 25 by 13, its corner radius 6.5 and the knob 9 across.
    // The knob starts at x 3.5 when off and at 15.5 when on, which leaves a gap of 2 on either
    // side.
    const QRectF track = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? ViewStyle::tint(TintRole::accent) : ViewStyle::tint(TintRole::tertiary, 0.5));
    p.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    p.setBrush(Qt::white);
    p.drawEllipse(
        QRectF(isChecked() ? track.right() - knob - 2 : track.left() + 2, track.top() + 2, knob, knob));
    // The button is painted entirely by hand, so keyboard focus would be invisible without this
    // ring. An inset of half the pen's width keeps the stroke inside the widget.
    if (hasFocus()) {
        QPen ring(palette().color(QPalette::Highlight), 1.5);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), height() / 2.0, height() / 2.0);
    }
}

ScheduleRowControls::ScheduleRowControls(ScheduleRowDelegate& delegate, const QPersistentModelIndex& index,
                                         QWidget* parent)
    : QWidget(parent), m_delegate(delegate), m_index(index), m_toggle(new ScheduleSwitch(this)),
      m_runNow(new QPushButton(ScheduleRowDelegate::runNowLabel, this)),
      m_edit(new QPushButton(ScheduleRowDelegate::editLabel, this)), m_menu(new QToolButton(this))
{
    setFocusPolicy(Qt::NoFocus);
    for (QPushButton* button : {m_runNow, m_edit}) {
        button->setFont(ViewStyle::font(FontRole::callout));
        // Stops Return from pressing one of these buttons as a dialog's automatic default.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    m_menu->setAutoRaise(true);
    m_menu->setFocusPolicy(Qt::StrongFocus);
    m_menu->setCursor(Qt::PointingHandCursor);
    m_menu->setIcon(SymbolIcon::icon(u"ellipsis.circle"_s, ViewStyle::tint(TintRole::secondary)));
    m_menu->setIconSize({16, 16});
    // An icon-only button: one text for its tooltip and its accessible name.
    m_menu->setToolTip(menuLabel);
    m_menu->setAccessibleName(menuLabel);

    // Listens to clicked and not to toggled: sync() calls setChecked(), which emits toggled but
    // not clicked, so showing a new state does not come back as a request to change it. The row
    // number is read at the moment of the click, since the persistent index follows its row when
    // rows move.
    connect(m_toggle, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_index.isValid())
            emit m_delegate.toggled(m_index.row(), on);
    });
    connect(m_runNow, &QPushButton::clicked, this, [this] {
        if (m_index.isValid())
            emit m_delegate.runNowClicked(m_index.row());
    });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_index.isValid())
            emit m_delegate.editClicked(m_index.row());
    });
    connect(m_menu, &QToolButton::clicked, this, [this] {
        if (m_index.isValid())
            emit m_delegate.menuRequested(m_index.row(), m_menu->mapToGlobal(QPoint(0, m_menu->height())));
    });
    // Focus events go to the single controls and not to this widget, so each is watched through
    // eventFilter().
    for (QWidget* control : std::initializer_list<QWidget*>{m_toggle, m_runNow, m_edit, m_menu})
        control->installEventFilter(this);
}

void ScheduleRowControls::sync(const ScheduleRowState& row)
{
    const QString name = ScheduleRow::title(row.entry);
    // Sets the switch back to the stored state, also when a click has flipped it and the entry did
    // not follow.
    m_toggle->setChecked(row.entry.isEnabled);
    m_toggle->setToolTip(ScheduleRow::switchHelp(row.entry.isEnabled));
    m_toggle->setAccessibleName(u"자동 실행"_s);
    m_toggle->setAccessibleDescription(name + u" — "_s + ScheduleRow::switchHelp(row.entry.isEnabled));
    // A running entry cannot be started a second time from its row.
    m_runNow->setEnabled(!row.isRunning);
    // The same buttons repeat on every row: the row's name tells them apart to a screen reader.
    m_runNow->setAccessibleDescription(name);
    m_edit->setAccessibleDescription(name);
    m_menu->setAccessibleDescription(name);
}

void ScheduleRowControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    using Part = ScheduleRowDelegate::Part;
    // The widget's own rectangle stands in for the row, so it must cover the whole row for the
    // parts to land where the delegate expects them.
    const QRect row = rect();
    m_toggle->setGeometry(m_delegate.partRect(row, Part::toggle));
    m_runNow->setGeometry(m_delegate.partRect(row, Part::runNow));
    m_edit->setGeometry(m_delegate.partRect(row, Part::edit));
    m_menu->setGeometry(m_delegate.partRect(row, Part::menu));
    // Only the controls take the pointer; the rest of the row is the list's (selection, tooltips).
    QRegion mask;
    for (QWidget* control : std::initializer_list<QWidget*>{m_toggle, m_runNow, m_edit, m_menu})
        mask += control->geometry().adjusted(-2, -2, 2, 2);
    setMask(mask);
}

bool ScheduleRowControls::eventFilter(QObject* watched, QEvent* event)
{
    // A control reached with Tab makes its row the list's current one, scrolled into view.
    if (event->type() == QEvent::FocusIn && m_index.isValid())
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
                // The search climbs through the parents because widgets laid over an item view sit
                // on its viewport, not directly on the view. The event is not consumed, so the
                // control still receives its focus.
                view->setCurrentIndex(m_index);
                view->scrollTo(m_index);
                break;
            }
    return QWidget::eventFilter(watched, event);
}
