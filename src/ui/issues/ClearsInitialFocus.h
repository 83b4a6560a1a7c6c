#pragma once
// Placed on the issue window: when the window becomes active with no control of its own focused, the
// platform gives keyboard focus to the first control of the focus chain, which is the header's folder-menu
// button, and Space would open that menu. This takes such focus away, on the window's first activation and
// on every later one; a text field or list that holds the focus keeps it, and a control the user focused
// keeps it through later activations.

#include <QObject>
#include <QPointer>
#include <QWidget>

class ClearsInitialFocus : public QObject {
    Q_OBJECT
public:
    explicit ClearsInitialFocus(QWidget* window);

    // The check of the window's first activation has run.
    bool settled() const { return m_settled; }
    // A menu or picker control: a tool or push button that opens a menu, or a combo box.
    static bool isPopupControl(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One turn after an activation: the focus the platform chose then is taken from a pop-up control.
    // The first activation clears whatever pop-up control holds the focus; later ones only one the platform
    // picked because the window had none.
    void clearIfAppAssigned(bool pickedByPlatform);

    QPointer<QWidget> m_window;
    bool m_settled = false;
    // Activations are counted so an older pending check gives way to a newer one.
    int m_activation = 0;
};
