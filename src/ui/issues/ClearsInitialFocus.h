#pragma once
// Placed on the issue window: when the window first becomes active, the platform gives keyboard focus to
// the first control of the focus chain, which is the header's folder-menu button. This takes that focus
// away once, so the window opens with no pop-up control focused; a text field or list that holds the
// focus keeps it, and later focus changes (the user's own clicks included) are never touched.

#include <QObject>
#include <QPointer>
#include <QWidget>

class ClearsInitialFocus : public QObject {
    Q_OBJECT
public:
    explicit ClearsInitialFocus(QWidget* window);

    // The one check has run in an active window.
    bool settled() const { return m_settled; }
    // A menu or picker control: a tool or push button that opens a menu, or a combo box.
    static bool isPopupControl(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearIfAppAssigned();

    QPointer<QWidget> m_window;
    bool m_settled = false;
};
