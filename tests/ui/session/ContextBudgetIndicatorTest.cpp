// The gauge against a real session whose report runs go to the stand-in CLI.

#include "support/FakeClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <agent/session/ProjectChat.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <runtime/Runtime.h>
#include <ui/kit/RowButton.h>
#include <ui/session/ContextBudgetDetail.h>
#include <ui/session/ContextBudgetIndicator.h>
#include <ui/session/ContextBudgetLine.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString reportScriptLine()
{
    // The report is taken from the file's first line, so the recorded JSON has to stay on one
    // line. A file that cannot be opened gives an empty string instead of a failure, which is why
    // the first test asserts that the result is not empty.
    QFile file(qEnvironmentVariable("VORN_TEST_DATA") + u"/claude-cli-2.1.346/context-report.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return u"out "_s + QString::fromUtf8(file.readLine()).trimmed();
}

// Member order matters: the fake CLI is built from the home, and the chat, declared last, is
// destroyed first, while the home and the CLI it uses still exist.
struct Harness {
    TempHome home;
    FakeClaude fake{home};
    std::unique_ptr<ProjectChat> chat;

    Harness()
    {
        const QString project = home.path() + u"/app"_s;
        QDir().mkpath(project);
        chat = std::make_unique<ProjectChat>(QUuid::createUuid(), u"app"_s, project, u"t"_s, std::nullopt);
        const QString exe = fake.executable();
        // The path is captured by value, so the callback holds no reference into the harness or to
        // the constructor's local.
        chat->locateExecutable = [exe] { return std::optional<QString>(exe); };
        // The default script answers with the recorded report; a test that wants a failing run
        // replaces it before starting one.
        fake.setScript({reportScriptLine()});
    }
    bool settled() const
    {
        // Returns true at once when nothing is being measured. A test that must prove a run took
        // place also checks the loading flag or the run count.
        return TestWait::until([&] { return !chat->contextBaselineLoading(); });
    }
};

ContextBaseline baselineWithMemory()
{
    // The figures are chosen to divide evenly: the memory category of 24000 is the two files
    // together, and the project file's 20000 is 50% of the 40000 used. Window less buffer puts the
    // compaction point at 155000.
    ContextBaseline b;
    b.modelRaw = u"claude-opus-4-1"_s;
    b.used = 40000;
    b.window = 200000;
    b.autocompactBuffer = 45000;
    b.categories = {ContextItem{u"Memory files"_s, std::nullopt, 24000}};
    b.sections = {ContextSection{u"Memory Files"_s,
                                 {ContextItem{u"/p/app/CLAUDE.md"_s, u"Project"_s, 20000},
                                  ContextItem{u"/home/me/.claude/CLAUDE.md"_s, u"User"_s, 4000}}}};
    return b;
}

} // namespace

TEST(ContextBudgetIndicator, MeasuresWhenShownInFrontAndShowsTheBaseline)
{
    Harness h;
    ASSERT_FALSE(reportScriptLine().isEmpty());
    // Being in front is not enough: until the widget is shown the line keeps its dash and no run
    // starts. show() then starts one, and the text changes before the event loop runs.
    ContextBudgetIndicator gauge(h.chat.get(), true);
    EXPECT_EQ(gauge.line()->textLabel()->text(), u"컨텍스트 —"_s);
    gauge.show();
    EXPECT_EQ(gauge.line()->textLabel()->text(), u"컨텍스트 확인 중…"_s);
    ASSERT_TRUE(h.settled());
    EXPECT_EQ(h.fake.runCount(), 1);
    // Both numbers come from the recorded report, so replacing that file means updating this text.
    EXPECT_EQ(gauge.line()->textLabel()->text(), u"3.2k / 400k"_s);
    EXPECT_TRUE(gauge.button()->toolTip().startsWith(u"새 세션이 입력 전에 싣는 크기 "_s));
    EXPECT_EQ(gauge.button()->accessibleName(), gauge.button()->toolTip());

    // A baseline of this model is known: coming to the front again measures nothing.
    gauge.setActive(false);
    // Leaving and returning is the moment a needless second run would start; the unchanged run
    // count proves that the stored baseline was reused.
    gauge.setActive(true);
    EXPECT_FALSE(h.chat->contextBaselineLoading());
    EXPECT_EQ(h.fake.runCount(), 1);
}

TEST(ContextBudgetIndicator, ModelChangeMeasuresOnlyWhileInFront)
{
    Harness h;
    // Shown but not in front, the opposite half of the condition tested above.
    ContextBudgetIndicator gauge(h.chat.get(), false);
    gauge.show();
    QApplication::processEvents();
    EXPECT_FALSE(h.chat->contextBaselineLoading());
    h.chat->setModel(ClaudeModel::haiku);
    EXPECT_FALSE(h.chat->contextBaselineLoading()) << "a session in the background is not measured";
    // Coming to the front makes up for what was skipped: one run, although the model changed in
    // the background.
    gauge.setActive(true);
    ASSERT_TRUE(h.settled());
    EXPECT_EQ(h.fake.runCount(), 1);
    h.chat->setModel(ClaudeModel::sonnet);
    // In front, the change of model starts a run inside setModel(), with no event loop pass in
    // between.
    EXPECT_TRUE(h.chat->contextBaselineLoading());
    ASSERT_TRUE(h.settled());
    EXPECT_EQ(h.fake.runCount(), 2);
    // Runs are counted from 1, so this is the run started by the switch to sonnet.
    const QStringList args = h.fake.args(2);
    const qsizetype model = args.indexOf(u"--model"_s);
    // Stops here if the option is missing: indexOf() would give -1, and the next line would then
    // compare the first argument instead of the one after the option.
    ASSERT_GE(model, 0);
    EXPECT_EQ(args.value(model + 1), u"sonnet"_s);
}

TEST(ContextBudgetIndicator, PopoverRefreshMeasuresAgainAndShowsAFailure)
{
    Harness h;
    // A baseline put in by hand lets the popover open with content without a run of the CLI.
    h.chat->setContextBaseline(baselineWithMemory());
    ContextBudgetIndicator gauge(h.chat.get(), false);
    gauge.show();
    gauge.button()->click();
    ASSERT_TRUE(gauge.showDetail());
    ASSERT_NE(gauge.popover(), nullptr);
    EXPECT_EQ(gauge.popover()->width(), 400);
    EXPECT_LE(gauge.popover()->height(), 560);
    ASSERT_NE(gauge.popover()->findChild<QScrollArea*>(u"detailScroll"_s), nullptr);

    // Replaces the harness's default script, so the refresh below meets a CLI that fails.
    h.fake.setScript({u"exit 1"_s});
    gauge.detail()->findChild<QToolButton*>(u"refresh"_s)->click();
    EXPECT_TRUE(h.chat->contextBaselineLoading());
    ASSERT_TRUE(h.settled());
    EXPECT_TRUE(gauge.showDetail()) << "refresh leaves the popover open";
    // Lets the detail take in the finished run before its error widget is looked up.
    QApplication::processEvents();
    const QWidget* error = gauge.detail()->findChild<QWidget*>(u"error"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->findChild<QLabel*>(), nullptr);
    // The error widget may hold more than one label, so it is enough that one of them carries the
    // chat's error text exactly.
    bool shown = false;
    for (const QLabel* label : error->findChildren<QLabel*>())
        shown = shown || label->text() == *h.chat->contextBaselineError();
    EXPECT_TRUE(shown);
    // The line keeps the gauge the earlier baseline allows.
    EXPECT_EQ(gauge.line()->textLabel()->text(), u"40k / 200k"_s);
}

TEST(ContextBudgetIndicator, OptimizeHandsTheFileItsCountAndShareAndCloses)
{
    Harness h;
    h.chat->setContextBaseline(baselineWithMemory());
    ContextBudgetIndicator gauge(h.chat.get(), false);
    struct Call {
        QString alias, path;
        qint64 tokens;
        std::optional<QString> share;
    };
    QList<Call> calls;
    // Records the arguments instead of opening a session, so the hand-over can be checked on its
    // own. The test with a real runtime further down covers the other route.
    gauge.onOptimizeMemoryFile = [&](const QString& a, const QString& p, qint64 t,
                                     const std::optional<QString>& s) {
        calls.append({a, p, t, s});
    };
    QStringList revealed;
    gauge.revealFile = [&](const QString& p, FileReveal::Answer answered) {
        revealed << p;
        // Answers at once that the file was shown, as a working file manager would.
        answered(true);
    };
    gauge.show();
    gauge.setShowDetail(true);
    gauge.detail()->findChild<QPushButton*>(u"reveal"_s)->click();
    EXPECT_EQ(revealed, QStringList{u"/p/app/CLAUDE.md"_s});
    EXPECT_TRUE(gauge.showDetail()) << "reveal leaves the popover open";
    gauge.detail()->findChild<QPushButton*>(u"optimize"_s)->click();
    // Fatal on failure, because the first call is read below.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].alias, u"app"_s);
    EXPECT_EQ(calls[0].path, u"/p/app/CLAUDE.md"_s);
    EXPECT_EQ(calls[0].tokens, 20000);
    // 20000 of the 40000 used. The share is of the baseline's whole size, not of the 24000 in
    // memory files.
    EXPECT_EQ(calls[0].share, u"50%"_s);
    EXPECT_FALSE(gauge.showDetail());
    // Closing drops the popover as well, so a pointer taken from popover() or detail() must not be
    // kept past this point.
    EXPECT_EQ(gauge.popover(), nullptr);
}

// Opened from the keyboard, the popover holds the keyboard on its refresh button; Tab walks round its
// controls, every one named for a screen reader, and never onto a stop that says nothing. A refresh pressed
// by a key leaves the keyboard on a named control of the popover, and the pointer still works every control.
TEST(ContextBudgetIndicator, TheKeyboardWalksThePopoverByNamedStopsFromTheRefresh)
{
    Harness h;
    h.chat->setContextBaseline(baselineWithMemory());
    // A real, active window is needed because Qt gives keyboard focus to widgets in the active
    // window. It is declared after the harness, so the window and the gauge it owns are gone
    // before the chat they point at.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* gauge = new ContextBudgetIndicator(h.chat.get(), false, &window);
    QStringList revealed;
    gauge->revealFile = [&](const QString& p, FileReveal::Answer answered) {
        revealed << p;
        answered(true);
    };
    layout->addWidget(gauge);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    gauge->button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(gauge->button(), Qt::Key_Space);
    ASSERT_TRUE(TestWait::until([&] { return gauge->showDetail(); }));
    QToolButton* refresh = gauge->detail()->findChild<QToolButton*>(u"refresh"_s);
    ASSERT_NE(refresh, nullptr);
    // Waited for rather than checked at once, since focus can reach the button some time after the
    // popover opens.
    EXPECT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == refresh; }));

    // Asks the accessibility interface, which is what a screen reader reads, not the object name.
    // A widget without an interface gives an empty name and so fails as an unnamed stop.
    const auto name = [](QWidget* w) {
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(w);
        return shown ? shown->text(QAccessible::Name).trimmed() : QString();
    };
    const auto walk = [&](Qt::Key key) {
        QList<QWidget*> stops;
        QWidget* at = QApplication::focusWidget();
        // The walk ends when focus is lost, when it meets a stop already seen, or after 20 stops,
        // so a broken tab chain cannot hang the test. The check after the loop wants the first
        // stop again: a walk A, B, C, B would end on B and fail.
        while (at && stops.size() < 20 && !stops.contains(at)) {
            stops << at;
            QTest::keyClick(at, key);
            at = QApplication::focusWidget();
        }
        EXPECT_EQ(at, stops.value(0)) << "Tab goes round inside the popover";
        return stops;
    };
    // A full round leaves focus where it began, so the backward walk below starts from the same
    // stop.
    const QList<QWidget*> forward = walk(Qt::Key_Tab);
    QStringList names;
    for (QWidget* stop : forward) {
        EXPECT_TRUE(gauge->popover()->isAncestorOf(stop)) << stop->metaObject()->className();
        EXPECT_FALSE(name(stop).isEmpty()) << "an unnamed stop: " << stop->metaObject()->className();
        names << name(stop);
    }
    EXPECT_EQ(names.value(0), u"컨텍스트 다시 재기"_s);
    EXPECT_TRUE(names.contains(u"파일 관리자에서 보기"_s)) << names.join(u" | "_s).toStdString();
    EXPECT_TRUE(names.contains(u"최적화하기"_s)) << names.join(u" | "_s).toStdString();
    // Backwards, the same stops in the other order.
    QList<QWidget*> backward = walk(Qt::Key_Backtab);
    ASSERT_EQ(backward.size(), forward.size());
    // Both walks begin at the same stop, so that one stays put: backward A, C, B becomes A, B, C
    // once the rest is reversed.
    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(backward, forward);

    // The pointer's road: a click on a control of the popover does what it says.
    QPushButton* reveal = gauge->detail()->findChild<QPushButton*>(u"reveal"_s);
    ASSERT_NE(reveal, nullptr);
    // Sends real mouse events to the button, where click() would skip the way the pointer's events
    // take.
    QTest::mouseClick(reveal, Qt::LeftButton);
    EXPECT_TRUE(TestWait::until([&] { return revealed.size() == 1; })) << revealed.size();

    // Space on the refresh measures again: a control of the popover holds the keyboard while the refresh is
    // a spinner, and the keyboard is back on the refresh when it returns.
    refresh->setFocus(Qt::TabFocusReason);
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(TestWait::until([&] { return h.chat->contextBaselineLoading(); }));
    // The refresh button is away while the run lasts, so focus has to rest on something else.
    // Without a place inside the popover, the keyboard user would be dropped out of it.
    QWidget* meanwhile = QApplication::focusWidget();
    ASSERT_NE(meanwhile, nullptr);
    EXPECT_TRUE(gauge->popover()->isAncestorOf(meanwhile));
    EXPECT_FALSE(name(meanwhile).isEmpty()) << meanwhile->metaObject()->className();
    ASSERT_TRUE(h.settled());
    ASSERT_TRUE(gauge->showDetail());
    // The button is looked up anew on each try, because the header was rebuilt for the spinner and
    // the earlier pointer may no longer be valid.
    EXPECT_TRUE(TestWait::until([&] {
        QWidget* now = QApplication::focusWidget();
        return now && now == gauge->detail()->findChild<QToolButton*>(u"refresh"_s);
    }));
}

TEST(ContextBudgetIndicator, MemoryFileFiguresForPathsNotInTheReport)
{
    const auto b = baselineWithMemory();
    // With a baseline but no such file the count is 0 and the share is a real 0%, since there is a
    // size to divide by.
    EXPECT_EQ(ContextBudgetIndicator::memoryFileFigures(b, u"/elsewhere/CLAUDE.md"_s),
              (std::pair<qint64, std::optional<QString>>{0, u"0%"_s}));
    // Without a baseline there is nothing to divide by, so the share is absent instead of 0%.
    EXPECT_EQ(ContextBudgetIndicator::memoryFileFigures(std::nullopt, u"/p/app/CLAUDE.md"_s),
              (std::pair<qint64, std::optional<QString>>{0, std::nullopt}));
    // A missing memory section is treated like a file that is not listed.
    ContextBaseline noSection = b;
    noSection.sections.clear();
    EXPECT_EQ(ContextBudgetIndicator::memoryFileFigures(noSection, u"/p/app/CLAUDE.md"_s),
              (std::pair<qint64, std::optional<QString>>{0, u"0%"_s}));
}

TEST(ContextBudgetIndicator, InsertCompactReplacesTheEmptyComposerAndCloses)
{
    Harness h;
    ContextBaseline b = baselineWithMemory();
    h.chat->setContextBaseline(b);
    // A restored figure near the compaction point (155k): the detail offers /compact.
    h.chat->seedRestoredContext(ContextLive{150000, u"claude-opus-4-1"_s, std::nullopt, true});
    ContextBudgetIndicator gauge(h.chat.get(), false);
    gauge.show();
    // 150000 of the 155000 compaction point is about 0.97, past the 0.9 where the critical level
    // starts. Against the 200000 window it would be 0.75, a mere warning.
    EXPECT_EQ(gauge.line()->textLabel()->palette().color(QPalette::WindowText),
              ContextBudgetLine::figureColor(ContextGauge::Level::critical));
    // Blank space and a line break count as an empty composer, as detailInputs() confirms below,
    // so they must not block the insert.
    h.chat->setComposerInput(u"  \n"_s);
    gauge.setShowDetail(true);
    EXPECT_EQ(gauge.detail()->findChild<QPushButton*>(u"insertCompact"_s), nullptr)
        << "the session has no compact command yet";

    ContextBudgetDetail::Inputs in = ContextBudgetIndicator::detailInputs(*h.chat);
    EXPECT_TRUE(in.composerIsEmpty);
    // Closed and opened again below, so the detail is built with the command list that arrives in
    // between.
    gauge.setShowDetail(false);
    // The CLI lists its commands without the slash.
    h.chat->dispatch().handleLine(
        uR"({"type":"system","subtype":"init","session_id":"s","slash_commands":["compact","context"]})"_s);
    // Confirms that the init line was read; otherwise a missing button below would point at the
    // wrong cause.
    ASSERT_TRUE(h.chat->slashCommands().contains(u"compact"_s));
    gauge.setShowDetail(true);
    QPushButton* insert = gauge.detail()->findChild<QPushButton*>(u"insertCompact"_s);
    ASSERT_NE(insert, nullptr);
    ASSERT_TRUE(insert->isEnabled());
    insert->click();
    // The blank text is replaced, not added to. The slash is put on here, since the CLI's own list
    // leaves it out.
    EXPECT_EQ(h.chat->composerInput(), u"/compact"_s);
    EXPECT_FALSE(gauge.showDetail());
    // Gives events queued by closing the popover a chance to run while the gauge and the chat
    // still exist.
    QApplication::processEvents();
}

TEST(ContextBudgetIndicator, TypedComposerTextDisablesInsertAtOnce)
{
    Harness h;
    h.chat->setContextBaseline(baselineWithMemory());
    h.chat->seedRestoredContext(ContextLive{150000, u"claude-opus-4-1"_s, std::nullopt, true});
    h.chat->dispatch().handleLine(
        uR"({"type":"system","subtype":"init","session_id":"s","slash_commands":["compact"]})"_s);
    ContextBudgetIndicator gauge(h.chat.get(), false);
    gauge.show();
    gauge.setShowDetail(true);
    ASSERT_TRUE(gauge.detail()->findChild<QPushButton*>(u"insertCompact"_s)->isEnabled());
    // The text changes while the popover is open, so the detail has to follow the composer without
    // being reopened.
    h.chat->setComposerInput(u"half a thought"_s);
    QApplication::processEvents();
    // Looked up again, because an update of the detail may have replaced the button found before.
    QPushButton* insert = gauge.detail()->findChild<QPushButton*>(u"insertCompact"_s);
    ASSERT_NE(insert, nullptr);
    EXPECT_FALSE(insert->isEnabled());
    insert->click();
    // The user's text must survive a click on the disabled button.
    EXPECT_EQ(h.chat->composerInput(), u"half a thought"_s);
}

TEST(ContextBudgetIndicator, OptimizeOpensTheControllersSlimmingSession)
{
    Harness h;
    const QString project = h.chat->cwd();
    const QString appSupport = AppPaths::appSupportDir();
    QDir().mkpath(appSupport);
    // Alias and folder match the harness's chat, so the service can find the project the gauge
    // belongs to.
    ProjectCatalogEntry entry{u"app"_s, project, {}, std::nullopt};
    QFile catalog(appSupport + u"/projects.json"_s);
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
    catalog.write(QJsonDocument(QJsonArray{entry.toJson()}).toJson());
    // Closing flushes the catalogue to disk before the runtime is created with its path.
    catalog.close();
    Preferences preferences(h.home.configHome() + u"/vorn/vorn.conf"_s);
    AuditLogger logger(appSupport + u"/audit.log"_s);
    auto runtime =
        std::make_unique<Runtime>(logger, appSupport + u"/projects.json"_s, appSupport + u"/schedules.json"_s,
                                  appSupport + u"/rate-limits.json"_s, appSupport + u"/accounts.json"_s);
    // The runtime gets its preferences before start(), and everything it stores lies under the
    // temporary home.
    runtime->setPreferences(&preferences);
    runtime->start();
    int windowRequests = 0;
    runtime->windowTracker().openMainWindow = [&] { ++windowRequests; };

    ContextBaseline b = baselineWithMemory();
    // The memory file is moved into the project's own folder, so that the path handed over belongs
    // to the catalogued project.
    b.sections[0].items[0].name = project + u"/CLAUDE.md"_s;
    h.chat->setContextBaseline(b);
    // This constructor takes the project service, so optimize goes through it with no callback set
    // on the gauge.
    ContextBudgetIndicator gauge(h.chat.get(), &runtime->projectService(), false);
    gauge.show();
    gauge.setShowDetail(true);
    gauge.detail()->findChild<QPushButton*>(u"optimize"_s)->click();

    ASSERT_EQ(runtime->agentStore()->sessions().size(), 1);
    ProjectChat* diet = runtime->agentStore()->sessions().first();
    // The prompt carries the same figures as the callback test: 20000 tokens as 20k, and 50% of
    // the 40000 used.
    EXPECT_TRUE(diet->composerInput().startsWith(u"CLAUDE.md 파일을 다이어트하자. 이 파일은 새 세션마다 "
                                                 u"입력보다 먼저 통째로 실린다(20k · 새 세션 시작 "
                                                 u"컨텍스트의 50%)."_s))
        << diet->composerInput().left(80).toStdString();
    // The new session is marked to be brought up, and the main window is asked for once, so it can
    // be presented when that window opens.
    EXPECT_EQ(runtime->windowTracker().pendingPresentSessionId(), diet->id());
    EXPECT_EQ(windowRequests, 1);
    EXPECT_FALSE(gauge.showDetail());
    // Stopped and destroyed while the logger and the preferences it was given are still alive; the
    // short spin then lets remaining events run.
    runtime->stop();
    runtime.reset();
    TestWait::spin(20);
}

// The detail opens under the gauge, or above it where there is more room, and never reaches past the
// screen's free area: wherever the gauge stands, at 100 % and at 200 % (where a 1080p screen is 540 points
// tall), a detail taller than the room left scrolls instead.
TEST(ScreenFit, TheContextGaugesDetailStaysOnTheScreenWhereverTheGaugeIs)
{
    Harness h;
    ContextBaseline tall = baselineWithMemory();
    // Thirty more files make the detail taller than the room on a usual screen, so the scrolling
    // path is the one tested.
    for (int i = 0; i < 30; ++i)
        tall.sections.first().items.append(
            ContextItem{u"/p/app/docs/%1/CLAUDE.md"_s.arg(i), u"Project"_s, 300});
    h.chat->setContextBaseline(tall);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* gauge = new ContextBudgetIndicator(h.chat.get(), false, &window);
    layout->addWidget(gauge);
    window.resize(300, 60);
    const QRect free = window.screen()->availableGeometry();
    for (const double place : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(place);
        // Puts the window at the top, the middle and the bottom of the free area. With 1000 points
        // free and a window 60 high, 0.5 moves it down by 470.
        window.move(free.left() + 40, free.top() + int(place * (free.height() - window.height())));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(gauge->button(), Qt::LeftButton);
        ASSERT_TRUE(TestWait::until([&] { return gauge->showDetail(); }));
        QFrame* popover = gauge->popover();
        ASSERT_NE(popover, nullptr);
        QApplication::processEvents();
        // The frame is included, since a border past the screen's edge would be cut off too. The
        // button's rectangle below is also in global coordinates, so the two can be compared.
        const QRect shown = popover->frameGeometry();
        EXPECT_TRUE(free.contains(shown)) << "popover " << shown.top() << ".." << shown.bottom() << " on "
                                          << free.top() << ".." << free.bottom();
        const QRect button(gauge->button()->mapToGlobal(QPoint(0, 0)), gauge->button()->size());
        EXPECT_FALSE(shown.intersects(button)) << "the gauge stays visible";
        // Viewport height plus the scroll bar's maximum is the full height that can be reached:
        // 500 visible with a range of 300 reaches 800. The check below compares this with the
        // height the detail needs at that width, allowing one point for rounding.
        auto* scroll = popover->findChild<QScrollArea*>(u"detailScroll"_s);
        ASSERT_NE(scroll, nullptr);
        // What does not fit can be scrolled to.
        EXPECT_GE(scroll->viewport()->height() + scroll->verticalScrollBar()->maximum(),
                  gauge->detail()->heightForWidth(scroll->viewport()->width()) - 1);
        QTest::keyClick(popover, Qt::Key_Escape);
        ASSERT_TRUE(TestWait::until([&] { return !gauge->showDetail(); }));
        // A click right after the popover closed is the one that closed it; the next opening comes later.
        TestWait::spin(300);
    }
}
