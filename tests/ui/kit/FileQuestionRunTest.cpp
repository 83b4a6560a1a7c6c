#include <ui/kit/Dialogs.h>
#include <ui/kit/FileQuestionRun.h>
#include <ui/kit/OwnFileChooser.h>

#include <platform/FileChooserPortal.h>

#include <core/process/ChildProcess.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>

#include "support/ChooserChildren.h"
#include "support/LogCapture.h"
#include "support/NotAnsweringAfter.h"
#include "support/PortalStandIn.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What vorn's own window says while the question is out, in the line of its sheet named so, if it shows:
// the note (chooserNote), and that the desktop's chooser asks (chooserAsks).
QString said(const QWidget& window, const QString& line)
{
    for (const QLabel* label : window.findChildren<QLabel*>(line))
        if (label->isVisible())
            return label->text();
    return {};
}

QString noteShown(const QWidget& window)
{
    return said(window, u"chooserNote"_s);
}

// The answer of one question, kept apart from the test's stack.
struct Heard {
    bool came = false;
    QStringList paths;
};

// Asks `kind` as the views ask it; the answer lands in the returned record.
std::shared_ptr<Heard> ask(QWidget* parent, FileQuestionRun::Kind kind, const FileQuestion& question)
{
    auto heard = std::make_shared<Heard>();
    const auto one = [heard](const std::optional<QString>& path) {
        heard->came = true;
        if (path)
            heard->paths = {*path};
    };
    switch (kind) {
    case FileQuestionRun::Kind::folder:
        Dialogs::current().chooseFolder(parent, question, one);
        break;
    case FileQuestionRun::Kind::files:
        Dialogs::current().chooseFiles(parent, question, [heard](const QStringList& paths) {
            heard->came = true;
            heard->paths = paths;
        });
        break;
    case FileQuestionRun::Kind::saveFile:
        Dialogs::current().chooseSaveFile(parent, question, one);
        break;
    }
    return heard;
}

QPushButton* sheetCancel(const QWidget& window)
{
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == u"취소"_s)
            return button;
    return nullptr;
}

// Work on a folder's lane that holds it for `ms`, hearing from the folder every `heardEveryMs` (0: never).
QFuture<void> busyLane(const QString& folder, int ms, int heardEveryMs)
{
    auto ahead = std::make_shared<std::atomic<bool>>(false);
    QFuture<void> work = FolderLanes::run(folder, [ahead, ms, heardEveryMs] {
        *ahead = true;
        // One call that does not come back for the whole while: the folder says nothing.
        if (heardEveryMs == 0) {
            QThread::msleep(ms);
            return;
        }
        QElapsedTimer running;
        running.start();
        QElapsedTimer quiet;
        quiet.start();
        while (running.elapsed() < ms) {
            QThread::msleep(20);
            if (heardEveryMs > 0 && quiet.elapsed() >= heardEveryMs) {
                FolderLanes::heard();
                quiet.restart();
            }
        }
    });
    TestWait::until([&] { return ahead->load(); });
    return work;
}

} // namespace

// Each road of the seam goes to the desktop's chooser with the options it needs, while the asking window
// takes no input; what the user chose there, a path with quotes and spaces among them, or a cancel, comes
// back to the asker, and the window takes input again.
TEST(FileQuestionRun, EachQuestionGoesToTheDesktopsChooserAndItsAnswerComesBack)
{
    PortalStandIn portal;
    ASSERT_EQ(portal.problem().toStdString(), "");
    QTemporaryDir project;
    ASSERT_TRUE(project.isValid());
    const QString quoted = project.filePath(u"그 \"따옴표\" 파일.md"_s);
    const QString other = project.filePath(u"100% done.txt"_s);
    QWidget window;
    window.resize(600, 400);
    window.show();

    using Kind = FileQuestionRun::Kind;
    const struct {
        const char* name;
        Kind kind;
        FileQuestion question;
        QString method;
        PortalStandIn::Answer answer;
    } cases[] = {
        {"a folder chosen",
         Kind::folder,
         {u"프로젝트 폴더를 선택하세요"_s, {project.path()}, u"Open"_s},
         u"OpenFile"_s,
         QStringList{project.path()}},
        {"files chosen",
         Kind::files,
         {u"첨부할 파일"_s, {project.path()}, u"첨부"_s},
         u"OpenFile"_s,
         QStringList{quoted, other}},
        {"a file to save chosen",
         Kind::saveFile,
         {u"편집 내용을 다른 곳에 저장"_s, {project.path()}, u"저장"_s, u"W-001 \"초안\".md"_s},
         u"SaveFile"_s,
         QStringList{quoted}},
        {"files cancelled",
         Kind::files,
         {u"첨부할 파일"_s, {project.path()}, u"첨부"_s},
         u"OpenFile"_s,
         std::nullopt},
        {"a save cancelled",
         Kind::saveFile,
         {u"편집 내용을 다른 곳에 저장"_s, {project.path()}, u"저장"_s, u"W-001.md"_s},
         u"SaveFile"_s,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = portal.asked().size();
        const std::shared_ptr<Heard> heard = ask(&window, c.kind, c.question);
        ASSERT_TRUE(TestWait::until([&] { return portal.openQuestions() == 1; }));
        EXPECT_NE(QApplication::activeModalWidget(), nullptr) << "the window takes no input meanwhile";
        EXPECT_EQ(noteShown(window).toStdString(), "") << "nothing is said of a folder that answered";
        EXPECT_EQ(said(window, u"chooserAsks"_s), u"데스크톱의 파일 선택 창에서 고르세요"_s)
            << "the window says where the question is, and offers to cancel it";
        ASSERT_EQ(portal.asked().size(), before + 1);
        const PortalStandIn::Asked& asked = portal.asked().last();
        EXPECT_EQ(asked.method, c.method);
        EXPECT_EQ(asked.title, c.question.title);
        EXPECT_EQ(asked.options.value(u"accept_label"_s).toString(), c.question.acceptLabel);
        EXPECT_EQ(asked.currentFolder().toStdString(), project.path().toStdString());
        EXPECT_TRUE(asked.handle.endsWith(u'/' + asked.options.value(u"handle_token"_s).toString()));
        EXPECT_EQ(asked.flag("directory"), c.kind == Kind::folder);
        EXPECT_EQ(asked.flag("multiple"), c.kind == Kind::files);
        EXPECT_EQ(asked.currentName(), c.question.fileName);
        // Not on X11: no window the portal could name.
        EXPECT_EQ(asked.parentWindow.toStdString(), "");
        EXPECT_FALSE(heard->came) << "answered before the user chose";

        portal.answer(c.answer);
        ASSERT_TRUE(TestWait::until([&] { return heard->came; }));
        EXPECT_EQ(heard->paths, c.answer.value_or(QStringList()));
        EXPECT_TRUE(TestWait::until([] { return QApplication::activeModalWidget() == nullptr; }))
            << "the window takes input again";
        EXPECT_TRUE(TestWait::until([&] { return said(window, u"chooserAsks"_s).isEmpty(); }));
    }
    EXPECT_TRUE(portal.closed().isEmpty()) << "an answered question is not taken back";
}

// A question opens in the folder asked for unless a call into it goes the shared measure without an answer:
// a look that waits behind other work on a folder that answers all the while is only waiting, and the window
// says it waits; a folder held by a call that says nothing is named in the window, and the chooser opens at
// home.
TEST(FileQuestionRun, TheStartFolderIsLeftOnlyForAFolderWhoseOwnCallGoesUnanswered)
{
    PortalStandIn portal;
    ASSERT_EQ(portal.problem().toStdString(), "");
    const NotAnsweringAfter shortly(500);
    QWidget window;
    window.resize(600, 400);
    window.show();
    struct Case {
        const char* name;
        int busyMs;       // how long the work ahead of the look runs, 0 for none
        int heardEveryMs; // how often that work hears from the folder as it goes, 0 for never
        bool startsThere;
    };
    const Case cases[] = {
        {"a folder with nothing to do", 0, 0, true},
        {"a folder busy with a long reading that answers", 1500, 20, true},
        {"a slow folder, each call answered after a while below the measure", 1600, 400, true},
        {"a folder whose call says nothing", 3000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.path();
        QFuture<void> work = c.busyMs > 0 ? busyLane(folder, c.busyMs, c.heardEveryMs) : QFuture<void>();
        const std::shared_ptr<Heard> heard =
            ask(&window, FileQuestionRun::Kind::files, {u"첨부할 파일"_s, {folder}, u"첨부"_s});
        QStringList said;
        ASSERT_TRUE(TestWait::until([&] {
            if (const QString note = noteShown(window); !note.isEmpty() && !said.contains(note))
                said.append(note);
            return portal.openQuestions() == 1;
        }));
        const QString waits = u"‘"_s + folder + u"’ 폴더의 응답을 기다립니다 — 응답하면 그 폴더에서 엽니다"_s;
        const QString notAnswering = u"‘"_s + folder + u"’ 폴더가 응답하지 않아 홈 폴더에서 엽니다"_s;
        if (c.startsThere) {
            EXPECT_EQ(portal.asked().last().currentFolder().toStdString(), folder.toStdString());
            EXPECT_EQ(noteShown(window).toStdString(), "");
            EXPECT_EQ(said, c.busyMs > 0 ? QStringList{waits} : QStringList())
                << said.join(u" | "_s).toStdString();
        } else {
            EXPECT_EQ(portal.asked().last().currentFolder().toStdString(), QDir::homePath().toStdString());
            EXPECT_EQ(noteShown(window), notAnswering) << noteShown(window).toStdString();
            // The work ahead of the look began before it: on a busy machine its call may have gone the
            // measure before the word that the look waits is due, and the folder is named without it.
            const QStringList before = said.mid(0, said.indexOf(notAnswering));
            EXPECT_TRUE(before.isEmpty() || before == QStringList{waits})
                << said.join(u" | "_s).toStdString();
        }
        portal.answer(std::nullopt);
        ASSERT_TRUE(TestWait::until([&] { return heard->came; }));
        EXPECT_TRUE(TestWait::until([&] { return noteShown(window).isEmpty(); })) << "the note goes with it";
        ASSERT_TRUE(TestWait::until([&] { return !FolderLanes::pending(folder, u"problem"_s); }));
        work.waitForFinished();
    }
}

// A chooser that cannot be told where to open (the portal's first versions of the open question): the
// question goes out at once, without waiting for a folder that does not answer and without naming one.
TEST(FileQuestionRun, AnOpenQuestionThatCannotNameAFolderDoesNotWaitForOne)
{
    PortalStandIn portal(PortalStandIn::Options{.version = 3});
    ASSERT_EQ(portal.problem().toStdString(), "");
    const NotAnsweringAfter measure(5000);
    QTemporaryDir dir;
    const QString folder = dir.path();
    QFuture<void> work = busyLane(folder, 3000, 0);
    QWidget window;
    window.resize(600, 400);
    window.show();

    const std::shared_ptr<Heard> heard =
        ask(&window, FileQuestionRun::Kind::files, {u"첨부할 파일"_s, {folder}, u"첨부"_s});
    ASSERT_TRUE(TestWait::until([&] { return portal.openQuestions() == 1; }));
    EXPECT_FALSE(portal.asked().last().options.contains(u"current_folder"_s));
    EXPECT_EQ(noteShown(window).toStdString(), "");
    EXPECT_TRUE(FolderLanes::silentForMs(folder) > 0) << "the folder's call was still out when it was asked";
    portal.answer(QStringList{folder + u"/a.txt"_s});
    ASSERT_TRUE(TestWait::until([&] { return heard->came; }));
    EXPECT_EQ(heard->paths, QStringList{folder + u"/a.txt"_s});
    work.waitForFinished();
}

// The sheet in vorn's window offers a way back should the chooser itself stop answering (the desktop's
// freezes when a folder it shows stops): its 취소 takes the question back from the portal and answers
// nothing, with a note shown or without.
TEST(FileQuestionRun, CancelInTheWindowsSheetTakesTheChooserBack)
{
    PortalStandIn portal;
    ASSERT_EQ(portal.problem().toStdString(), "");
    const NotAnsweringAfter shortly(300);
    QWidget window;
    window.resize(600, 400);
    window.show();
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "with a note of a folder that did not answer" : "a folder that answered");
        QTemporaryDir dir;
        QFuture<void> work = silent ? busyLane(dir.path(), 2000, 0) : QFuture<void>();
        const qsizetype closed = portal.closed().size();
        const std::shared_ptr<Heard> heard =
            ask(&window, FileQuestionRun::Kind::folder, {u"폴더"_s, {dir.path()}, u"지정"_s});
        ASSERT_TRUE(TestWait::until([&] {
            return portal.openQuestions() == 1 && !said(window, u"chooserAsks"_s).isEmpty() &&
                   noteShown(window).isEmpty() != silent;
        }));
        QPushButton* cancel = nullptr;
        for (QPushButton* button : window.findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == u"취소"_s)
                cancel = button;
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        ASSERT_TRUE(TestWait::until([&] { return heard->came; }));
        EXPECT_TRUE(heard->paths.isEmpty());
        EXPECT_TRUE(TestWait::until([&] { return portal.closed().size() == closed + 1; }));
        EXPECT_EQ(portal.closed().last(), portal.asked().last().handle);
        EXPECT_TRUE(TestWait::until([] { return QApplication::activeModalWidget() == nullptr; }));
        portal.answer(std::nullopt);
        work.waitForFinished();
    }
}

// The sheet that stands in vorn's window while the desktop's chooser asks carries the question as its
// title: it is wide enough for the desktop to write that title whole, not cut to its first words.
TEST(FileQuestionRun, TheWindowsSheetIsWideEnoughForItsTitle)
{
    PortalStandIn portal;
    ASSERT_EQ(portal.problem().toStdString(), "");
    QWidget window;
    window.resize(600, 400);
    window.show();
    QTemporaryDir dir;
    const QString title = u"이슈 파일(*.md)이 들어 있는 폴더를 고르세요 — 프로젝트 밖이어도 됩니다"_s;
    const std::shared_ptr<Heard> heard =
        ask(&window, FileQuestionRun::Kind::folder, {title, {dir.path()}, u"지정"_s});
    ASSERT_TRUE(TestWait::until(
        [&] { return portal.openQuestions() == 1 && !said(window, u"chooserAsks"_s).isEmpty(); }));
    QDialog* sheet = nullptr;
    for (QDialog* dialog : window.findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->windowTitle() == title)
            sheet = dialog;
    ASSERT_NE(sheet, nullptr);
    // As the desktop is given it, in a title bar's bold type.
    QFont bold = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    bold.setBold(true);
    QString shown = title;
    if (!QGuiApplication::applicationDisplayName().isEmpty())
        shown += u" — "_s + QGuiApplication::applicationDisplayName();
    EXPECT_GE(sheet->width(), QFontMetrics(bold).horizontalAdvance(shown)) << sheet->width();
    EXPECT_LE(sheet->width(), sheet->screen()->availableGeometry().width());
    portal.answer(std::nullopt);
    EXPECT_TRUE(TestWait::until([&] { return heard->came; }));
}

// A window that goes while its question is out takes the chooser back, and the asker hears nothing.
TEST(FileQuestionRun, AWindowGoneWhileItsQuestionIsOutTakesItBack)
{
    PortalStandIn portal;
    ASSERT_EQ(portal.problem().toStdString(), "");
    QTemporaryDir dir;
    auto window = std::make_unique<QWidget>();
    window->show();
    const std::shared_ptr<Heard> heard =
        ask(window.get(), FileQuestionRun::Kind::files, {u"첨부할 파일"_s, {dir.path()}, u"첨부"_s});
    ASSERT_TRUE(TestWait::until([&] { return portal.openQuestions() == 1; }));
    window.reset();
    ASSERT_TRUE(TestWait::until([&] { return !portal.closed().isEmpty(); }));
    EXPECT_EQ(portal.closed(), QStringList{portal.asked().last().handle});
    TestWait::spin(50);
    EXPECT_FALSE(heard->came);
}

// The sheet comes with the question, before the portal has said which chooser it serves: a portal slow to
// start leaves the window saying what it waits for, with 취소. What the portal said is kept: the next
// question asks the bus for it no more.
TEST(FileQuestionRun, TheSheetComesBeforeThePortalSaysItsVersionWhichIsAskedOnce)
{
    PortalStandIn portal(PortalStandIn::Options{.holdsVersion = true});
    ASSERT_EQ(portal.problem().toStdString(), "");
    QTemporaryDir dir;
    QWidget window;
    window.resize(600, 400);
    window.show();

    const std::shared_ptr<Heard> heard =
        ask(&window, FileQuestionRun::Kind::files, {u"첨부할 파일"_s, {dir.path()}, u"첨부"_s});
    ASSERT_TRUE(TestWait::until([&] { return portal.versionAsked() == 1; }));
    EXPECT_EQ(said(window, u"chooserAsks"_s), FileQuestionRun::preparingWord());
    EXPECT_NE(QApplication::activeModalWidget(), nullptr) << "the window takes no input meanwhile";
    EXPECT_TRUE(portal.asked().isEmpty());
    portal.sayVersion();
    ASSERT_TRUE(TestWait::until([&] { return portal.openQuestions() == 1; }));
    EXPECT_EQ(said(window, u"chooserAsks"_s), FileQuestionRun::desktopAsksWord());
    portal.answer(QStringList{dir.filePath(u"a.txt"_s)});
    ASSERT_TRUE(TestWait::until([&] { return heard->came; }));
    EXPECT_EQ(heard->paths, QStringList{dir.filePath(u"a.txt"_s)});

    const std::shared_ptr<Heard> again =
        ask(&window, FileQuestionRun::Kind::saveFile, {u"저장"_s, {dir.path()}, u"저장"_s, u"b.md"_s});
    ASSERT_TRUE(TestWait::until([&] { return portal.openQuestions() == 1; }));
    EXPECT_EQ(portal.versionAsked(), 1) << "the version was asked again";
    portal.answer(std::nullopt);
    ASSERT_TRUE(TestWait::until([&] { return again->came; }));
}

// The desktop's chooser left by its Cancel, by Escape or by its window's close (answered 2 by the GTK
// backend) is one cancel on every road through the portal: the sheet goes, the asker hears no path, and no
// second chooser comes.
TEST(FileQuestionRun, AChooserLeftByEscapeOrItsCloseIsOneCancel)
{
    PortalStandIn portal;
    ASSERT_EQ(portal.problem().toStdString(), "");
    QTemporaryDir dir;
    QWidget window;
    window.resize(600, 400);
    window.show();
    using Kind = FileQuestionRun::Kind;
    const struct {
        const char* name;
        Kind kind;
        FileQuestion question;
    } roads[] = {
        {"파일 첨부", Kind::files, {u"첨부할 파일"_s, {dir.path()}, u"첨부"_s}},
        {"다른 곳에 저장…",
         Kind::saveFile,
         {u"편집 내용을 다른 곳에 저장"_s, {dir.path()}, u"저장"_s, u"a.md"_s}},
        {"a folder question", Kind::folder, {u"폴더"_s, {dir.path()}, u"지정"_s}},
    };
    for (const auto& road : roads)
        for (const uint response : {1u, 2u}) {
            SCOPED_TRACE(std::string(road.name) + " ended with " + std::to_string(response));
            const std::shared_ptr<Heard> heard = ask(&window, road.kind, road.question);
            ASSERT_TRUE(TestWait::until([&] { return portal.openQuestions() == 1; }));
            portal.end(response);
            ASSERT_TRUE(TestWait::until([&] { return heard->came; }))
                << "the question was not taken as cancelled";
            EXPECT_TRUE(heard->paths.isEmpty());
            EXPECT_TRUE(ChooserChildren::running().isEmpty()) << "a second chooser asks";
            EXPECT_TRUE(TestWait::until([] { return QApplication::activeModalWidget() == nullptr; }));
            EXPECT_TRUE(TestWait::until([&] { return said(window, u"chooserAsks"_s).isEmpty(); }));
        }
}

// A question whose call to the portal fails (the portal's error reply, as from one that cannot show its
// chooser, or the portal gone with the question out) goes to vorn's own chooser at the folder asked for,
// which says why in its one line; the sheet says so too.
TEST(FileQuestionRun, AQuestionThePortalFailsGoesToVornsOwnChooserWithItsLine)
{
    QTemporaryDir dir;
    QWidget window;
    window.resize(600, 400);
    window.show();
    const struct {
        const char* name;
        bool failsTheCall;
    } cases[] = {{"an error reply", true}, {"the portal gone with the question out", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortalStandIn portal;
        ASSERT_EQ(portal.problem().toStdString(), "");
        if (c.failsTheCall)
            portal.failQuestions(u"org.freedesktop.portal.Error.Failed"_s);
        const std::shared_ptr<Heard> heard =
            ask(&window, FileQuestionRun::Kind::files, {u"첨부할 파일"_s, {dir.path()}, u"첨부"_s});
        if (!c.failsTheCall) {
            ASSERT_TRUE(TestWait::until([&] { return portal.openQuestions() == 1; }));
            portal.vanish();
        }
        QList<qint64> children;
        ASSERT_TRUE(TestWait::until([&] { return (children = ChooserChildren::running()).size() == 1; }));
        EXPECT_FALSE(heard->came) << "the question was taken as cancelled";
        const std::optional<OwnFileChooser::Question> asked = OwnFileChooser::fromArguments(
            ChooserChildren::arguments(children.first()).value_or(QStringList()));
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->kind, OwnFileChooser::Kind::files);
        EXPECT_EQ(asked->folder, dir.path());
        EXPECT_EQ(asked->note, FileQuestionRun::desktopFailedWord());
        EXPECT_EQ(noteShown(window), FileQuestionRun::desktopFailedWord());
        EXPECT_EQ(said(window, u"chooserAsks"_s), FileQuestionRun::ownAsksWord());
        QPushButton* cancel = nullptr;
        for (QPushButton* button : window.findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == u"취소"_s)
                cancel = button;
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        ASSERT_TRUE(TestWait::until([&] { return heard->came; }));
        EXPECT_TRUE(heard->paths.isEmpty());
        EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(children.first()); }));
    }
}

// Where the portal cannot be told where an open question starts (before version 4), a folder question goes
// to vorn's own chooser, at the folder asked for, and a folder's path typed there with Return is chosen on
// the first Return. A file question still goes to the portal.
TEST(FileQuestionRun, AFolderQuestionThePortalCannotStartWhereAskedGoesToVornsOwnChooser)
{
    ChooserScreen screen;
    ASSERT_EQ(screen.problem().toStdString(), "");
    PortalStandIn portal(PortalStandIn::Options{.version = 3});
    ASSERT_EQ(portal.problem().toStdString(), "");
    QTemporaryDir dir;
    const QString project = dir.filePath(u"code/web"_s);
    ASSERT_TRUE(QDir().mkpath(project + u"/src"_s));
    QWidget window;
    window.resize(600, 400);
    window.show();

    const std::shared_ptr<Heard> heard =
        ask(&window, FileQuestionRun::Kind::folder, {u"이슈 폴더"_s, {dir.filePath(u"code"_s)}, u"지정"_s});
    QList<qint64> children;
    ASSERT_TRUE(TestWait::until([&] { return (children = ChooserChildren::running()).size() == 1; }));
    EXPECT_TRUE(portal.asked().isEmpty()) << "the portal was asked a folder question it cannot start";
    const std::optional<OwnFileChooser::Question> asked =
        OwnFileChooser::fromArguments(ChooserChildren::arguments(children.first()).value_or(QStringList()));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->folder, dir.filePath(u"code"_s));
    const qulonglong chooser = screen.focusChooser(children.first());
    ASSERT_NE(chooser, 0u);
    EXPECT_EQ(screen.title(chooser), u"이슈 폴더"_s);
    ASSERT_TRUE(screen.type(project));
    ASSERT_TRUE(screen.key(u"Return"_s));
    ASSERT_TRUE(TestWait::until([&] { return heard->came; }));
    EXPECT_EQ(heard->paths, QStringList{project});
    EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(children.first()); }));

    const std::shared_ptr<Heard> file =
        ask(&window, FileQuestionRun::Kind::files, {u"첨부할 파일"_s, {project}, u"첨부"_s});
    ASSERT_TRUE(TestWait::until([&] { return portal.openQuestions() == 1; }));
    EXPECT_TRUE(ChooserChildren::running().isEmpty());
    portal.answer(std::nullopt);
    ASSERT_TRUE(TestWait::until([&] { return file->came; }));
}

// A portal that goes after it was found is found gone by the question's own call, which then goes to vorn's
// own chooser; the log says so once.
TEST(FileQuestionRun, APortalGoneSinceItWasFoundLeavesTheQuestionToVornsOwnChooser)
{
    PortalStandIn portal;
    ASSERT_EQ(portal.problem().toStdString(), "");
    QTemporaryDir dir;
    QWidget window;
    window.resize(600, 400);
    window.show();
    const std::shared_ptr<Heard> first =
        ask(&window, FileQuestionRun::Kind::files, {u"첨부할 파일"_s, {dir.path()}, u"첨부"_s});
    ASSERT_TRUE(TestWait::until([&] { return portal.openQuestions() == 1; }));
    portal.answer(std::nullopt);
    ASSERT_TRUE(TestWait::until([&] { return first->came; }));

    const ChooserNotesOn notes;
    const LogCapture log;
    portal.vanish();
    const std::shared_ptr<Heard> heard =
        ask(&window, FileQuestionRun::Kind::files, {u"첨부할 파일"_s, {dir.path()}, u"첨부"_s});
    QList<qint64> children;
    ASSERT_TRUE(TestWait::until([&] { return (children = ChooserChildren::running()).size() == 1; }))
        << log.lines().join(u" | "_s).toStdString();
    EXPECT_EQ(portal.asked().size(), 1);
    const QStringList lines = log.lines().filter(u"file chooser:"_s);
    EXPECT_EQ(lines.size(), 1) << lines.join(u" | "_s).toStdString();
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == u"취소"_s)
            button->click();
    ASSERT_TRUE(TestWait::until([&] { return heard->came; }));
    EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(children.first()); }));
}

// What the chooser notes on its way is for who asks for it, as Qt's own modules' notes are: normal use writes
// nothing on standard error (what the user must know is said in the window), and the logging rules turn the
// notes on.
TEST(FileQuestionRun, TheChoosersNotesAreOffUnlessTheLoggingRulesTurnThemOn)
{
    const PortalStandIn noPortal(PortalStandIn::Options{.present = false});
    ASSERT_EQ(noPortal.problem().toStdString(), "");
    QTemporaryDir dir;
    QWidget window;
    window.resize(600, 400);
    window.show();
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "turned on" : "as it runs");
        std::optional<ChooserNotesOn> notes;
        if (on)
            notes.emplace();
        FileChooserPortal::forgetVersion();
        const LogCapture log;
        const std::shared_ptr<Heard> heard =
            ask(&window, FileQuestionRun::Kind::files, {u"첨부할 파일"_s, {dir.path()}, u"첨부"_s});
        QList<qint64> children;
        ASSERT_TRUE(TestWait::until([&] { return (children = ChooserChildren::running()).size() == 1; }));
        QPushButton* cancel = sheetCancel(window);
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        ASSERT_TRUE(TestWait::until([&] { return heard->came; }));
        EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(children.first()); }));
        const QStringList lines = log.lines().filter(u"file chooser:"_s);
        EXPECT_EQ(lines.isEmpty(), !on) << lines.join(u" | "_s).toStdString();
    }
}

// vorn's own chooser that cannot be started, or that ends without an answer (here: one that cannot reach
// the display it is told to show on), did not ask: the sheet says so, with why, and the question stays out
// until its 취소, instead of coming back as if the user had cancelled it.
TEST(FileQuestionRun, VornsOwnChooserThatCannotOpenSaysSoInsteadOfCancelling)
{
    const PortalStandIn noPortal(PortalStandIn::Options{.present = false});
    ASSERT_EQ(noPortal.problem().toStdString(), "");
    QTemporaryDir dir;
    QWidget window;
    window.resize(600, 400);
    window.show();
    const QString chooser = FileQuestionRun::ownChooserName();
    const struct {
        const char* name;
        QByteArray program;
        QByteArray display;
        QString says;
    } cases[] = {
        {"a program that is not there",
         "/nonexistent/vorn-file-chooser",
         {},
         chooser + u"을 열지 못했습니다: "_s},
        {"a display nobody serves", {}, ":64999", chooser + u"을 열지 못했습니다: "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray programBefore = qgetenv("VORN_FILE_CHOOSER");
        const QByteArray displayBefore = qgetenv("DISPLAY");
        const QByteArray platformBefore = qgetenv("QT_QPA_PLATFORM");
        const auto restore = qScopeGuard([&] {
            for (const auto& [name, before] :
                 {std::pair{"VORN_FILE_CHOOSER", programBefore}, std::pair{"DISPLAY", displayBefore},
                  std::pair{"QT_QPA_PLATFORM", platformBefore}})
                ChildProcess::setEnvironmentVariable(
                    name, before.isNull() ? std::nullopt : std::optional<QByteArray>(before));
        });
        if (!c.program.isEmpty())
            ChildProcess::setEnvironmentVariable("VORN_FILE_CHOOSER", c.program);
        if (!c.display.isEmpty()) {
            ChildProcess::setEnvironmentVariable("DISPLAY", c.display);
            ChildProcess::setEnvironmentVariable("QT_QPA_PLATFORM", QByteArray("xcb"));
        }
        FileChooserPortal::forgetVersion();
        const std::shared_ptr<Heard> heard =
            ask(&window, FileQuestionRun::Kind::files, {u"첨부할 파일"_s, {dir.path()}, u"첨부"_s});
        TestWait::until([&] { return heard->came || said(window, u"chooserAsks"_s).startsWith(c.says); },
                        TestWait::childTimeoutMs);
        ASSERT_TRUE(said(window, u"chooserAsks"_s).startsWith(c.says))
            << said(window, u"chooserAsks"_s).toStdString();
        if (!c.display.isEmpty()) {
            EXPECT_TRUE(said(window, u"chooserAsks"_s).contains(u"display"_s))
                << "its own words say why: " << said(window, u"chooserAsks"_s).toStdString();
        }
        EXPECT_FALSE(heard->came) << "taken as the user's cancel";
        EXPECT_TRUE(ChooserChildren::running().isEmpty());
        QPushButton* cancel = sheetCancel(window);
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        ASSERT_TRUE(TestWait::until([&] { return heard->came; }));
        EXPECT_TRUE(heard->paths.isEmpty());
        EXPECT_TRUE(TestWait::until([&] { return said(window, u"chooserAsks"_s).isEmpty(); }));
    }
}

// Folder questions from two windows at once each get a chooser of their own, each told the frame of the
// window that asked, to stand centred over it; the one cancelled leaves the other asking.
TEST(FileQuestionRun, EachWindowsQuestionGetsAChooserToldWhereThatWindowIs)
{
    PortalStandIn portal(PortalStandIn::Options{.version = 3});
    ASSERT_EQ(portal.problem().toStdString(), "");
    QTemporaryDir dir;
    QWidget first;
    first.setGeometry(40, 60, 600, 400);
    first.show();
    QWidget second;
    second.setGeometry(900, 500, 700, 450);
    second.show();
    ASSERT_NE(first.frameGeometry(), second.frameGeometry());

    const std::shared_ptr<Heard> one = ask(&first, FileQuestionRun::Kind::folder,
                                           {u"프로젝트 폴더를 선택하세요"_s, {dir.path()}, u"Open"_s});
    QList<qint64> children;
    ASSERT_TRUE(TestWait::until([&] { return (children = ChooserChildren::running()).size() == 1; }));
    const qint64 firstChooser = children.first();
    const std::shared_ptr<Heard> two =
        ask(&second, FileQuestionRun::Kind::folder, {u"이슈 폴더"_s, {dir.path()}, u"지정"_s});
    ASSERT_TRUE(TestWait::until([&] { return (children = ChooserChildren::running()).size() == 2; }))
        << "the second window's question never came";
    const qint64 secondChooser = children.first() == firstChooser ? children.last() : children.first();
    const auto over = [](qint64 pid) {
        const std::optional<OwnFileChooser::Question> asked =
            OwnFileChooser::fromArguments(ChooserChildren::arguments(pid).value_or(QStringList()));
        return asked ? asked->over : QRect();
    };
    EXPECT_EQ(over(firstChooser), first.frameGeometry());
    EXPECT_EQ(over(secondChooser), second.frameGeometry());
    EXPECT_EQ(said(second, u"chooserAsks"_s), FileQuestionRun::ownAsksWord());

    QPushButton* cancel = sheetCancel(first);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(TestWait::until([&] { return one->came && ChooserChildren::ended(firstChooser); }));
    EXPECT_FALSE(two->came);
    EXPECT_FALSE(ChooserChildren::ended(secondChooser));
    cancel = sheetCancel(second);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(TestWait::until([&] { return two->came && ChooserChildren::ended(secondChooser); }));
}
