#pragma once
// Running the application's own event loop in a test, and quitting it as the user does.

#include "support/Wait.h"

#include <app/DrovikApp.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/MenuBarContent.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace AppLoop {

// Runs the application's event loop until it quits; a stuck loop ends with -1 once the measure for what
// never comes has passed.
inline int run(const std::function<void()>& once)
{
    QTimer::singleShot(0, qApp, once);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
    guard.start(TestWait::childTimeoutMs);
    return QApplication::exec();
}

// "Vorn 종료" from the tray menu, as the user quits.
inline void quitFromTheTray(DrovikApp& app)
{
    MenuBarContent* menu = app.scenes().trayMenu();
    ASSERT_NE(menu, nullptr);
    menu->rebuild();
    QAction* quit = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Vorn 종료"))
            quit = action;
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(run([quit] { quit->trigger(); }), 0);
}

} // namespace AppLoop
