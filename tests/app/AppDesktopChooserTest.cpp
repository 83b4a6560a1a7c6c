// The built application with the desktop's own file chooser: the real desktop portal and its GTK backend,
// started by the session bus of a desktop of the test's own (its X server, openbox, a screen reader's bus),
// as they run on a Debian desktop. A project is added by its folder's path typed and one Return (in vorn's
// own chooser where the portal cannot start a folder question where asked, as Debian 12's cannot), a file
// whose name holds quotes is attached by its whole path typed into the desktop's chooser (Ctrl+L, the path,
// Return), and Escape or the window's close in the chooser gives the window back, one cancel; vorn's window
// answers the screen reader while the chooser shows, says there where the question is, and takes keys after
// it.

#include "AccessibleTree.h"
#include "OwnDesktop.h"
#include "UsedApp.h"

#include "support/FakeClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString chooserClass = u"xdg-desktop-portal-gtk"_s;
const QString ownChooserClass = u"vorn-file-chooser"_s;

// The portal, its GTK backend and the permission store it asks, and the accessibility bus.
const QStringList desktopServices = {u"org.a11y.Bus"_s, u"org.freedesktop.portal.Desktop"_s,
                                     u"org.freedesktop.impl.portal.desktop.gtk"_s,
                                     u"org.freedesktop.impl.portal.PermissionStore"_s};

// What this machine lacks to run the real chooser, else nothing.
QString missingForTheChooser()
{
    for (const QString& program :
         {u"/usr/libexec/xdg-desktop-portal"_s, u"/usr/libexec/xdg-desktop-portal-gtk"_s})
        if (!QFileInfo(program).isExecutable())
            return program + u" is not installed"_s;
    for (const QString& service : desktopServices)
        if (!QFileInfo::exists(u"/usr/share/dbus-1/services/"_s + service + u".service"_s))
            return u"no D-Bus service file for "_s + service;
    return {};
}

// Starts the portal on the desktop's session bus ahead of vorn's first question, as a desktop session has it
// running: its first start reads every backend and takes a while on a busy machine. The version of its
// chooser, 0 when it did not start.
uint portalRuns(const OwnDesktop& desktop)
{
    const QString address = desktop.environment(QProcessEnvironment()).value(u"DBUS_SESSION_BUS_ADDRESS"_s);
    const QString name = u"chooser-test-"_s + desktop.display();
    QDBusMessage reply;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        QDBusMessage get = QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s,
                                                          u"/org/freedesktop/portal/desktop"_s,
                                                          u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << u"org.freedesktop.portal.FileChooser"_s << u"version"_s;
        // Only a bound for a portal that never starts: the bus starts it for this call.
        reply = bus.call(get, QDBus::Block, TestWait::childTimeoutMs);
    }
    QDBusConnection::disconnectFromBus(name);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toUInt();
}

} // namespace

TEST(AppDesktopChooser, FilesAndFoldersAreChosenByTypedPathsInTheDesktopsChooser)
{
    if (const QString missing = missingForTheChooser(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString()
                     << " (Debian packages xdg-desktop-portal and xdg-desktop-portal-gtk)";
    TempHome home;
    FakeClaude fake(home);
    fake.setScript({u"wait \"type\":\"user\""_s, u"wait never"_s});
    const QString projects = home.path() + u"/projects"_s;
    const QString alpha = projects + u"/alpha"_s;
    ASSERT_TRUE(QDir().mkpath(alpha));
    // Typed into another program's window by the X server's keys: a name of ASCII letters and quotes, as
    // a character with no key of its own is typed through a key mapped for a moment, which a busy chooser
    // reads after the mapping went. (Names in other scripts go through the portal's stand-in.)
    const QString note = home.writeFile(u"projects/alpha/notes \"quoted\".txt"_s, "notes\n");
    home.writeFile(u".local/share/vorn/secrets.env"_s, "VORN_TELEMETRY_NOTICE_SHOWN=1\n");
    const QString runtimeFolder = UsedApp::runtimeFolder(home);
    ASSERT_FALSE(runtimeFolder.isEmpty());

    OwnDesktop desktop(runtimeFolder, desktopServices);
    ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
    const uint version = portalRuns(desktop);
    ASSERT_GT(version, 0u) << "the desktop portal did not start";
    UsedApp app(desktop, projects);
    ASSERT_TRUE(app.shown(u"push button"_s, u"프로젝트 추가"_s)) << app.errors();

    const auto chooserShows = [&] {
        return TestWait::until([&] { return desktop.shownWindows(chooserClass) > 0; });
    };
    // Return until the chooser takes the path: its first may only take the completion it offers.
    const auto typePathAndReturn = [&](const QString& path) {
        if (!desktop.key(u"ctrl+l"_s) || !desktop.type(path))
            return false;
        // A Return may only complete the path; another is pressed once the chooser has had time to take the
        // first, which a loaded runner stretches: one pressed too soon reaches whatever has the keys next.
        for (int i = 0; i < 3; ++i) {
            if (!desktop.key(u"Return"_s))
                return false;
            if (TestWait::until([&] { return desktop.shownWindows(chooserClass) == 0; }, 10000))
                return true;
        }
        return false;
    };
    if (version < 4) {
        SCOPED_TRACE("a project added by its folder's path typed and one Return in vorn's own chooser");
        ASSERT_TRUE(app.press(u"push button"_s, u"프로젝트 추가"_s));
        ASSERT_TRUE(TestWait::until([&] { return desktop.shownWindows(ownChooserClass) > 0; }))
            << "vorn's own chooser shows";
        EXPECT_EQ(desktop.shownWindows(chooserClass), 0) << "the desktop's chooser shows too";
        // The chooser opens with its field taking keys.
        ASSERT_TRUE(desktop.type(alpha));
        ASSERT_TRUE(desktop.key(u"Return"_s));
        ASSERT_TRUE(TestWait::until([&] { return UsedApp::catalogPaths(home) == QStringList{alpha}; }))
            << UsedApp::catalogPaths(home).join(u", "_s).toStdString();
        EXPECT_TRUE(TestWait::until([&] { return desktop.shownWindows(ownChooserClass) == 0; }));
        ASSERT_TRUE(app.runs()) << app.errors();
    } else {
        SCOPED_TRACE("a project added by its folder's path typed into the desktop's chooser");
        ASSERT_TRUE(app.press(u"push button"_s, u"프로젝트 추가"_s));
        ASSERT_TRUE(chooserShows()) << "the desktop's chooser shows";
        ASSERT_TRUE(typePathAndReturn(alpha));
        ASSERT_TRUE(TestWait::until([&] { return UsedApp::catalogPaths(home) == QStringList{alpha}; }))
            << UsedApp::catalogPaths(home).join(u", "_s).toStdString();
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    {
        SCOPED_TRACE("a file whose name holds quotes attached by its whole path typed and Return");
        const std::optional<AccessibleObject> attach = app.shown(u"push button"_s, u"파일 첨부"_s);
        ASSERT_TRUE(attach);
        ASSERT_TRUE(desktop.click(attach->center()));
        ASSERT_TRUE(chooserShows());
        // The window answers a screen reader while the chooser shows.
        qint64 longest = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer asking;
            asking.start();
            EXPECT_TRUE(app.screen().answers(*attach));
            longest = std::max(longest, asking.elapsed());
        }
        // A window held by the question would not answer until it ends; a loaded runner answers in seconds.
        EXPECT_LT(longest, 10000);
        EXPECT_TRUE(app.shown(u"label"_s, u"데스크톱의 파일 선택 창에서 고르세요"_s))
            << "the window says where the question is, with a way to cancel it";
        ASSERT_TRUE(typePathAndReturn(note));
        EXPECT_TRUE(app.shown(u"label"_s, u"첨부: notes \"quoted\".txt"_s)) << [&] {
            const std::optional<AccessibleObject> attached = app.shown(u"label"_s, u"첨부: "_s, true, 0);
            return (attached ? attached->name.toStdString() : std::string("nothing attached")) + "; " +
                   app.errors();
        }();
        EXPECT_EQ(app.takesKeys().toStdString(), "") << "the main window after the chooser";
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    // Escape and the window's close (which the GTK backend both answers as ended otherwise) are one cancel,
    // as the chooser's own Cancel is: the window's sheet goes and no second chooser asks.
    for (const QString& leave : {u"Escape"_s, u"alt+F4"_s}) {
        SCOPED_TRACE(leave.toStdString() + " in the chooser gives the window back");
        ASSERT_TRUE(app.press(u"push button"_s, u"파일 첨부"_s));
        ASSERT_TRUE(chooserShows());
        ASSERT_TRUE(desktop.key(leave));
        ASSERT_TRUE(TestWait::until([&] { return desktop.shownWindows(chooserClass) == 0; }));
        EXPECT_TRUE(TestWait::until([&] {
            return !app.shown(u"label"_s, u"데스크톱의 파일 선택 창에서 고르세요"_s, false, 0) &&
                   !app.shown(u"label"_s, u"Vorn의 파일 선택 창에서 고르세요"_s, false, 0);
        })) << "the sheet stays, or vorn's own chooser asks";
        EXPECT_EQ(desktop.shownWindows(ownChooserClass), 0) << "vorn's own chooser shows";
        EXPECT_EQ(app.takesKeys().toStdString(), "") << "the main window after the chooser";
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    EXPECT_TRUE(app.quits()) << app.errors();
}
