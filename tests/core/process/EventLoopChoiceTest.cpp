/*
 * Checks the choice between Qt's own event loop and glib's, first as a decision on made-up
 * surroundings, then as it took effect in this process. The table's cases go through a Situation
 * whose lookups answer from the case alone, so the machine's desktop and variables do not sway
 * them. The last test reads the live dispatcher and a child's environment instead, and is skipped
 * where Qt's loop was not chosen.
 */
#include <core/process/EventLoopChoice.h>

#include "support/Wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Case {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    QHash<QByteArray, QByteArray> environment;
    QList<QByteArray> arguments;
    bool gtkThemeInstalled;
    // False also where QT_NO_GLIB is already set, even to "1": the choice is then the user's, not
    // this function's.
    bool choosesQtLoop;
};

class EventLoopChoiceCase : public ::testing::TestWithParam<Case> {};

TEST_P(EventLoopChoiceCase, ChoosesQtsLoopOnlyWhereNoGtkDialogNeedsGlib)
{
    const Case& c = GetParam();
    EventLoopChoice::Situation situation;
    situation.environment = [&](const char* name) { return c.environment.value(name); };
    // Kept apart from the value: QT_NO_GLIB set to nothing and QT_NO_GLIB unset both read as empty
    // above, yet UserChoseGlib counts as set.
    situation.isSet = [&](const char* name) { return c.environment.contains(name); };
    situation.arguments = c.arguments;
    situation.gtkThemeInstalled = [&] { return c.gtkThemeInstalled; };
    EXPECT_EQ(EventLoopChoice::choosesQtLoop(situation), c.choosesQtLoop);
}

INSTANTIATE_TEST_SUITE_P(
    Situations, EventLoopChoiceCase,
    ::testing::Values(
        Case{"NoDesktop", {}, {"vorn"}, true, true},
        Case{"KdeDesktop", {{"XDG_CURRENT_DESKTOP", "KDE"}}, {"vorn"}, true, true},
        Case{"GnomeWithGtkTheme", {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, {"vorn"}, true, false},
        Case{"GnomeWithoutGtkTheme", {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, {"vorn"}, false, true},
        Case{"XfceLowerCase", {{"XDG_CURRENT_DESKTOP", "xfce"}}, {"vorn"}, true, false},
        Case{"GnomeSessionWithoutDesktopName", {{"DESKTOP_SESSION", "gnome"}}, {"vorn"}, true, false},
        Case{"ThemeNamedGtk", {{"QT_QPA_PLATFORMTHEME", "gtk3"}}, {"vorn"}, true, false},
        // A named theme wins over the desktop, as it does in Qt.
        Case{"ThemeNamedOnGnome",
             {{"QT_QPA_PLATFORMTHEME", "qt5ct"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
             {"vorn"},
             true,
             true},
        Case{"ArgumentNamesGtk",
             {{"QT_QPA_PLATFORMTHEME", "kde"}},
             {"vorn", "-platformtheme", "gtk3"},
             true,
             false},
        Case{"DoubleDashArgument",
             {{"XDG_CURRENT_DESKTOP", "GNOME"}},
             {"vorn", "--platformtheme", "kde"},
             true,
             true},
        // The user's own choice stands, whichever way it goes.
        Case{"UserChoseGlib", {{"QT_NO_GLIB", ""}}, {"vorn"}, false, false},
        Case{"UserChoseQt", {{"QT_NO_GLIB", "1"}}, {"vorn"}, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The test program starts the way the application does.
TEST(EventLoopChoiceTest, TheChosenLoopRunsAndChildrenDoNotInheritIt)
{
    if (!EventLoopChoice::choseQtLoop())
        GTEST_SKIP() << "this desktop keeps glib's loop";
    // Glib's dispatchers carry "Glib" in their class names; lower case makes the match independent
    // of spelling.
    EXPECT_FALSE(QByteArray(QAbstractEventDispatcher::instance()->metaObject()->className())
                     .toLower()
                     .contains("glib"));
    // Without arguments env prints the environment it inherited, one NAME=value a line, so even an
    // empty QT_NO_GLIB would show.
    QProcess child;
    child.start(QStringLiteral("/usr/bin/env"), {});
    ASSERT_TRUE(child.waitForFinished(TestWait::childTimeoutMs));
    EXPECT_FALSE(child.readAllStandardOutput().contains("QT_NO_GLIB="));
}

} // namespace
