/*
 * Puts real folders into each state a project folder can be in and compares what
 * ProjectFolder::problem reports, then does the same over time with ProjectFolderWatch. The first
 * test closes folders by taking their permissions away and gives them back at the end. The second
 * runs the watch at a short interval and waits for its changed signal, since changes are noticed
 * some time after the rename.
 */
#include <core/projects/ProjectFolder.h>

#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/WithoutFileOverride.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = ProjectFolder::Problem::Kind;

TEST(ProjectFolder, AFolderGoneLockedOrReplacedIsToldAsSuch)
{
    TempHome home;
    const QString base = home.path() + u"/작업 폴더"_s;
    QDir().mkpath(base + u"/web app/src"_s);
    QDir().mkpath(base + u"/locked"_s);
    QDir().mkpath(base + u"/closed/inner"_s);
    home.writeFile(u"작업 폴더/a file"_s, "x");
    // Permissions are taken away only after the whole tree exists, because nothing could be
    // created inside a closed folder afterwards.
    QFile::setPermissions(base + u"/locked"_s, {});
    QFile::setPermissions(base + u"/closed"_s, {});
    const struct {
        QString path;
        std::optional<Kind> kind;
    } cases[] = {
        {base + u"/web app"_s, std::nullopt},
        {base + u"/moved away"_s, Kind::missing},
        {base + u"/a file"_s, Kind::notAFolder},
        {base + u"/locked"_s, Kind::unreadable},
        // Inside a folder that cannot be searched, whether it is there cannot be told: not missing.
        {base + u"/closed/inner"_s, Kind::unreadable},
    };
    for (const auto& c : cases) {
        std::optional<ProjectFolder::Problem> problem;
        {
            // A process privileged to ignore permission bits could read the locked folders, so the
            // question is asked while the guard is held. Its scope ends before the results are
            // compared.
            const WithoutFileOverride guard;
            problem = ProjectFolder::problem(c.path);
        }
        // This must stop the test on a mismatch, since the block below dereferences c.kind
        // whenever a problem was found.
        ASSERT_EQ(problem.has_value(), c.kind.has_value()) << c.path.toStdString();
        if (problem) {
            EXPECT_EQ(problem->kind, *c.kind) << c.path.toStdString();
            EXPECT_EQ(problem->path, c.path);
        }
    }
    // Owner rights come back so that the folders can be entered and deleted again when the
    // temporary home is cleared.
    QFile::setPermissions(base + u"/locked"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(base + u"/closed"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The texts depend on the kind and the path alone, so a problem built by hand is enough and
    // the folder need not exist.
    const ProjectFolder::Problem missing{Kind::missing, u"/home/민지/web app"_s};
    EXPECT_EQ(missing.summary(), u"프로젝트 폴더를 찾을 수 없어요: /home/민지/web app"_s);
    EXPECT_EQ(missing.detail(), u"/home/민지/web app\n옮겨졌거나 지워졌는지, 외장 디스크라면 연결되어 있는지 "
                                u"확인하세요. 폴더가 돌아오면 저절로 다시 읽습니다."_s);
    EXPECT_EQ((ProjectFolder::Problem{Kind::unreadable, u"/p"_s}.summary()),
              u"프로젝트 폴더를 읽을 권한이 없어요: /p"_s);
}

TEST(ProjectFolderWatch, AFolderMovedAwayAndBackIsReportedBothTimes)
{
    TempHome home;
    const QString folder = home.path() + u"/웹 프로젝트"_s;
    const QString aside = home.path() + u"/옮긴 곳"_s;
    QDir().mkpath(folder);
    // The starting interval is shared by all watches. It is 50 ms only while this one is
    // constructed and goes back to the default at once, so watches made later are not affected.
    ProjectFolderWatch::startingIntervalMs() = 50;
    ProjectFolderWatch watch;
    ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs;
    QSignalSpy changes(&watch, &ProjectFolderWatch::changed);
    watch.setPaths({folder});
    EXPECT_EQ(watch.problem(folder), std::nullopt);
    // Being given a folder that is present is not a change, so setPaths sends no signal.
    EXPECT_EQ(changes.size(), 0);

    ASSERT_TRUE(QDir().rename(folder, aside));
    ASSERT_TRUE(TestWait::until([&] { return changes.size() == 1; }));
    EXPECT_EQ(changes.at(0).at(0).toString(), folder);
    EXPECT_EQ(watch.problem(folder), (ProjectFolder::Problem{Kind::missing, folder}));

    ASSERT_TRUE(QDir().rename(aside, folder));
    ASSERT_TRUE(TestWait::until([&] { return changes.size() == 2; }));
    EXPECT_EQ(watch.problem(folder), std::nullopt);
    // 200 ms leaves room for about four more looks at 50 ms each, and none of them may repeat the
    // report.
    TestWait::spin(200);
    EXPECT_EQ(changes.size(), 2) << "a folder that stays as it is is not reported again";
}
