// The whole application's quit over issues typed into and not yet in their files, in this process: every
// road to the end (the tray's and the application menu's "Vorn 종료", the last window closed without a
// tray, SIGTERM, SIGHUP) waits for the saves on their way without holding the window, asks once about an
// edit that cannot land, answered in Qt's own modal box, then ends; a signal asks nothing and keeps what
// cannot land. A project's issues on a full disk (FaultShim) cannot land; a project's on a mount over a slow
// link (HangShim) land in a while; on a stopped mount they do not.

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/UnsavedEdits.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleSupervisor.h>
#include <ui/issues/IssueDetail.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/markdown/DocumentRescueStrip.h>
#include <ui/markdown/MarkdownEditorBody.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/MenuBarContent.h>
#include <ui/shell/QuitController.h>
#include <ui/shell/WindowId.h>
#include <ui/shell/WindowRegistry.h>

#include "app/AppLoop.h"
#include "support/ChooserChildren.h"
#include "support/DialogAnswers.h"
#include "support/FakeClaude.h"
#include "support/LoopWorkProbe.h"
#include "support/NotAnsweringAfter.h"
#include "support/OwnFileCalls.h"
#include "support/PortalStandIn.h"
#include "support/Schedules.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/shims/FaultShim.h"
#include "support/shims/HangShim.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kFull = u"디스크에 남은 공간이 없습니다"_s;

int answerFirstLaunch(const QString&, const QString&, const QStringList&)
{
    return 0;
}

QByteArray issueText(const QString& id)
{
    return "# " + id.toUtf8() + " · 처음\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n";
}

// The desktop's tray as a test says, until the test ends.
class TrayShown {
public:
    explicit TrayShown(bool shown)
        : m_platform(std::exchange(DrovikScenes::trayAvailable(), [shown] { return shown; }))
    {}
    ~TrayShown()
    {
        DrovikScenes::trayAvailable() = m_platform;
        QApplication::setQuitOnLastWindowClosed(true);
    }
    TrayShown(const TrayShown&) = delete;
    TrayShown& operator=(const TrayShown&) = delete;

private:
    const std::function<bool()> m_platform;
};

// The boxes Qt's own dialogs show modally, answered as a user answers them: each is read, and the button
// named by `press` (given the box's title) is clicked inside the box's own event loop.
class ModalAnswers {
public:
    struct Seen {
        QString title;
        QString text;
        QString informativeText;
    };

    explicit ModalAnswers(std::function<QString(const QString& title)> press) : m_press(std::move(press))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(20);
    }
    // Called on every look, inside a box's loop too.
    std::function<void()> meanwhile;
    QList<Seen> seen;

private:
    void look()
    {
        if (meanwhile)
            meanwhile();
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == m_answered)
            return;
        seen.append({box->windowTitle(), box->text(), box->informativeText()});
        const QString label = m_press(box->windowTitle());
        for (QAbstractButton* button : box->buttons())
            if (button->text() == label) {
                m_answered = box;
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << label.toStdString() << " on " << box->text().toStdString();
        m_answered = box;
        box->reject();
    }

    std::function<QString(const QString&)> m_press;
    QPointer<QMessageBox> m_answered;
    QTimer m_timer;
};

// The application over projects, in the folder `mount` of the home, each with one issue whose window the
// test opens.
struct AppWithIssues {
    explicit AppWithIssues(const QStringList& aliases, const QString& mount = u"projects"_s)
        : mountPath(home.path() + u'/' + mount)
    {
        home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        home.setEnv("VORN_SECRETS_FILE", std::nullopt);
        for (const QString& alias : aliases) {
            ids.append(alias.toUpper() + u"-001"_s);
            paths.append(home.writeFile(mount + u'/' + alias + u"/issues/"_s + ids.last() + u"-first.md"_s,
                                        issueText(ids.last())));
        }
        app = std::make_unique<DrovikApp>();
        runtime().presentAlert = answerFirstLaunch;
        app->launch();
        for (const QString& alias : aliases) {
            const QString project = mountPath + u'/' + alias;
            runtime().projectService().upsertCatalogEntry({alias, project, {}, std::nullopt});
            PreferencesIssuePrefsStore prefs(runtime().preferences());
            IssueFolderPreference::setFolder(project + u"/issues"_s, project, prefs);
        }
    }

    Runtime& runtime() const { return app->delegate().runtime(); }
    WindowRegistry& windows() const { return app->scenes().windows(); }
    QWidget* window(const QString& alias) const { return windows().window(WindowId::issues(), alias); }
    QString folder(int n) const { return QFileInfo(paths[n]).absolutePath(); }

    // The issue of `alias` in its window's editor, once its text is read; null when it does not come.
    IssueDetailView* open(const QString& alias, const QString& path)
    {
        windows().openWindow(WindowId::issues(), alias);
        QWidget* shown = window(alias);
        IssueTrackerBody* body = shown ? shown->findChild<IssueTrackerBody*>() : nullptr;
        if (!body || !TestWait::until([&] { return body->store().items().size() == 1; }))
            return nullptr;
        body->setDetail(IssueDetail::issue(path));
        QPointer<IssueDetailView> pane = body->detailView();
        if (!pane || !TestWait::until([&] { return pane && pane->document()->everReadFromDisk(); }))
            return nullptr;
        if (pane->body()->form() != MarkdownEditorBody::Form::editor)
            pane->modeButton()->click();
        return pane;
    }

    // A line typed at the end, as a user types it; the automatic save is left to the quit unless its quiet
    // time `autosaveAfter` (seconds) is given: it is set before the keys, whose first starts its timer.
    static void type(IssueDetailView& pane, const QString& line, double autosaveAfter = 60)
    {
        pane.document()->autosaveDebounce = autosaveAfter;
        pane.document()->maxSaveLatency = 60;
        QPlainTextEdit* editor = pane.body()->editor();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, line);
    }

    TempHome home;
    const QString mountPath;
    QStringList ids;
    QStringList paths;
    std::unique_ptr<DrovikApp> app;
};

// How the test asks the application to end.
enum class Road { tray, appMenu, lastWindow, sigterm, sighup };

void askToQuit(Road road, AppWithIssues& a, QWidget* cannotLand, QWidget* landing)
{
    switch (road) {
    case Road::tray:
        if (QAction* quit = [&]() -> QAction* {
                a.app->scenes().trayMenu()->rebuild();
                for (QAction* action : a.app->scenes().trayMenu()->actions())
                    if (action->text() == u"Vorn 종료"_s)
                        return action;
                return nullptr;
            }())
            quit->trigger();
        return;
    case Road::appMenu: {
        auto* main = qobject_cast<ContentView*>(a.windows().window(WindowId::main()));
        MenuBarContent* menu = main ? main->appMenu() : nullptr;
        if (!menu)
            return;
        menu->rebuild();
        for (QAction* action : menu->actions())
            if (action->text() == u"Vorn 종료"_s)
                action->trigger();
        return;
    }
    case Road::lastWindow: {
        // The main window goes, then the window whose edit cannot land (asked about on its own close), and
        // then the last one: its close is the quit's.
        a.windows().window(WindowId::main())->close();
        cannotLand->close();
        auto* next = new QTimer(qApp);
        QObject::connect(next, &QTimer::timeout, [next, cannotLand = QPointer(cannotLand), landing] {
            if (cannotLand && cannotLand->isVisible())
                return;
            next->deleteLater();
            landing->close();
        });
        next->start(20);
        return;
    }
    case Road::sigterm:
        ::kill(::getpid(), SIGTERM);
        return;
    case Road::sighup:
        ::kill(::getpid(), SIGHUP);
        return;
    }
}

} // namespace

// Two issue windows with lines just typed: one in a project whose issues disk is full (its save cannot
// land), one on a mount over a slow link (its save takes a few seconds). Each road ends the application: its
// loop returns, the landing line is in its file, the other line is kept aside and its file untouched. Where
// someone answers, the edit that cannot land is asked about once, with its true reason, in Qt's own box,
// and the landing save is waited for while its window says so; a signal asks nothing. Nothing holds the
// window meanwhile, and a signal's quit ends within its stated bound.
TEST(AppQuitEdits, EveryRoadWaitsForTheLandingSaveAsksOnceAboutTheOtherAndEnds)
{
    const struct {
        const char* name;
        Road road;
        bool tray;
        bool asks;
    } cases[] = {
        {"the tray's Vorn 종료", Road::tray, true, true},
        {"the application menu's Vorn 종료", Road::appMenu, true, true},
        {"the last window closed without a tray", Road::lastWindow, false, true},
        {"SIGTERM", Road::sigterm, true, false},
        {"SIGHUP", Road::sighup, true, false},
    };
    const QString landingLine = u"- a line that lands"_s;
    const QString keptLine = u"- a line kept aside"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrayShown tray(c.tray);
        AppWithIssues a({u"web"_s, u"api"_s});
        IssueDetailView* landing = a.open(u"web"_s, a.paths[0]);
        IssueDetailView* cannotLand = a.open(u"api"_s, a.paths[1]);
        ASSERT_TRUE(landing && cannotLand);
        ASSERT_TRUE(TestWait::lanesIdle());
        QPointer<QLabel> saving = landing->rescueStrip()->savingLabel();

        FaultShim::limitSpace(0, QFile::encodeName(a.folder(1)).constData());
        HangShim::slow(QFile::encodeName(a.folder(0)).constData(), 300);
        const auto letGo = qScopeGuard([] {
            HangShim::release();
            FaultShim::limitSpace(-1);
        });
        AppWithIssues::type(*landing, landingLine);
        AppWithIssues::type(*cannotLand, keptLine);

        bool savingSaid = false;
        ModalAnswers boxes([](const QString&) { return u"보관하고 닫기"_s; });
        boxes.meanwhile = [&] { savingSaid = savingSaid || (saving && saving->isVisible()); };
        const LoopWorkProbe probe;
        const LoopWorkProbe::Span quitting;
        QWidget* landingWindow = a.window(u"web"_s);
        QWidget* cannotLandWindow = a.window(u"api"_s);
        EXPECT_EQ(AppLoop::run([&] { askToQuit(c.road, a, cannotLandWindow, landingWindow); }), 0);
        const qint64 waited = quitting.waitedMs();
        EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
        EXPECT_TRUE(savingSaid) << "the window did not say it waits for the save";
        if (c.asks) {
            ASSERT_EQ(boxes.seen.size(), 1);
            EXPECT_EQ(boxes.seen[0].title, u"저장하지 못한 편집"_s);
            EXPECT_TRUE(boxes.seen[0].text.startsWith(u"API-001-first.md"_s))
                << boxes.seen[0].text.toStdString();
            EXPECT_TRUE(boxes.seen[0].informativeText.startsWith(u"이유: "_s + kFull))
                << boxes.seen[0].informativeText.toStdString();
        } else {
            EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.first().title.toStdString();
            // The saves are waited for at most as long as a folder may go unanswered, then the loop ends.
            EXPECT_LT(waited, ProjectFolder::notAnsweringAfterMs() + 3000)
                << "CPU " << quitting.cpuMs() << " ms";
        }
        a.app.reset();
        HangShim::release();
        FaultShim::limitSpace(-1);
        ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
        const bool landed = TempHome::readFile(a.paths[0]).contains(landingLine.toUtf8());
        const QList<UnsavedEdits::Copy> keptOfLanding =
            UnsavedEdits::find(a.paths[0], UnsavedEdits::folders());
        if (c.asks || landed) {
            EXPECT_TRUE(landed) << TempHome::readFile(a.paths[0]).toStdString();
            EXPECT_TRUE(keptOfLanding.isEmpty());
        } else {
            // A signal's quit that a busy machine kept from the save past its while keeps the line aside.
            ASSERT_EQ(keptOfLanding.size(), 1);
            EXPECT_TRUE(keptOfLanding.first().text.contains(landingLine));
        }
        EXPECT_EQ(TempHome::readFile(a.paths[1]), issueText(a.ids[1]));
        const QList<UnsavedEdits::Copy> kept = UnsavedEdits::find(a.paths[1], UnsavedEdits::folders());
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(kept.first().text.contains(keptLine));
    }
}

// A line typed into an issue on a mount whose every call takes a second, and "Vorn 종료" at once: the quit
// waits for the save however long it takes while the mount answers, saying so in the window, asks nothing
// (no other program touched the file, and the save is not lost), and ends once the line is in the file.
TEST(AppQuitEdits, AQuitRightAfterTypingOnASlowFolderWaitsForTheSave)
{
    const TrayShown tray(true);
    DialogAnswers dialogs;
    AppWithIssues a({u"web"_s});
    IssueDetailView* pane = a.open(u"web"_s, a.paths[0]);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(TestWait::lanesIdle());
    QPointer<QLabel> saving = pane->rescueStrip()->savingLabel();
    HangShim::slow(QFile::encodeName(a.folder(0)).constData(), 400);
    const auto letGo = qScopeGuard([] { HangShim::release(); });
    const QString line = u"- typed on a slow mount"_s;
    AppWithIssues::type(*pane, line);

    bool savingSaid = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout,
                     [&] { savingSaid = savingSaid || (saving && saving->isVisible()); });
    look.start(50);
    const LoopWorkProbe probe;
    AppLoop::quitFromTheTray(*a.app);
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
    EXPECT_TRUE(savingSaid);
    for (const DialogAnswers::Asked& asked : dialogs.asked)
        ADD_FAILURE() << "asked: " << asked.message.informativeText.toStdString();
    a.app.reset();
    HangShim::release();
    ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
    EXPECT_TRUE(TempHome::readFile(a.paths[0]).contains(line.toUtf8()));
    EXPECT_TRUE(QDir(UnsavedEdits::folders().first()).entryList({u"*.unsaved"_s}, QDir::Files).isEmpty());
}

// Three issues typed into on a mount that has stopped answering, their saves out on its lanes, and SIGTERM:
// nothing is asked, the loop ends within the stated bound while the mount still hangs, without the window
// waiting for it, and each edit is kept aside; once the mount answers, none of the saves is written.
TEST(AppQuitEdits, SigtermWithThreeSavesOnAStoppedFolderEndsInItsBoundAndKeepsTheEdits)
{
    const NotAnsweringAfter measure(2000);
    DialogAnswers dialogs;
    AppWithIssues a({u"web"_s, u"api"_s, u"docs"_s}, u"nfs"_s);
    QList<IssueDetailView*> panes;
    for (int n = 0; n < 3; ++n) {
        panes.append(a.open(a.runtime().projectService().catalogEntries()[n].alias, a.paths[n]));
        ASSERT_TRUE(panes.last());
    }
    ASSERT_TRUE(TestWait::lanesIdle());
    // One mount holds the three projects.
    HangShim::hold(QFile::encodeName(a.mountPath).constData());
    const auto letGo = qScopeGuard([] { HangShim::release(); });
    for (int n = 0; n < 3; ++n) {
        AppWithIssues::type(*panes[n], u"- typed on a stopped mount %1"_s.arg(n));
        panes[n]->document()->requestSave(false);
        ASSERT_TRUE(panes[n]->document()->isBusy());
    }
    ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 3; }));

    const LoopWorkProbe probe;
    const LoopWorkProbe::Span quitting;
    EXPECT_EQ(AppLoop::run([] { ::kill(::getpid(), SIGTERM); }), 0);
    EXPECT_LT(quitting.waitedMs(), ProjectFolder::notAnsweringAfterMs() + 3000) << "CPU " << quitting.cpuMs();
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
    EXPECT_TRUE(dialogs.asked.isEmpty());
    a.app.reset();
    EXPECT_GE(HangShim::heldCalls(), 3) << "the mount still hangs";

    HangShim::release();
    ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
    ASSERT_TRUE(TestWait::lanesIdle());
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(TempHome::readFile(a.paths[n]), issueText(a.ids[n]));
        const QList<UnsavedEdits::Copy> kept = UnsavedEdits::find(a.paths[n], UnsavedEdits::folders());
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(kept.first().text.contains(u"- typed on a stopped mount %1"_s.arg(n)));
    }
}

// Without a tray, the last window closed over an edit on a full disk: "보관하고 닫기" keeps it aside for the
// quit, and "취소" on the quit's own question (a schedule would stop) takes the quit back, and with it the
// keeping: the window stays, the edit is saved as any edit is once the disk has room, and the copy kept for
// the quit goes. Closed again, the quit is asked again.
TEST(AppQuitEdits, AQuitTakenBackTakesBackTheKeepingItsQuestionApproved)
{
    const TrayShown tray(false);
    DialogAnswers dialogs;
    AppWithIssues a({u"web"_s});
    std::optional<bool> scheduleSaved;
    a.runtime().scheduleSupervisor().upsertSchedule(
        dailySchedule({.name = u"정리"_s,
                       .alias = u"web"_s,
                       .prompt = u"어제 바뀐 것을 정리해 줘"_s,
                       .createdAt = QDateTime::currentDateTimeUtc()}),
        [&](bool saved) { scheduleSaved = saved; });
    ASSERT_TRUE(TestWait::until([&] { return scheduleSaved.has_value(); }));
    ASSERT_TRUE(*scheduleSaved);
    IssueDetailView* pane = a.open(u"web"_s, a.paths[0]);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(TestWait::lanesIdle());
    MarkdownDocumentModel* doc = pane->document();
    FaultShim::limitSpace(0, QFile::encodeName(a.folder(0)).constData());
    const auto letGo = qScopeGuard([] { FaultShim::limitSpace(-1); });
    const QString line = u"- saved after the quit was taken back"_s;
    AppWithIssues::type(*pane, line);
    doc->autosaveDebounce = 0.05;
    QWidget* window = a.window(u"web"_s);
    const auto inFile = [&] {
        const OwnFileCalls own;
        return TempHome::readFile(a.paths[0]).contains(line.toUtf8());
    };
    const auto copies = [] {
        return QDir(UnsavedEdits::folders().first()).entryList({u"*.unsaved"_s}, QDir::Files).size();
    };

    EXPECT_TRUE(a.windows().window(WindowId::main())->close());
    dialogs.press(u"보관하고 닫기"_s);
    dialogs.answer([](const MessageQuestion& question) {
        // The disk has room again by the time the user stays.
        FaultShim::limitSpace(-1);
        return question.indexOf(u"취소"_s);
    });
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(TestWait::until([&] { return dialogs.asked.size() == 2; }));
    EXPECT_EQ(dialogs.asked[0].message.title, u"저장하지 못한 편집"_s);
    EXPECT_EQ(dialogs.asked[1].message.title, u"Vorn 종료"_s);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(doc->isKeptAside());
    EXPECT_TRUE(TestWait::until(inFile)) << "the edit kept for the quit taken back is not saved";
    EXPECT_TRUE(TestWait::until([&] { return copies() == 0; }));

    dialogs.press(u"종료"_s);
    EXPECT_EQ(AppLoop::run([window] { window->close(); }), 0);
    ASSERT_EQ(dialogs.asked.size(), 3);
    EXPECT_EQ(dialogs.asked[2].message.title, u"Vorn 종료"_s);
}

// "다른 곳에 저장…" for an edit that cannot land at the quit: while the user picks the place (the disk has
// room again meanwhile) the edit reaches no file. Picked, it is written there and the quit ends with the
// file as it was; cancelled, the quit is taken back and the edit is saved as any edit is.
TEST(AppQuitEdits, SavingElsewhereAtTheQuitHoldsTheAutomaticSaveUntilThePlaceIsChosen)
{
    for (const bool picked : {true, false}) {
        SCOPED_TRACE(picked ? "picked" : "cancelled");
        const TrayShown tray(true);
        DialogAnswers dialogs;
        AppWithIssues a({u"web"_s});
        IssueDetailView* pane = a.open(u"web"_s, a.paths[0]);
        ASSERT_TRUE(pane);
        ASSERT_TRUE(TestWait::lanesIdle());
        MarkdownDocumentModel* doc = pane->document();
        FaultShim::limitSpace(0, QFile::encodeName(a.folder(0)).constData());
        const auto letGo = qScopeGuard([] { FaultShim::limitSpace(-1); });
        const QString line = u"- saved elsewhere"_s;
        AppWithIssues::type(*pane, line);
        doc->autosaveDebounce = 0.05;
        const QString elsewhere = a.home.path() + u"/elsewhere.md"_s;
        const QByteArray before = issueText(a.ids[0]);
        const auto file = [&] {
            const OwnFileCalls own;
            return TempHome::readFile(a.paths[0]);
        };

        dialogs.press(u"다른 곳에 저장…"_s);
        dialogs.holdSaveFile();
        QElapsedTimer choosing;
        bool writtenWhileChoosing = false;
        bool cancelled = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (dialogs.saveFileHeld() && !choosing.isValid()) {
                FaultShim::limitSpace(-1);
                choosing.start();
                return;
            }
            // A second of choosing, longer than the automatic save's quiet time many times over.
            if (dialogs.saveFileHeld() && choosing.elapsed() >= 1000) {
                writtenWhileChoosing = file() != before;
                dialogs.answerHeldSaveFile(picked ? std::optional(elsewhere) : std::nullopt);
                cancelled = !picked;
                return;
            }
            // Cancelled, the quit is taken back; once the edit is in its file, the user quits again.
            if (cancelled && file().contains(line.toUtf8())) {
                cancelled = false;
                a.app->scenes().trayMenu()->quitApplication();
            }
        });
        user.start(20);
        EXPECT_EQ(AppLoop::run([&] { a.app->scenes().trayMenu()->quitApplication(); }), 0);
        EXPECT_FALSE(writtenWhileChoosing) << "the edit reached its file while the place was chosen";
        ASSERT_EQ(dialogs.asked.size(), 2);
        EXPECT_EQ(dialogs.asked[0].message.title, u"저장하지 못한 편집"_s);
        a.app.reset();
        ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
        if (picked) {
            EXPECT_EQ(TempHome::readFile(a.paths[0]), before);
            EXPECT_TRUE(TempHome::readFile(elsewhere).contains(line.toUtf8()));
        } else {
            EXPECT_TRUE(TempHome::readFile(a.paths[0]).contains(line.toUtf8()));
        }
        EXPECT_TRUE(QDir(UnsavedEdits::folders().first()).entryList({u"*.unsaved"_s}, QDir::Files).isEmpty());
    }
}

// A line typed into an issue whose issues disk is full (the window says it could not save), "다른 곳에 저장…"
// answered in the box, and SIGTERM while the chooser for the other place is up: the end closed the chooser
// with the windows, which is not the user's cancel. The loop ends, the chooser with it, and the line is kept
// aside, its file as it was. Through vorn's own chooser (no portal on the bus) and the desktop's (a portal of
// the test's own), asked at the window's close and at the quit's own question.
TEST(AppQuitEdits, ASignalWhileThePlaceForAnEditIsChosenKeepsTheEditAside)
{
    enum class Chooser { own, desktop };
    const struct {
        const char* name;
        Chooser chooser;
        bool atTheQuit;
    } cases[] = {
        {"vorn's own chooser, asked at the window's close", Chooser::own, false},
        {"vorn's own chooser, asked at the quit", Chooser::own, true},
        {"the desktop's chooser, asked at the window's close", Chooser::desktop, false},
        {"the desktop's chooser, asked at the quit", Chooser::desktop, true},
    };
    ChooserScreen screen;
    ASSERT_EQ(screen.problem().toStdString(), "");
    const QString line = u"- a line whose place was being chosen"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrayShown tray(true);
        const PortalStandIn portal(PortalStandIn::Options{.present = c.chooser == Chooser::desktop});
        ASSERT_EQ(portal.problem().toStdString(), "");
        AppWithIssues a({u"web"_s});
        IssueDetailView* pane = a.open(u"web"_s, a.paths[0]);
        ASSERT_TRUE(pane);
        ASSERT_TRUE(TestWait::lanesIdle());
        FaultShim::limitSpace(0, QFile::encodeName(a.folder(0)).constData());
        const auto letGo = qScopeGuard([] { FaultShim::limitSpace(-1); });
        AppWithIssues::type(*pane, line, 0.05);
        QPointer<QLabel> failure = pane->rescueStrip()->failureLabel();
        ASSERT_TRUE(TestWait::until([&] { return failure && failure->isVisible(); }));

        ModalAnswers boxes([](const QString&) { return u"다른 곳에 저장…"_s; });
        QWidget* window = a.window(u"web"_s);
        qint64 chooser = 0;
        bool signalled = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (signalled)
                return;
            if (c.chooser == Chooser::own) {
                const QList<qint64> running = ChooserChildren::running();
                if (running.size() != 1)
                    return;
                chooser = running.first();
            } else if (portal.openQuestions() != 1) {
                return;
            }
            signalled = true;
            ::kill(::getpid(), SIGTERM);
        });
        user.start(20);
        EXPECT_EQ(AppLoop::run([&] {
                      if (c.atTheQuit)
                          a.app->scenes().trayMenu()->quitApplication();
                      else
                          window->close();
                  }),
                  0);
        user.stop();
        EXPECT_TRUE(signalled) << "no chooser came";
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_EQ(boxes.seen[0].title, u"저장하지 못한 편집"_s);
        if (chooser != 0) {
            EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(chooser); }));
        }
        a.app.reset();
        FaultShim::limitSpace(-1);
        ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
        EXPECT_EQ(TempHome::readFile(a.paths[0]), issueText(a.ids[0]));
        const QList<UnsavedEdits::Copy> kept = UnsavedEdits::find(a.paths[0], UnsavedEdits::folders());
        ASSERT_EQ(kept.size(), 1) << "the line is in no file and no kept copy";
        EXPECT_TRUE(kept.first().text.contains(line));
    }
}

// "닫지 않기" answered at the quit's question after the issue's pane went meanwhile (its file vanished and
// the window read its folder again): the answer stands, and the quit is taken back.
TEST(AppQuitEdits, StayingOpenAtTheQuitsQuestionTakesTheQuitBackAfterThePaneWent)
{
    const TrayShown tray(true);
    DialogAnswers dialogs;
    AppWithIssues a({u"web"_s});
    QPointer<IssueDetailView> pane = a.open(u"web"_s, a.paths[0]);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(TestWait::lanesIdle());
    FaultShim::limitSpace(0, QFile::encodeName(a.folder(0)).constData());
    const auto letGo = qScopeGuard([] { FaultShim::limitSpace(-1); });
    AppWithIssues::type(*pane, u"- kept while the quit was taken back"_s, 0.05);
    QPointer<QLabel> failure = pane->rescueStrip()->failureLabel();
    ASSERT_TRUE(TestWait::until([&] { return failure && failure->isVisible(); }));
    QPointer<QWidget> window = a.window(u"web"_s);
    IssueTrackerBody* body = window->findChild<IssueTrackerBody*>();
    ASSERT_TRUE(body);
    dialogs.answer([&](const MessageQuestion& question) {
        {
            const OwnFileCalls own;
            QFile::remove(a.paths[0]);
        }
        body->reload();
        EXPECT_TRUE(TestWait::until([&] { return !pane; })) << "the pane did not go";
        return question.indexOf(u"닫지 않기"_s);
    });
    QuitController& quit = a.app->scenes().quit();
    a.app->scenes().trayMenu()->quitApplication();
    ASSERT_TRUE(TestWait::until([&] { return dialogs.asked.size() == 1; }));
    EXPECT_EQ(dialogs.asked[0].message.title, u"저장하지 못한 편집"_s);
    ASSERT_TRUE(TestWait::until([&] {
        return quit.stage() == QuitController::Stage::idle || quit.stage() == QuitController::Stage::closing;
    }));
    EXPECT_EQ(quit.stage(), QuitController::Stage::idle) << "the quit went on";
    EXPECT_TRUE(window && window->isVisible());
}

// An issue window closed twice while its save on a slow mount is on its way (the second close lets it go,
// the save going on), then "Vorn 종료": the quit waits for that save and says so where the user sees it,
// with no window left to say it: on the tray's icon, or without a tray in a small window of its own.
TEST(AppQuitEdits, AQuitWaitingForTheSaveOfAClosedWindowSaysSo)
{
    for (const bool trayShown : {true, false}) {
        SCOPED_TRACE(trayShown ? "with a tray" : "without a tray");
        const TrayShown tray(trayShown);
        DialogAnswers dialogs;
        AppWithIssues a({u"web"_s});
        IssueDetailView* pane = a.open(u"web"_s, a.paths[0]);
        ASSERT_TRUE(pane);
        ASSERT_TRUE(TestWait::lanesIdle());
        HangShim::slow(QFile::encodeName(a.folder(0)).constData(), 400);
        const auto letGo = qScopeGuard([] { HangShim::release(); });
        const QString line = u"- saved after its window closed"_s;
        AppWithIssues::type(*pane, line);
        QPointer<QWidget> window = a.window(u"web"_s);
        EXPECT_FALSE(window->close());
        window->close();
        ASSERT_TRUE(TestWait::until([&] { return !window; }));

        const QString word = DrovikScenes::closedWindowsSavingWord({QFileInfo(a.paths[0]).fileName()});
        bool said = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (QSystemTrayIcon* icon = a.app->scenes().trayIcon())
                said = said || icon->toolTip().contains(word);
            for (QWidget* top : QApplication::topLevelWidgets())
                for (QLabel* label : top->findChildren<QLabel*>())
                    said = said || (label->isVisible() && label->text() == word);
        });
        look.start(20);
        EXPECT_EQ(AppLoop::run([&] { askToQuit(Road::appMenu, a, nullptr, nullptr); }), 0);
        look.stop();
        EXPECT_TRUE(said) << "nothing said that the quit waits for the save";
        a.app.reset();
        HangShim::release();
        ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
        EXPECT_TRUE(TempHome::readFile(a.paths[0]).contains(line.toUtf8()));
    }
}
