// The built application on a desktop of the test's own (its X server, openbox, a screen reader's bus, no
// desktop portal), used as a new user uses it, with real keys and clicks found by what a screen reader reads:
// projects added through vorn's own chooser (Qt's folder dialog, in Korean, in a program of its own that a
// screen reader reads as it reads vorn), a file attached through the composer's, an issue folder chosen
// (and chosen again), each window taking keys again once its dialog is gone, and Ctrl+V with nothing on the
// clipboard (a fresh X server has no owner for it) before typing.

#include "AccessibleTree.h"
#include "OwnDesktop.h"
#include "UsedApp.h"

#include "support/FakeClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Files in `folders` change for `ms`: new ones come, and lines are added to them.
void changeFiles(const QStringList& folders, int ms)
{
    QElapsedTimer changing;
    changing.start();
    for (int round = 0; changing.elapsed() < ms; ++round) {
        for (const QString& folder : folders) {
            QFile file(folder + u"/changed-%1.txt"_s.arg(round % 7));
            if (file.open(QIODevice::Append))
                file.write("changed\n");
        }
        TestWait::spin(100);
    }
}

} // namespace

// A new user's first session, each road answered with keys or clicks as people answer it; after each, vorn
// runs, what was done is in place, and the files the dialog showed changing afterwards trouble nothing.
TEST(AppPlainRoads, FileDialogsAndPastesOfNothingAnsweredByKeysAndClicksLeaveVornRunning)
{
    TempHome home;
    FakeClaude fake(home);
    fake.setScript({u"wait \"type\":\"user\""_s, u"wait never"_s});
    const QString projects = home.path() + u"/projects"_s;
    const QString alpha = projects + u"/alpha"_s;
    const QString beta = projects + u"/beta"_s;
    const QString issues = alpha + u"/issues"_s;
    const QString noIssues = alpha + u"/notes"_s;
    ASSERT_TRUE(QDir().mkpath(issues));
    ASSERT_TRUE(QDir().mkpath(noIssues));
    ASSERT_TRUE(QDir().mkpath(beta));
    home.writeFile(u"projects/beta/notes.txt"_s, "notes\n");
    const QString issue = home.writeFile(u"projects/alpha/issues/AL-001-first.md"_s,
                                         "# AL-001 · first\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n");
    home.writeFile(u".local/share/vorn/secrets.env"_s, "VORN_TELEMETRY_NOTICE_SHOWN=1\n");
    const QString runtimeFolder = UsedApp::runtimeFolder(home);
    ASSERT_FALSE(runtimeFolder.isEmpty());

    // No desktop portal on the session bus: the file questions are vorn's own chooser's.
    OwnDesktop desktop(runtimeFolder, {u"org.a11y.Bus"_s});
    ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
    // The folder dialog of "프로젝트 추가" opens in the folder vorn was started in.
    UsedApp app(desktop, projects);
    ASSERT_TRUE(app.shown(u"push button"_s, u"프로젝트 추가"_s)) << app.errors();
    const QString addTitle = u"프로젝트 폴더를 선택하세요"_s;

    {
        SCOPED_TRACE("a project added by its path typed and Return");
        ASSERT_TRUE(app.press(u"push button"_s, u"프로젝트 추가"_s));
        ASSERT_TRUE(app.shown(u"tree item"_s, u"alpha"_s)) << "the folder dialog lists its folder";
        ASSERT_TRUE(desktop.type(alpha));
        ASSERT_TRUE(desktop.key(u"Return"_s));
        ASSERT_TRUE(app.gone(u"dialog"_s, addTitle));
        ASSERT_TRUE(TestWait::until([&] { return UsedApp::catalogPaths(home) == QStringList{alpha}; }))
            << UsedApp::catalogPaths(home).join(u", "_s).toStdString();
        changeFiles({projects, alpha}, 3000);
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    {
        SCOPED_TRACE("a project added by a click on its folder and the accept button");
        ASSERT_TRUE(app.press(u"push button"_s, u"프로젝트 추가"_s));
        ASSERT_TRUE(app.press(u"tree item"_s, u"beta"_s));
        ASSERT_TRUE(app.press(u"push button"_s, u"열기"_s)) << "the accepting button in Korean";
        ASSERT_TRUE(app.gone(u"dialog"_s, addTitle));
        ASSERT_TRUE(TestWait::until([&] {
            return UsedApp::catalogPaths(home) == QStringList{alpha, beta};
        })) << UsedApp::catalogPaths(home).join(u", "_s).toStdString();
        changeFiles({projects, beta}, 3000);
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    {
        SCOPED_TRACE("\"..\" and Return go up a folder, and Escape cancels");
        ASSERT_TRUE(app.press(u"push button"_s, u"프로젝트 추가"_s));
        ASSERT_TRUE(app.shown(u"tree item"_s, u"alpha"_s));
        ASSERT_TRUE(desktop.type(u".."_s));
        ASSERT_TRUE(desktop.key(u"Return"_s));
        EXPECT_TRUE(app.shown(u"combo box"_s, home.path())) << "the dialog shows the folder above";
        ASSERT_TRUE(app.shown(u"dialog"_s, addTitle, false, 0)) << "the dialog chose the folder above";
        ASSERT_TRUE(desktop.key(u"Escape"_s));
        ASSERT_TRUE(app.gone(u"dialog"_s, addTitle));
        changeFiles({home.path(), projects}, 2000);
        ASSERT_TRUE(app.runs()) << app.errors();
        EXPECT_EQ(UsedApp::catalogPaths(home), (QStringList{alpha, beta}));
    }
    {
        SCOPED_TRACE("a file attached through the composer's dialog by its path typed and Return");
        ASSERT_TRUE(app.press(u"push button"_s, u"파일 첨부"_s));
        ASSERT_TRUE(app.shown(u"tree item"_s, u"notes.txt"_s)) << "the dialog opens in the project";
        // The chooser's field offers no completions (a popup of their own, which would hold the keyboard of
        // the whole desktop as the chooser goes): the path is typed whole.
        ASSERT_TRUE(desktop.type(beta + u"/notes.txt"_s));
        ASSERT_TRUE(desktop.key(u"Return"_s));
        EXPECT_TRUE(app.shown(u"label"_s, u"첨부: notes.txt"_s));
        EXPECT_EQ(app.takesKeys().toStdString(), "") << "the main window after the dialog";
        changeFiles({beta}, 3000);
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    {
        SCOPED_TRACE("Ctrl+V into the composer with nothing on the clipboard, then typing");
        ASSERT_TRUE(app.press(u"text"_s, u"Message the agent"_s, true));
        ASSERT_TRUE(desktop.key(u"ctrl+v"_s));
        ASSERT_TRUE(desktop.type(u"hello"_s));
        EXPECT_EQ(app.textOnceItIs(u"text"_s, u"Message the agent"_s, u"hello"_s, true).toStdString(),
                  "hello");
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    const QString folderTitle = u"이슈 파일(*.md)이 들어 있는 폴더를 고르세요 — 프로젝트 밖이어도 됩니다"_s;
    {
        SCOPED_TRACE("a folder without issues chosen with \"폴더 지정…\", its path typed and Return");
        ASSERT_TRUE(app.press(u"push button"_s, u"alpha 이슈 열기"_s));
        ASSERT_TRUE(app.press(u"push button"_s, u"폴더 지정…"_s));
        ASSERT_TRUE(app.shown(u"combo box"_s, issues)) << "the dialog opens in the issues folder";
        ASSERT_TRUE(desktop.type(noIssues));
        ASSERT_TRUE(desktop.key(u"Return"_s));
        ASSERT_TRUE(app.gone(u"dialog"_s, folderTitle));
        ASSERT_TRUE(app.shown(u"push button"_s, u"다른 폴더 지정…"_s))
            << "the folder is said to hold no issue";
        EXPECT_EQ(app.takesKeys().toStdString(), "") << "the issue window after the dialog";
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    {
        SCOPED_TRACE(
            "the issue folder chosen with \"다른 폴더 지정…\" and \"지정\", then its files changing");
        ASSERT_TRUE(app.press(u"push button"_s, u"다른 폴더 지정…"_s));
        ASSERT_TRUE(app.shown(u"combo box"_s, noIssues)) << "the dialog opens in the folder chosen";
        ASSERT_TRUE(desktop.type(u".."_s));
        ASSERT_TRUE(desktop.key(u"Return"_s));
        ASSERT_TRUE(app.shown(u"combo box"_s, alpha)) << "the dialog goes up a folder";
        ASSERT_TRUE(app.press(u"tree item"_s, u"issues"_s));
        ASSERT_TRUE(app.press(u"push button"_s, u"지정"_s));
        ASSERT_TRUE(app.gone(u"dialog"_s, folderTitle));
        ASSERT_TRUE(app.shown(u"list item"_s, u"AL-001"_s, true)) << "the folder's issue is listed";
        EXPECT_EQ(app.takesKeys().toStdString(), "") << "the issue window after the dialog";
        changeFiles({issues}, 10000);
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    {
        SCOPED_TRACE("Ctrl+V into an issue's text with nothing on the clipboard, then typing");
        ASSERT_TRUE(app.press(u"list item"_s, u"AL-001"_s, true));
        ASSERT_TRUE(app.press(u"push button"_s, u"편집 모드로 전환"_s));
        ASSERT_TRUE(app.press(u"text"_s, u"원문 편집"_s));
        ASSERT_TRUE(desktop.key(u"ctrl+End"_s));
        ASSERT_TRUE(desktop.key(u"ctrl+v"_s));
        ASSERT_TRUE(desktop.type(u"typed after paste"_s));
        EXPECT_TRUE(TestWait::until([&] { return TempHome::readFile(issue).contains("typed after paste"); }))
            << TempHome::readFile(issue).toStdString();
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    {
        SCOPED_TRACE("Ctrl+V into a schedule's prompt with nothing on the clipboard, then typing");
        ASSERT_TRUE(app.press(u"push button"_s, u"반복 작업 열기"_s));
        ASSERT_TRUE(app.press(u"push button"_s, u"스케줄 만들기"_s));
        ASSERT_TRUE(app.press(u"text"_s, u"무엇을 시킬까"_s));
        ASSERT_TRUE(desktop.key(u"ctrl+v"_s));
        ASSERT_TRUE(desktop.type(u"summarize"_s));
        EXPECT_EQ(app.textOnceItIs(u"text"_s, u"무엇을 시킬까"_s, u"summarize"_s).toStdString(), "summarize");
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    EXPECT_TRUE(app.quits()) << app.errors();
}
