#include "WindowRegistry.h"

#include "ui/kit/AccessibleWindows.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/WindowKeys.h"
#include "ui/kit/WindowReturn.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

using namespace Qt::StringLiterals;

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent)
{
    // What every window of the application shares: the keyboard focus drawn, a window's name and role
    // told to assistive technology, the activation given back when a dialog over it closes, and Escape
    // left to a popup open over it.
    FocusRing::install();
    AccessibleWindows::install();
    WindowReturn::install();
    WindowKeys::installPopupEscape();
}

WindowRegistry::~WindowRegistry()
{
    for (const QPointer<QWidget>& window : std::as_const(m_windows))
        delete window.data();
}

void WindowRegistry::declare(Scene scene)
{
    for (Scene& existing : m_scenes) {
        if (existing.id == scene.id) {
            existing = std::move(scene);
            return;
        }
    }
    m_scenes.append(std::move(scene));
}

std::optional<WindowRegistry::Scene> WindowRegistry::scene(const QString& id) const
{
    for (const Scene& scene : m_scenes)
        if (scene.id == id)
            return scene;
    return std::nullopt;
}

QStringList WindowRegistry::sceneIds() const
{
    QStringList ids;
    for (const Scene& scene : m_scenes)
        ids.append(scene.id);
    return ids;
}

QWidget* WindowRegistry::openWindow(const QString& id, const std::optional<QString>& value)
{
    const std::optional<Scene> found = scene(id);
    if (!found || !found->content)
        return nullptr;
    QString windowValue;
    if (found->keyed)
        windowValue = value ? *value : (found->defaultValue ? found->defaultValue() : QString());
    QPointer<QWidget>& slot = m_windows[key(id, windowValue)];
    if (!slot) {
        QWidget* window = found->content(windowValue);
        if (!window)
            return nullptr;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(found->title);
        if (found->defaultSize)
            window->resize(*found->defaultSize);
        ScreenFit::fitNewWindow(*window);
        // Only a window that keeps its place comes back where it was left.
        if (found->keepsPlace) {
            if (const auto left = m_closedGeometry.constFind(key(id, windowValue));
                left != m_closedGeometry.cend())
                window->restoreGeometry(*left);
            window->installEventFilter(this);
        }
        slot = window;
    }
    // A minimised window comes back as it was before. Wayland lets no application undo a minimise or raise
    // its own window, and does not tell it that the window was minimised: there a shown window without the
    // focus is mapped anew, which brings it back in front. Not under an open dialog, which stands on it.
    const bool remap = slot->isVisible() && !slot->isActiveWindow() && !QApplication::activeModalWidget() &&
                       QGuiApplication::platformName().startsWith(u"wayland"_s);
    if (slot->isMinimized())
        slot->setWindowState(slot->windowState() & ~Qt::WindowMinimized);
    if (remap)
        slot->hide();
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

void WindowRegistry::dismissWindow(const QString& id, const QString& value)
{
    const std::optional<Scene> found = scene(id);
    if (!found)
        return;
    if (QWidget* w = window(id, found->keyed ? value : QString()))
        w->close();
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
            if (it.value() == watched) {
                m_closedGeometry.insert(it.key(), it.value()->saveGeometry());
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

QWidget* WindowRegistry::window(const QString& id, const QString& value) const
{
    return m_windows.value(key(id, value));
}

bool WindowRegistry::hasVisibleWindow(const QWidget* besides) const
{
    for (const QPointer<QWidget>& window : m_windows)
        if (window && window != besides && window->isVisible())
            return true;
    return false;
}
