// The built application on a desktop of the test's own, moved by a hand's pointer: a sidebar row lit under
// the pointer goes dark once a menu opened over it, and the window its choice opened, have taken the pointer
// elsewhere, so no row but the one under the pointer looks chosen.

#include "AccessibleTree.h"
#include "OwnDesktop.h"
#include "UsedApp.h"

#include "support/FakeClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The middle of each line of dark ink in `area` of `shot`, from the top.
QList<int> inkLines(const QImage& shot, const QRect& area)
{
    QList<int> middles;
    int top = -1;
    for (int y = area.top(); y <= area.bottom() + 1; ++y) {
        bool ink = false;
        for (int x = area.left(); y <= area.bottom() && x <= area.right() && !ink; ++x)
            ink = shot.valid(x, y) && qGray(shot.pixel(x, y)) < 100;
        if (ink && top < 0)
            top = y;
        if (!ink && top >= 0) {
            middles.append((top + y - 1) / 2);
            top = -1;
        }
    }
    return middles;
}

} // namespace

TEST(AppPointerHover, ARowLeftUnderAMenuAndTheWindowItOpenedIsNotLitAfterwards)
{
    TempHome home;
    FakeClaude fake(home);
    QJsonArray entries;
    for (const QString& alias : {u"alpha"_s, u"beta"_s}) {
        const QString folder = home.path() + u"/projects/"_s + alias;
        ASSERT_TRUE(QDir().mkpath(folder));
        entries.append(QJsonObject{{"alias", alias}, {"path", folder}, {"extraEnv", QJsonObject{}}});
    }
    home.writeFile(u".local/share/vorn/projects.json"_s, QJsonDocument(entries).toJson());
    home.writeFile(u".local/share/vorn/secrets.env"_s, "VORN_TELEMETRY_NOTICE_SHOWN=1\n");
    const QString runtimeFolder = UsedApp::runtimeFolder(home);
    ASSERT_FALSE(runtimeFolder.isEmpty());

    OwnDesktop desktop(runtimeFolder);
    ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
    QProcess app;
    QProcessEnvironment env = desktop.environment(QProcessEnvironment::systemEnvironment());
    env.remove(u"VORN_SECRETS_FILE"_s);
    env.remove(u"VORN_STALL_MS"_s);
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VORN_APP_BINARY), {});
    const auto quit = qScopeGuard([&] {
        app.terminate();
        if (!app.waitForFinished(30000))
            app.kill();
    });
    AccessibleTree screen(desktop.accessibilityBus());
    const auto shown = [&](const QString& role, const QString& name) {
        std::optional<AccessibleObject> found;
        TestWait::until([&] { return (found = screen.find(role, name)).has_value(); });
        return found;
    };
    const std::optional<AccessibleObject> alphaIssues = shown(u"push button"_s, u"alpha 이슈 열기"_s);
    const std::optional<AccessibleObject> betaIssues = shown(u"push button"_s, u"beta 이슈 열기"_s);
    ASSERT_TRUE(alphaIssues && betaIssues) << app.readAllStandardError().right(4000).toStdString();
    // A row is lit when its ground, beside its issue button, differs from the sidebar's own below the rows.
    const auto lit = [&](const AccessibleObject& issues) {
        const QImage shot = desktop.screen();
        const QPoint ground(issues.extents.left() - 30, issues.center().y());
        const QPoint below(ground.x(), betaIssues->center().y() + 120);
        return !shot.isNull() && shot.pixel(ground) != shot.pixel(below);
    };
    const QPoint onAlpha(alphaIssues->extents.left() - 150, alphaIssues->center().y());
    const QPoint onBeta(betaIssues->extents.left() - 150, betaIssues->center().y());

    ASSERT_TRUE(desktop.move(onAlpha));
    ASSERT_TRUE(TestWait::until([&] { return lit(*alphaIssues); })) << "lit under the pointer";
    // The row's menu, its third entry "이슈 열기" clicked: the pointer goes on from the row over the menu. A
    // screen reader is not shown a menu's entries, so they are found by their lines of ink on the screen.
    ASSERT_TRUE(desktop.click(onAlpha, 3));
    QList<int> lines;
    TestWait::until([&] {
        lines = inkLines(desktop.screen(), QRect(onAlpha + QPoint(12, 2), QSize(60, 160)));
        return lines.size() >= 5;
    });
    ASSERT_GE(lines.size(), 5) << "the menu's entries";
    ASSERT_TRUE(desktop.move(QPoint(onAlpha.x() + 40, lines[1])));
    ASSERT_TRUE(desktop.click(QPoint(onAlpha.x() + 40, lines[2])));
    ASSERT_TRUE(shown(u"push button"_s, u"alpha 이슈 닫기"_s)) << "the issue window opened";
    ASSERT_TRUE(desktop.key(u"ctrl+w"_s));
    ASSERT_TRUE(shown(u"push button"_s, u"alpha 이슈 열기"_s)) << "the issue window closed";

    ASSERT_TRUE(desktop.move(onBeta));
    ASSERT_TRUE(desktop.move(onBeta + QPoint(2, 1)));
    ASSERT_TRUE(TestWait::until([&] { return lit(*betaIssues); })) << "the row under the pointer";
    EXPECT_TRUE(TestWait::until([&] { return !lit(*alphaIssues); })) << "the row the pointer left";
    EXPECT_EQ(app.state(), QProcess::Running);
}
