// The built application on a desktop of the test's own (its X server, openbox, a screen reader's bus),
// used as a new user uses it, with real keys and clicks found by what a screen reader reads: projects
// added through the folder dialog, a file attached through the composer's, an issue folder chosen (and
// chosen again), each window taking keys again once its dialog is gone, and Ctrl+V with nothing on the
// clipboard (a fresh X server has no owner for it) before typing.

#include "AccessibleTree.h"
#include "OwnDesktop.h"

#include "support/FakeClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList catalogPaths(const TempHome& home)
{
    QStringList paths;
    const QJsonArray entries =
        QJsonDocument::fromJson(TempHome::readFile(home.dataHome() + u"/vorn/projects.json"_s)).array();
    for (const QJsonValue& entry : entries)
        paths.append(entry.toObject().value("path").toString());
    return paths;
}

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

// The application as the user started it on the desktop, and what a screen reader reads of it.
class UsedApp {
public:
    UsedApp(const OwnDesktop& desktop, const QString& folder)
        : m_desktop(desktop), m_screen(desktop.accessibilityBus())
    {
        QProcessEnvironment env = desktop.environment(QProcessEnvironment::systemEnvironment());
        // Qt is not built with the sanitizer, so what it reads of freed memory goes unseen unless the memory
        // no longer holds what it held.
        env.insert(u"ASAN_OPTIONS"_s,
                   env.value(u"ASAN_OPTIONS"_s) + u":max_free_fill_size=1048576:free_fill_byte=190"_s);
        env.remove(u"VORN_SECRETS_FILE"_s);
        env.remove(u"VORN_STALL_MS"_s);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        m_process.start(QStringLiteral(VORN_APP_BINARY), {});
    }
    ~UsedApp()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Runs, and has said nothing of a fault: no sanitizer report, no crash.
    bool runs()
    {
        m_errors += m_process.readAllStandardError();
        return m_process.state() == QProcess::Running && !m_errors.contains("AddressSanitizer") &&
               !m_errors.contains("runtime error:");
    }
    // Quits on a termination signal, as at the end of a desktop session, and says nothing of a fault.
    bool quits()
    {
        m_process.terminate();
        const bool ended = m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::NormalExit;
        m_errors += m_process.readAllStandardError();
        return ended && !m_errors.contains("AddressSanitizer") && !m_errors.contains("runtime error:");
    }
    std::string errors()
    {
        m_errors += m_process.readAllStandardError();
        return m_errors.right(6000).toStdString();
    }

    std::optional<AccessibleObject> shown(const QString& role, const QString& name, bool prefix = false,
                                          int timeoutMs = 20000)
    {
        std::optional<AccessibleObject> found;
        TestWait::until(
            [&] {
                found = m_screen.find(role, name, prefix);
                return found || m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return found;
    }
    bool gone(const QString& role, const QString& name, bool prefix = false)
    {
        return TestWait::until([&] { return !m_screen.find(role, name, prefix); });
    }
    bool press(const QString& role, const QString& name, bool prefix = false)
    {
        const std::optional<AccessibleObject> found = shown(role, name, prefix);
        return found && m_desktop.click(found->center());
    }
    // Whether the window the user is in takes keys: a control of it shows the focus, and Tab moves it on.
    // Empty when it does, else what was seen.
    QString takesKeys()
    {
        std::optional<AccessibleObject> before;
        if (!TestWait::until([&] { return (before = m_screen.focused()).has_value(); }, 10000))
            return u"nothing has the focus"_s;
        if (!m_desktop.key(u"Tab"_s))
            return u"the key was not sent"_s;
        std::optional<AccessibleObject> after;
        if (!TestWait::until(
                [&] {
                    after = m_screen.focused();
                    return after && after->path != before->path;
                },
                10000))
            return u"Tab left the focus on "_s + before->role + u" '"_s + before->name + u"'"_s;
        return {};
    }
    // The text of the field, once it holds `expected` (or what it holds when it does not).
    QString textOnceItIs(const QString& role, const QString& name, const QString& expected,
                         bool prefix = false)
    {
        QString text;
        TestWait::until([&] {
            const std::optional<AccessibleObject> field = m_screen.find(role, name, prefix);
            text = field ? m_screen.text(*field) : QString();
            return text == expected;
        });
        return text;
    }

private:
    const OwnDesktop& m_desktop;
    AccessibleTree m_screen;
    QProcess m_process;
    QByteArray m_errors;
};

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
    const QString runtimeFolder = home.path() + u"/run"_s;
    ASSERT_TRUE(QDir().mkpath(runtimeFolder));
    QFile::setPermissions(runtimeFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    home.setEnv("XDG_RUNTIME_DIR", runtimeFolder.toUtf8());

    OwnDesktop desktop(runtimeFolder);
    ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
    // The folder dialog of "프로젝트 추가" opens in the folder vorn was started in.
    UsedApp app(desktop, projects);
    ASSERT_TRUE(app.shown(u"push button"_s, u"프로젝트 추가"_s, false, 60000)) << app.errors();
    const QString addTitle = u"프로젝트 폴더를 선택하세요"_s;

    {
        SCOPED_TRACE("a project added by its path typed and Return");
        ASSERT_TRUE(app.press(u"push button"_s, u"프로젝트 추가"_s));
        ASSERT_TRUE(app.shown(u"tree item"_s, u"alpha"_s)) << "the folder dialog lists its folder";
        ASSERT_TRUE(desktop.type(alpha));
        ASSERT_TRUE(desktop.key(u"Return"_s));
        ASSERT_TRUE(app.gone(u"dialog"_s, addTitle));
        ASSERT_TRUE(TestWait::until([&] { return catalogPaths(home) == QStringList{alpha}; }))
            << catalogPaths(home).join(u", "_s).toStdString();
        changeFiles({projects, alpha}, 3000);
        ASSERT_TRUE(app.runs()) << app.errors();
    }
    {
        SCOPED_TRACE("a project added by a click on its folder and the accept button");
        ASSERT_TRUE(app.press(u"push button"_s, u"프로젝트 추가"_s));
        ASSERT_TRUE(app.press(u"tree item"_s, u"beta"_s));
        ASSERT_TRUE(app.press(u"push button"_s, u"Open"_s));
        ASSERT_TRUE(app.gone(u"dialog"_s, addTitle));
        ASSERT_TRUE(TestWait::until([&] {
            return catalogPaths(home) == QStringList{alpha, beta};
        })) << catalogPaths(home).join(u", "_s).toStdString();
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
        // The first Escape closes the completions the field may show.
        for (int i = 0; i < 3 && app.shown(u"dialog"_s, addTitle, false, 0); ++i)
            ASSERT_TRUE(desktop.key(u"Escape"_s));
        ASSERT_TRUE(app.gone(u"dialog"_s, addTitle));
        changeFiles({home.path(), projects}, 2000);
        ASSERT_TRUE(app.runs()) << app.errors();
        EXPECT_EQ(catalogPaths(home), (QStringList{alpha, beta}));
    }
    {
        SCOPED_TRACE("a file attached through the composer's dialog by its path typed and Return");
        ASSERT_TRUE(app.press(u"push button"_s, u"파일 첨부"_s));
        ASSERT_TRUE(app.shown(u"tree item"_s, u"notes.txt"_s)) << "the dialog opens in the project";
        const int windows = desktop.shownWindows(u"vorn"_s);
        ASSERT_TRUE(desktop.type(beta + u"/notes.txt"_s));
        // Return once the field shows its completions (a window of their own), as a person typing at a
        // person's pace sees them: they hold the keyboard as the dialog goes.
        ASSERT_TRUE(TestWait::until([&] { return desktop.shownWindows(u"vorn"_s) > windows; }))
            << "the completions show";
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
        const int windows = desktop.shownWindows(u"vorn"_s);
        ASSERT_TRUE(desktop.type(noIssues));
        ASSERT_TRUE(TestWait::until([&] { return desktop.shownWindows(u"vorn"_s) > windows; }))
            << "the completions show";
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
        // The first click may only close the completions the field shows for "..".
        for (int i = 0; i < 3 && !app.shown(u"push button"_s, u"지정"_s, false, 2000); ++i)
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
