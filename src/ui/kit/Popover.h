#pragma once
// A popover: a frameless window beside the control that opened it, closed by a click elsewhere in the
// application, by Escape or when the application loses the focus. Not a pop-up window, which any other
// window closes (a dialog opened from the popover would close it) and which assistive technology does not
// list among the application's windows. Escape hands the focus back to the control that opened it.

#include <QFrame>
#include <QPointer>

class Popover : public QFrame {
public:
    explicit Popover(QWidget* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> m_owner;
};
