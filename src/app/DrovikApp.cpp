#include "DrovikApp.h"

#include "AppDelegate.h"

#include <core/storage/AttachmentCache.h>
#include <platform/SingleInstance.h>
#include <runtime/Runtime.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/WindowId.h>

#include <QApplication>

DrovikApp::DrovikApp(QObject* parent) : QObject(parent), m_delegate(std::make_unique<AppDelegate>())
{
    // Not awaited: launch goes on while old attachments are pruned.
    (void)AttachmentCache::pruneAtLaunch();

    m_scenes = std::make_unique<DrovikScenes>(m_delegate->runtime(), m_delegate->updater());
    // The application stays when its last window closes only where its tray icon can bring it back.
    QApplication::setQuitOnLastWindowClosed(!m_scenes->hasTrayIcon() ||
                                            AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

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

void DrovikApp::launch()
{
    m_delegate->applicationDidFinishLaunching();
    m_scenes->windows().openWindow(WindowId::main());
}

void DrovikApp::answerLaterStarts(SingleInstance& instance)
{
    connect(&instance, &SingleInstance::showRequested, this, [this](const QString& activationToken) {
        // Wayland gives the focus only to a window that presents the token the desktop gave that start.
        if (!activationToken.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
        m_scenes->showMainWindow();
    });
}
