#include <core/audit/AuditLogger.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <runtime/Runtime.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/WindowId.h>

#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ScenesFixture {
    explicit ScenesFixture(const QList<ProjectCatalogEntry>& projects = {})
    {
        const QDir support(AppPaths::appSupportDir());
        QJsonArray array;
        for (const ProjectCatalogEntry& entry : projects)
            array.append(entry.toJson());
        QFile catalog(support.filePath(u"projects.json"_s));
        if (catalog.open(QIODevice::WriteOnly))
            catalog.write(QJsonDocument(array).toJson());
        catalog.close();
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(
            *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
            support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
        runtime->start();
        scenes = std::make_unique<DrovikScenes>(*runtime);
    }
    ~ScenesFixture()
    {
        scenes.reset();
        runtime->stop();
    }

    TempHome home;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<DrovikScenes> scenes;
};

// A stand-in view for a per-project scene, remembering the value it was built for.
QWidget* labelledWindow(const QString& value)
{
    auto* window = new QWidget;
    window->setObjectName(value);
    return window;
}

} // namespace

TEST(DrovikScenes, DeclaresEveryWindowWithItsTitleAndSize)
{
    ScenesFixture f;
    WindowRegistry& windows = f.scenes->windows();
    struct Expected {
        QString id;
        QString title;
        std::optional<QSize> size;
        bool keyed;
    };
    const QList<Expected> expected = {
        {WindowId::main(), u"Vorn"_s, std::nullopt, false},
        {WindowId::issues(), u"이슈"_s, QSize(900, 640), true},
        {WindowId::version(), u"형상관리"_s, QSize(460, 680), true},
        {WindowId::schedules(), u"반복 작업"_s, QSize(880, 620), false},
        {WindowId::usage(), u"내 사용 통계"_s, QSize(560, 620), false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id.toStdString());
        const auto scene = windows.scene(e.id);
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->title, e.title);
        EXPECT_EQ(scene->defaultSize, e.size);
        EXPECT_EQ(scene->keyed, e.keyed);
    }
}

TEST(DrovikScenes, MainWindowOpensOnceAndHandsTheControllerItsOpener)
{
    ScenesFixture f;
    WindowRegistry& windows = f.scenes->windows();
    EXPECT_FALSE(f.runtime->windowTracker().openMainWindow);
    QWidget* main = windows.openWindow(WindowId::main());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->windowTitle(), u"Vorn"_s);
    EXPECT_EQ(windows.openWindow(WindowId::main()), main);
    ASSERT_TRUE(f.runtime->windowTracker().openMainWindow);

    // Closed, the controller's opener brings a main window back.
    main->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(windows.hasVisibleWindow());
    f.runtime->windowTracker().openMainWindow();
    ASSERT_NE(windows.window(WindowId::main()), nullptr);
    EXPECT_TRUE(windows.window(WindowId::main())->isVisible());
}

TEST(DrovikScenes, ProjectWindowsAreOnePerAliasAndDefaultToTheFirstProject)
{
    const QList<ProjectCatalogEntry> projects = {{u"web"_s, u"/src/web"_s, {}, std::nullopt},
                                                 {u"api"_s, u"/src/api"_s, {}, std::nullopt}};
    for (const bool withProjects : {true, false}) {
        SCOPED_TRACE(withProjects);
        ScenesFixture f(withProjects ? projects : QList<ProjectCatalogEntry>{});
        WindowRegistry& windows = f.scenes->windows();
        // The controller's opener brings up the project's own issue window.
        ASSERT_TRUE(f.runtime->windowTracker().openIssuesWindow);
        f.runtime->windowTracker().openIssuesWindow(u"web"_s);
        auto* issues = qobject_cast<IssueTrackerView*>(windows.window(WindowId::issues(), u"web"_s));
        ASSERT_NE(issues, nullptr);
        EXPECT_EQ(issues->windowTitle(), u"web 이슈"_s);
        EXPECT_EQ(issues->body() != nullptr, withProjects);
        windows.dismissWindow(WindowId::issues(), u"web"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        auto scene = *windows.scene(WindowId::issues());
        scene.content = labelledWindow;
        windows.declare(scene);
        QWidget* web = windows.openWindow(WindowId::issues(), u"web"_s);
        QWidget* api = windows.openWindow(WindowId::issues(), u"api"_s);
        ASSERT_NE(web, nullptr);
        EXPECT_NE(web, api);
        EXPECT_EQ(windows.openWindow(WindowId::issues(), u"web"_s), web);
        EXPECT_EQ(web->size(), QSize(900, 640));

        QWidget* unnamed = windows.openWindow(WindowId::issues());
        ASSERT_NE(unnamed, nullptr);
        EXPECT_EQ(unnamed->objectName(), withProjects ? u"web"_s : QString());
        if (withProjects) {
            EXPECT_EQ(unnamed, web);
        }
    }
}
