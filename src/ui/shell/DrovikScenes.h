#pragma once
// Every scene of the application, declared once over the one controller: the main window, the per-project
// issue and version windows, the schedules and usage windows, the settings window and the tray icon.

#include "ui/shell/WindowRegistry.h"

#include <QObject>
#include <functional>

class QSystemTrayIcon;
class Runtime;

class DrovikScenes : public QObject {
    Q_OBJECT
public:
    explicit DrovikScenes(Runtime& runtime, QObject* parent = nullptr);
    ~DrovikScenes() override;

    WindowRegistry& windows() { return m_windows; }
    // Without a tray icon the desktop offers no way back to a running application with no window.
    bool hasTrayIcon() const { return m_tray != nullptr; }

    // Called when the user asks for the application from its tray icon (the desktop's "reopen").
    std::function<void()> onReopen;

private:
    void declareScenes();
    void installTrayIcon();

    Runtime& m_runtime;
    WindowRegistry m_windows;
    QSystemTrayIcon* m_tray = nullptr;
};
