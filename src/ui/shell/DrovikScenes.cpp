#include "DrovikScenes.h"

#include "ui/schedules/ScheduleListView.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/WindowId.h"
#include "ui/version/VersionWindowView.h"

#include <core/Preferences.h>
#include <runtime/Runtime.h>

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

DrovikScenes::DrovikScenes(Runtime& runtime, QObject* parent) : QObject(parent), m_runtime(runtime)
{
    declareScenes();
    installTrayIcon();
}

DrovikScenes::~DrovikScenes() = default;

void DrovikScenes::declareScenes()
{
    Runtime& runtime = m_runtime;
    // A per-project window opened without a value is for the first registered project (or none).
    auto firstAlias = [&runtime] {
        const auto& entries = runtime.catalogEntries();
        return entries.isEmpty() ? QString() : entries.first().alias;
    };

    auto mainWindow = [this, &runtime](const QString&) -> QWidget* {
        return new ContentView(runtime, m_windows);
    };
    m_windows.declare({WindowId::main(), u"Vorn"_s, std::nullopt, false, {}, mainWindow});
    // The remaining scenes get their content when their views exist.
    m_windows.declare({WindowId::issues(), u"이슈"_s, QSize(900, 640), true, firstAlias, {}});
    auto versionWindow = [&runtime](const QString& alias) -> QWidget* {
        return new VersionWindowView(runtime, alias);
    };
    m_windows.declare({WindowId::version(), u"형상관리"_s, QSize(460, 680), true, firstAlias, versionWindow});
    auto schedulesWindow = [&runtime](const QString&) -> QWidget* {
        return new ScheduleListView(runtime, Preferences::shared());
    };
    m_windows.declare({WindowId::schedules(), u"반복 작업"_s, QSize(880, 620), false, {}, schedulesWindow});
    m_windows.declare({WindowId::usage(), u"내 사용 통계"_s, QSize(560, 620), false, {}, {}});
    m_windows.declare({WindowId::settings(), QString(), std::nullopt, false, {}, {}});
}

void DrovikScenes::installTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(QIcon::fromTheme(u"utilities-terminal"_s, QApplication::windowIcon()), this);
    m_tray->setToolTip(u"Vorn"_s);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && onReopen)
            onReopen();
    });
    m_tray->show();
}
