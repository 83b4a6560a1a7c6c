// The application's wiring in this process with no desktop portal on its bus (a private bus that starts
// nothing): "프로젝트 추가" asks through vorn's own chooser, a program of its own shown on a display of the
// test's own. The folders behind it are a mount that stopped answering and one that answers each call slowly,
// both for this process (HangShim) and for the chooser (the preloaded library): the user's typing into the
// chooser holds only the chooser, the window keeps turning, and 취소 or the quit end the chooser.

#include "support/shims/HangShim.h"
#include "support/shims/LetGoAfter.h"

#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <runtime/ProjectService.h>
#include <runtime/Runtime.h>
#include <ui/kit/FileQuestionRun.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/WindowId.h>
#include <ui/shell/WindowRegistry.h>

#include "app/AppLoop.h"
#include "support/ChooserChildren.h"
#include "support/FakeClaude.h"
#include "support/LoopWorkProbe.h"
#include "support/PortalStandIn.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The library that holds the folders is preloaded into what this process starts while this lives: the
// chooser, started meanwhile. (A sanitized program takes a library preloaded before its sanitizer's.)
struct Preloaded {
    Preloaded()
    {
        qputenv("LD_PRELOAD", qgetenv("VORN_TEST_HANG_PRELOAD"));
        qputenv("ASAN_OPTIONS", asanBefore + ":verify_asan_link_order=0");
    }
    ~Preloaded()
    {
        qunsetenv("LD_PRELOAD");
        qputenv("ASAN_OPTIONS", asanBefore);
    }
    const QByteArray asanBefore = qgetenv("ASAN_OPTIONS");
};

// The chooser "프로젝트 추가" starts, once it runs; 0 when none does.
qint64 chooserOf(ContentView& main)
{
    const Preloaded preloaded;
    main.addProject();
    QList<qint64> children;
    TestWait::until([&] { return (children = ChooserChildren::running()).size() == 1; });
    return children.size() == 1 ? children.first() : 0;
}

QPushButton* sheetCancel(QWidget* window)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == u"취소"_s)
            return button;
    return nullptr;
}

} // namespace

TEST(AppOwnChooser, TypingBelowAStoppedOrSlowFolderInTheChooserHoldsOnlyTheChooser)
{
    TempHome home;
    home.setEnv("VORN_UPDATE_FEED", std::nullopt);
    home.setEnv("VORN_SECRETS_FILE", std::nullopt);
    FakeClaude fake(home);
    fake.setScript({u"wait never"_s});
    const QString stopped = home.path() + u"/nfs"_s;
    const QString slow = home.path() + u"/slow"_s;
    const QString wanted = slow + u"/team/web"_s;
    ASSERT_TRUE(QDir().mkpath(stopped + u"/deep/project"_s));
    ASSERT_TRUE(QDir().mkpath(wanted + u"/src"_s));
    const QString notes = home.path() + u"/held-calls.txt"_s;

    ChooserScreen screen;
    ASSERT_EQ(screen.problem().toStdString(), "");
    const PortalStandIn noPortal(PortalStandIn::Options{.present = false});
    ASSERT_EQ(noPortal.problem().toStdString(), "");
    // The chooser meets the same folders: it waits for good below the one, and a while in every call below
    // the other.
    home.setEnv("VORN_TEST_STOPPED_BELOW", QFile::encodeName(stopped));
    home.setEnv("VORN_TEST_SLOW_BELOW", QFile::encodeName(slow));
    home.setEnv("VORN_TEST_SLOW_MS", QByteArray("300"));
    home.setEnv("VORN_TEST_HELD_NOTES", QFile::encodeName(notes));
    const auto heldCalls = [&] { return QString::fromUtf8(TempHome::readFile(notes)); };

    DrovikApp app;
    Runtime& runtime = app.delegate().runtime();
    runtime.presentAlert = [](const QString&, const QString&, const QStringList&) { return 0; };
    app.launch();
    QWidget* window = app.scenes().windows().window(WindowId::main());
    ASSERT_NE(window, nullptr);
    auto* main = qobject_cast<ContentView*>(window);
    if (!main)
        main = window->findChild<ContentView*>();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(TestWait::until([&] { return window->isVisible(); }));
    ASSERT_TRUE(TestWait::lanesIdle());

    HangShim::hold(QFile::encodeName(stopped).constData());
    const auto release = qScopeGuard([] { HangShim::release(); });
    const LetGoAfter failsafe(60000);
    const LoopWorkProbe probe;

    {
        SCOPED_TRACE(
            "a path below the stopped mount typed into the chooser and Return, then 취소 in the window");
        const qint64 chooser = chooserOf(*main);
        ASSERT_NE(chooser, 0);
        ASSERT_NE(screen.focusChooser(chooser), 0u);
        ASSERT_TRUE(screen.type(stopped + u"/deep/pro"_s));
        ASSERT_TRUE(screen.key(u"Return"_s));
        ASSERT_TRUE(TestWait::until([&] { return heldCalls().contains(stopped); }))
            << "the chooser did not reach the stopped mount";
        // The window keeps turning, and says where the question is.
        for (int i = 0; i < 10; ++i)
            TestWait::spin(100);
        QLabel* asks = nullptr;
        for (QLabel* label : window->findChildren<QLabel*>(u"chooserAsks"_s))
            if (label->isVisible())
                asks = label;
        ASSERT_NE(asks, nullptr);
        EXPECT_EQ(asks->text(), FileQuestionRun::ownAsksWord());
        // Silent for the shared measure, the chooser is caught where it last said it looks: the window
        // names that folder, as every other road names a folder that does not answer.
        QString note;
        EXPECT_TRUE(TestWait::until(
            [&] {
                for (QLabel* label : window->findChildren<QLabel*>(u"chooserNote"_s))
                    if (label->isVisible())
                        note = label->text();
                return note.startsWith(u"‘"_s + stopped) && note.contains(u"’ 폴더가 응답하지 않습니다"_s);
            },
            ProjectFolder::notAnsweringAfterMs() + TestWait::defaultTimeoutMs))
            << note.toStdString();
        EXPECT_FALSE(ChooserChildren::ended(chooser)) << "the chooser is still caught in the mount";
        QPushButton* cancel = sheetCancel(window);
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(chooser); }))
            << "취소 ends the chooser caught in the mount";
        EXPECT_TRUE(TestWait::until([&] { return !main->addingProject(); }));
        EXPECT_TRUE(runtime.projectService().catalogEntries().isEmpty());
    }
    {
        SCOPED_TRACE("a slow folder browsed to by its typed path, and Return");
        const qint64 chooser = chooserOf(*main);
        ASSERT_NE(chooser, 0);
        ASSERT_NE(screen.focusChooser(chooser), 0u);
        ASSERT_TRUE(screen.type(wanted));
        ASSERT_TRUE(screen.key(u"Return"_s));
        ASSERT_TRUE(TestWait::until([&] {
            const QList<ProjectCatalogEntry> entries = runtime.projectService().catalogEntries();
            return entries.size() == 1 && entries.first().path == wanted;
        })) << "the chosen folder was not added";
        EXPECT_TRUE(heldCalls().contains(slow)) << "the chooser did not look into the slow folder";
        EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(chooser); }));
    }
    // A wait on the stopped mount lasts until it is let go; one on the slow folder, a call's while and more.
    // Shorter waits are the machine's.
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
    EXPECT_LT(probe.longestMs(), 1000) << probe.describe().toStdString();
    EXPECT_EQ(HangShim::heldCalls(), 0) << "vorn's own process called into the stopped mount";

    // The quit ends a chooser still caught in the stopped mount, and does not wait for the mount.
    const qint64 caught = chooserOf(*main);
    ASSERT_NE(caught, 0);
    ASSERT_NE(screen.focusChooser(caught), 0u);
    const int held = int(heldCalls().size());
    ASSERT_TRUE(screen.type(stopped + u"/deep"_s));
    ASSERT_TRUE(screen.key(u"Return"_s));
    ASSERT_TRUE(TestWait::until([&] { return heldCalls().size() > held; }));
    const LoopWorkProbe::Span quitting;
    AppLoop::quitFromTheTray(app);
    EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(caught); }))
        << "the quit left the chooser";
    EXPECT_LT(quitting.waitedMs(), 5000) << "CPU " << quitting.cpuMs() << " ms";
}
