#pragma once
// A popover: a frameless window beside the control that opened it, closed by a click elsewhere in the
// application, by Escape or when the application loses the focus. Not a pop-up window, which any other
// window closes (a dialog opened from the popover would close it) and which assistive technology does not
// list among the application's windows. Closed while it holds the focus (Escape, a choice made in it), it
// hands the focus back to the control that opened it; Tab goes round inside it.
// Where the desktop places every window itself (Wayland), a window could not stand beside its control: the
// popover is then drawn inside the control's window, over its content.

#include <QFrame>
#include <QPointer>
#include <functional>

class Popover : public QFrame {
public:
    explicit Popover(QWidget* owner);

    // Seam: whether popovers are drawn inside their control's window (on Wayland unless a test sets it).
    static std::function<bool()>& drawnInsideWindow();

    // Sized to its content and shown `gap` below `anchor` (below `part` of it, in its coordinates, when
    // given), their left edges aligned, kept inside the window when drawn inside it.
    void showBelow(QWidget* anchor, int gap = 0, QRect part = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<QWidget> m_owner;
    bool m_inside = false;
};
