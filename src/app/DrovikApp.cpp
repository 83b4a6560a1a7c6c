#include "DrovikApp.h"

#include "AppDelegate.h"

#include <core/storage/AttachmentCache.h>
#include <platform/SingleInstance.h>
#include <platform/StartupNotification.h>
#include <runtime/Runtime.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/QuitController.h>
#include <ui/shell/WindowId.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <memory>

DrovikApp::DrovikApp(QObject* parent) : QObject(parent), m_delegate(std::make_unique<AppDelegate>())
{
    if (onBuilt())
        onBuilt()(*this);
    // Not awaited: launch goes on while old attachments are pruned.
    (void)AttachmentCache::pruneAtLaunch();

    m_scenes = std::make_unique<DrovikScenes>(m_delegate->runtime(), m_delegate->updater());
    // The quit has settled every edit and closed the windows: the loop ends, and the delegate's
    // termination path runs.
    m_delegate->setQuit(&m_scenes->quit());
    connect(&m_scenes->quit(), &QuitController::ended, this,
            [](int status) { QCoreApplication::exit(status); });
    // The application stays when its last window closes only where its tray icon can bring it back, and only
    // while that tray is there.
    const auto followTray = [this] {
        QApplication::setQuitOnLastWindowClosed(
            !m_scenes->hasTrayIcon() || AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    };
    followTray();
    connect(m_scenes.get(), &DrovikScenes::trayIconChanged, this, followTray);

    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_delegate->applicationWillTerminate(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_delegate->applicationDidBecomeActive();
    });
}

DrovikApp::~DrovikApp()
{
    // Windows hold the controller; they close before the delegate lets it go.
    m_scenes.reset();
    m_delegate.reset();
}

std::function<void(DrovikApp&)>& DrovikApp::onBuilt()
{
    static std::function<void(DrovikApp&)> hook;
    return hook;
}

void DrovikApp::launch()
{
    m_delegate->applicationDidFinishLaunching();
    // The desktop's activation token, where it gave one, is Qt's to take for this window (Wayland's takes it
    // from the environment once); no child gets it (ChildProcess::systemEnvironment()).
    m_scenes->windows().openWindow(WindowId::main());
}

void DrovikApp::answerLaterStarts(SingleInstance& instance)
{
    auto startupId = std::make_shared<QString>();
    connect(&instance, &SingleInstance::startupIdGiven, this,
            [startupId](const QString& id) { *startupId = id; });
    connect(&instance, &SingleInstance::showRequested, this, [this, startupId](const QString&) {
        // Qt takes a window's activation token only from the environment, which is not changed
        // while other threads may read it: the window asks for the focus with a token of its own,
        // which a Wayland desktop may answer by only marking it.
        m_scenes->showMainWindow();
        // The launcher that made this request shows a busy cursor until it hears the start is
        // complete.
        if (!startupId->isEmpty()) {
            QWidget* main = m_scenes->windows().window(WindowId::main());
            StartupNotification::complete(*startupId, main ? main->windowHandle() : nullptr);
            startupId->clear();
        }
    });
}
