#include "DrovikScenes.h"

#include "ui/issues/IssueTrackerBody.h"
#include "ui/issues/IssueTrackerView.h"
#include "ui/kit/WindowKeys.h"
#include "ui/schedules/ScheduleListView.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MenuBarContent.h"
#include "ui/shell/ShellSeams.h"
#include "ui/shell/Updater.h"
#include "ui/shell/WindowId.h"
#include "ui/status/SettingsOpener.h"
#include "ui/status/SettingsWindowView.h"
#include "ui/status/UsageStatsView.h"
#include "ui/version/VersionWindowView.h"

#include <core/prefs/KeepAwakeController.h>
#include <core/prefs/Preferences.h>
#include <runtime/Runtime.h>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

DrovikScenes::DrovikScenes(Runtime& runtime, QObject* parent)
    : QObject(parent), m_runtime(runtime), m_ownUpdater(std::make_unique<Updater>(Preferences::shared())),
      m_updater(m_ownUpdater.get())
{
    declareScenes();
    installTrayIcon();
}

DrovikScenes::DrovikScenes(Runtime& runtime, Updater& updater, QObject* parent)
    : QObject(parent), m_runtime(runtime), m_updater(&updater)
{
    declareScenes();
    installTrayIcon();
}

DrovikScenes::~DrovikScenes()
{
    // Both hooks hold the registry these scenes own.
    m_runtime.windowTracker().openMainWindow = {};
    m_runtime.windowTracker().openIssuesWindow = {};
    m_runtime.trayAvailable = {};
    SettingsOpener::setShowSettingsWindow({});
    if (Updater::shared() == m_updater)
        Updater::setShared(nullptr);
    // The menu has no parent widget; it goes with the scenes, after the icon that shows it.
    delete m_tray;
    m_tray = nullptr;
    delete m_trayMenu;
    m_trayMenu = nullptr;
}

namespace {

// The bundled picture drawn at the sizes panels and title bars ask for, so no icon theme is needed. Drawn
// when something first asks for it, not while the first window is being built.
class ApplicationIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().pixmap(size, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().availableSizes(mode, state);
    }
    bool isNull() override { return drawn().isNull(); }
    QIconEngine* clone() const override { return new ApplicationIconEngine; }
    QString key() const override { return u"vorn-application"_s; }

private:
    static const QIcon& drawn()
    {
        static const QIcon icon = [] {
            QIcon made;
            QSvgRenderer renderer(u":/icons/app/vorn.svg"_s);
            if (!renderer.isValid())
                return made;
            for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
                QPixmap pixmap(side, side);
                pixmap.fill(Qt::transparent);
                QPainter painter(&pixmap);
                renderer.render(&painter);
                painter.end();
                made.addPixmap(pixmap);
            }
            return made;
        }();
        return icon;
    }
};

} // namespace

QIcon DrovikScenes::applicationIcon()
{
    static const QIcon icon(new ApplicationIconEngine);
    return icon;
}

std::function<bool()>& DrovikScenes::trayAvailable()
{
    static std::function<bool()> available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return available;
}

void DrovikScenes::declareScenes()
{
    Runtime& runtime = m_runtime;
    // A per-project window opened without a value is for the first registered project (or none).
    auto firstAlias = [&runtime] {
        const auto& entries = runtime.projectService().catalogEntries();
        return entries.isEmpty() ? QString() : entries.first().alias;
    };

    auto mainWindow = [this, &runtime](const QString&) -> QWidget* {
        auto* view = new ContentView(runtime, m_windows);
        view->takeOverLooks(m_mainLooks);
        view->installEventFilter(this);
        return view;
    };
    // Closed to the tray and opened again, the main window comes back as it was left.
    m_windows.declare({WindowId::main(), u"Vorn"_s, std::nullopt, false, {}, mainWindow, true});
    // The remaining scenes get their content when their views exist.
    auto issuesWindow = [this, &runtime](const QString& alias) -> QWidget* {
        auto* view = new IssueTrackerView(runtime.projectService(), runtime.windowTracker(),
                                          runtime.auditLogger(), alias);
        view->configureBody = [this](IssueTrackerBody& body) {
            body.openMainWindow = [this] { showMainWindow(); };
        };
        if (IssueTrackerBody* body = view->body())
            view->configureBody(*body);
        return withWindowKeys(view, false);
    };
    m_windows.declare({WindowId::issues(), u"이슈"_s, QSize(900, 640), true, firstAlias, issuesWindow});
    // Chat links, the sidebar and the tray open a project's issue window through the controller.
    runtime.windowTracker().openIssuesWindow = [this](const QString& alias) {
        m_windows.openWindow(WindowId::issues(), alias);
    };
    auto versionWindow = [this, &runtime](const QString& alias) -> QWidget* {
        return withWindowKeys(new VersionWindowView(runtime.projectService(), runtime.scheduleSupervisor(),
                                                    runtime.windowTracker(), alias),
                              false);
    };
    m_windows.declare({WindowId::version(), u"형상관리"_s, QSize(460, 680), true, firstAlias, versionWindow});
    auto schedulesWindow = [this, &runtime](const QString&) -> QWidget* {
        return withWindowKeys(new ScheduleListView(runtime.scheduleSupervisor(), runtime.projectService(),
                                                   runtime.windowTracker(), Preferences::shared()),
                              false);
    };
    m_windows.declare({WindowId::schedules(), u"반복 작업"_s, QSize(880, 620), false, {}, schedulesWindow});
    auto usageWindow = [this, &runtime](const QString&) -> QWidget* {
        return withWindowKeys(new UsageStatsView(runtime.usageService()), false);
    };
    m_windows.declare({WindowId::usage(), u"내 사용 통계"_s, QSize(560, 620), false, {}, usageWindow});
    // The settings window closes with Escape too, as settings windows do.
    auto settingsWindow = [this, &runtime](const QString&) -> QWidget* {
        return withWindowKeys(new SettingsWindowView(runtime.accountService(),
                                                     ShellSeams::externalURLOpener(runtime),
                                                     Preferences::shared(), KeepAwakeController::shared()),
                              true);
    };
    m_windows.declare({WindowId::settings(), u"설정"_s, std::nullopt, false, {}, settingsWindow});
    SettingsOpener::setShowSettingsWindow([this] { m_windows.openWindow(WindowId::settings()); });
}

bool DrovikScenes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close)
        if (auto* view = qobject_cast<ContentView*>(watched))
            m_mainLooks = view->looks();
    return QObject::eventFilter(watched, event);
}

void DrovikScenes::showMainWindow()
{
    if (QWidget* main = m_windows.openWindow(WindowId::main()))
        main->activateWindow();
}

QWidget* DrovikScenes::withWindowKeys(QWidget* window, bool escapeCloses)
{
    WindowKeys::install(*window, escapeCloses, [this] { showMainWindow(); });
    return window;
}

void DrovikScenes::installTrayIcon()
{
    const QIcon icon = applicationIcon();
    QApplication::setWindowIcon(icon);
    Updater::setShared(m_updater);
    m_trayMenu = new MenuBarContent(m_runtime, *m_updater, m_windows);
    const std::function<bool()>& available = trayAvailable();
    m_runtime.trayAvailable = [] {
        const std::function<bool()>& shown = trayAvailable();
        return shown && shown();
    };
    if (!available || !available())
        return;
    m_tray = new QSystemTrayIcon(icon, this);
    m_tray->setToolTip(u"Vorn"_s);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && onReopen)
            onReopen();
    });
    m_tray->setContextMenu(m_trayMenu);
    m_tray->show();
}
