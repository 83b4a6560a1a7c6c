#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <runtime/Runtime.h>
#include <ui/kit/ScreenFit.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/PaneTree.h>
#include <ui/shell/Updater.h>
#include <ui/shell/WindowId.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every window of the application over a real controller in a temporary home, with one project.
struct ScreenFixture {
    ScreenFixture()
    {
        home.setEnv("VORN_SECRETS_FILE", std::nullopt);
        home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        const QDir support(AppPaths::appSupportDir());
        QDir().mkpath(support.path());
        const QString project = home.path() + u"/src/web"_s;
        QDir().mkpath(project);
        QFile file(support.filePath(u"projects.json"_s));
        if (file.open(QIODevice::WriteOnly))
            file.write(
                QJsonDocument(QJsonArray{ProjectCatalogEntry{u"web"_s, project, {}, std::nullopt}.toJson()})
                    .toJson());
        file.close();
        preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(
            *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
            support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
        runtime->setPreferences(preferences.get());
        runtime->start();
        updater = std::make_unique<Updater>(*preferences, std::nullopt, u"1.0.0"_s);
        scenes = std::make_unique<DrovikScenes>(*runtime, *updater);
    }
    ~ScreenFixture()
    {
        scenes.reset();
        runtime->stop();
        TestWait::spin(20);
    }

    TempHome home;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<DrovikScenes> scenes;
};

bool insideScrolledContent(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
            area && area->viewport() == w)
            return true;
    return false;
}

// The buttons a user needs whatever the window's size: every shown button that does not scroll with
// content, each wholly inside the window.
QStringList buttonsOutside(QWidget* window)
{
    QStringList outside;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || insideScrolledContent(button, window))
            continue;
        const QRect rect(button->mapTo(window, QPoint(0, 0)), button->size());
        if (!window->rect().contains(rect)) {
            const QString name = !button->accessibleName().isEmpty() ? button->accessibleName()
                                 : !button->text().isEmpty()         ? button->text()
                                                                     : button->objectName();
            outside.append(
                u"%1 %2 at (%3,%4 %5×%6)"_s.arg(QString::fromLatin1(button->metaObject()->className()), name)
                    .arg(rect.x())
                    .arg(rect.y())
                    .arg(rect.width())
                    .arg(rect.height()));
        }
    }
    return outside;
}

} // namespace

// Run by ctest on a 1920 × 1080 screen at 100 % and at 200 % (960 × 540 points); in the ordinary run on
// the offscreen platform's own screen.
TEST(ScreenFit, EveryWindowOpensOnTheScreenAndCanShrinkToLeaveRoomForAPanel)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect free = screen->availableGeometry();
    if (qEnvironmentVariableIntValue("VORN_TEST_SCALE") == 2) {
        ASSERT_EQ(free.size(), QSize(960, 540)) << "the run's screen is 1080p at 200 %";
    }

    ScreenFixture f;
    WindowRegistry& windows = f.scenes->windows();
    for (const QString& id : {WindowId::main(), WindowId::issues(), WindowId::version(),
                              WindowId::schedules(), WindowId::usage(), WindowId::settings()}) {
        SCOPED_TRACE(id.toStdString());
        QWidget* window = windows.openWindow(id, u"web"_s);
        ASSERT_NE(window, nullptr);
        if (auto* main = qobject_cast<ContentView*>(window))
            main->panes().newSession(f.runtime->projectService().catalogEntries().first());
        TestWait::spin(30);
        EXPECT_TRUE(free.contains(window->frameGeometry()))
            << "opens at " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "×" << window->frameGeometry().height();
        const QSize minimum = window->minimumSize();
        EXPECT_LE(minimum.width(), free.width() - ScreenFit::panelAllowance);
        EXPECT_LE(minimum.height(), free.height() - ScreenFit::panelAllowance);
        for (const QSize size : {window->size(), minimum.expandedTo(QSize(1, 1))}) {
            window->resize(size);
            TestWait::spin(30);
            const QStringList outside = buttonsOutside(window);
            EXPECT_TRUE(outside.isEmpty())
                << window->width() << "×" << window->height() << ": " << outside.join(u"; "_s).toStdString();
        }
        const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
        if (!folder.isEmpty())
            window->grab().save(QDir(folder).filePath(u"screen-fit-%1-%2x.png"_s.arg(id).arg(
                qMax(1, qEnvironmentVariableIntValue("VORN_TEST_SCALE")))));
        window->close();
        TestWait::spin(20);
    }
}
