#pragma once
// The controls of one schedule row as real widgets, so the keyboard and assistive technology reach them:
// the switch, "지금 실행", "편집" and the menu button. The list lays it over the painted row; it is masked to
// its controls, so clicks and tooltips elsewhere on the row stay the list's.

#include <QAbstractButton>
#include <QPersistentModelIndex>
#include <QWidget>

class QPushButton;
class QToolButton;
class ScheduleRowDelegate;
struct ScheduleRowState;

// The on/off switch of a row: a checkable button drawn as a capsule.
class ScheduleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScheduleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ScheduleRowControls : public QWidget {
    Q_OBJECT
public:
    static inline const QString menuLabel = QStringLiteral("더 보기");

    ScheduleRowControls(ScheduleRowDelegate& delegate, const QPersistentModelIndex& index,
                        QWidget* parent = nullptr);

    // Takes the row's current state: the switch position, whether "지금 실행" is offered, the names.
    void sync(const ScheduleRowState& row);

    ScheduleSwitch* toggle() const { return m_toggle; }
    QPushButton* runNow() const { return m_runNow; }
    QPushButton* edit() const { return m_edit; }
    QToolButton* menu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScheduleRowDelegate& m_delegate;
    QPersistentModelIndex m_index;
    ScheduleSwitch* m_toggle;
    QPushButton* m_runNow;
    QPushButton* m_edit;
    QToolButton* m_menu;
};
