/*
 * Checks the status bar of a running session. The elapsed text and the spoken label are tested as
 * plain functions of their arguments; the rest runs a real bar over a real ProjectChat whose CLI
 * is a fake. The tests change the chat, by seeding tasks, sending a prompt or feeding it a line of
 * the stream, and then read the result from the bar's widgets. Where time matters, the program's
 * clock is replaced before the session is made.
 */
#include "support/FakeClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <agent/session/ProjectChat.h>
#include <core/process/Clock.h>
#include <ui/kit/RowButton.h>
#include <ui/session/RunningStatusBar.h>

#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kStart = QDateTime::fromString(u"2026-03-01T10:00:00.000Z"_s, Qt::ISODateWithMs);

BackgroundTask barTask(const QString& id, BackgroundTask::Status status)
{
    BackgroundTask t;
    t.id = id;
    t.status = status;
    t.startedAt = kStart;
    return t;
}

// The order of the members matters: fake is built from home, and chat is destroyed before both.
// The destructor stops the chat first, so no fake process outlives the folder it runs in.
struct Session {
    TempHome home;
    FakeClaude fake{home};
    std::unique_ptr<ProjectChat> chat;

    Session()
    {
        const QString project = home.path() + u"/app"_s;
        QDir().mkpath(project);
        chat = std::make_unique<ProjectChat>(QUuid::createUuid(), u"app"_s, project, u"t"_s, std::nullopt);
        const QString exe = fake.executable();
        chat->locateExecutable = [exe] { return std::optional<QString>(exe); };
    }
    ~Session() { chat->stop(); }
};

// Puts a manual clock in place for one test and takes it out at the end. The address of the member
// is handed out, so the object must not be copied or moved while it is installed.
class ClockScope {
public:
    explicit ClockScope(const QDateTime& start) : clock(start) { Clock::setInstance(&clock); }
    ~ClockScope() { Clock::setInstance(nullptr); }
    ManualClock clock;
};

} // namespace

TEST(RunningStatusBar, ElapsedTextInSecondsThenMinutes)
{
    // Parts of a second are dropped, so 59,900 ms is 59s. Minutes do not turn into hours:
    // 3,725,000 ms is 3725 s, or 62 × 60 + 5. A start later than now gives 0s, not a negative
    // time.
    const std::pair<qint64, QString> cases[] = {
        {0, u"0s"_s},          {59'900, u"59s"_s},       {60'000, u"1m 0s"_s},
        {75'000, u"1m 15s"_s}, {3'725'000, u"62m 5s"_s}, {-1'500, u"0s"_s},
        {-120'000, u"0s"_s},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(RunningStatusBar::elapsed(kStart, kStart.addMSecs(ms)), text) << ms;
}

TEST(RunningStatusBar, SpokenLabelNamesActivityAndRunningTasks)
{
    EXPECT_EQ(RunningStatusBar::accessibilityLabel(std::nullopt, 0), u"실행 중: 작업 중"_s);
    EXPECT_EQ(RunningStatusBar::accessibilityLabel(u"파일 읽는 중"_s, 2),
              u"실행 중: 파일 읽는 중, 백그라운드 작업 2개 실행 중"_s);
    EXPECT_EQ(RunningStatusBar::accessibilityLabel(u"생각 중…"_s, 0), u"실행 중: 생각 중…"_s);
}

TEST(RunningStatusBar, IdleSessionShowsPlaceholderAndNoElapsedTime)
{
    Session s;
    RunningStatusBar bar(s.chat.get(), {});
    bar.show();
    EXPECT_EQ(bar.activityLabel()->text(), u"작업 중…"_s);
    EXPECT_TRUE(bar.elapsedLabel()->isHidden()) << "no start: no elapsed text, not 0s";
    EXPECT_TRUE(bar.escChip()->isHidden());
    EXPECT_FALSE(bar.ticker().isActive());
    EXPECT_EQ(bar.button()->accessibleName(), u"실행 중: 작업 중"_s);
}

TEST(RunningStatusBar, CountsOnlyRunningBackgroundTasks)
{
    Session s;
    RunningStatusBar bar(s.chat.get(), {});
    bar.show();
    EXPECT_TRUE(bar.backgroundCount()->isHidden());
    EXPECT_EQ(bar.backgroundOpacity(), 0.5);
    s.chat->seedResume(u"sid"_s, {},
                       {barTask(u"a"_s, BackgroundTask::Status::running),
                        barTask(u"b"_s, BackgroundTask::Status::completed),
                        barTask(u"c"_s, BackgroundTask::Status::running)});
    // Read with no wait after seeding, so the bar has to follow the chat's change at once.
    EXPECT_EQ(bar.runningBackgroundTasks(), 2);
    EXPECT_FALSE(bar.backgroundCount()->isHidden());
    EXPECT_EQ(bar.backgroundCount()->text(), u"2"_s);
    EXPECT_EQ(bar.backgroundOpacity(), 1.0);
    EXPECT_EQ(bar.button()->accessibleName(), u"실행 중: 작업 중, 백그라운드 작업 2개 실행 중"_s);

    // The opposite order to the one above: the tasks are there before the bar is built, so its
    // constructor has to read them. Finished and failed tasks both count as not running.
    Session finished;
    finished.chat->seedResume(u"sid"_s, {},
                              {barTask(u"a"_s, BackgroundTask::Status::completed),
                               barTask(u"b"_s, BackgroundTask::Status::failed)});
    RunningStatusBar quiet(finished.chat.get(), {});
    EXPECT_TRUE(quiet.backgroundCount()->isHidden());
    EXPECT_EQ(quiet.backgroundOpacity(), 0.5);
    EXPECT_EQ(quiet.button()->accessibleName(), u"실행 중: 작업 중"_s);
}

TEST(RunningStatusBar, RunningTurnTicksTheElapsedTimeAndShowsTheEscChip)
{
    ClockScope time(kStart);
    Session s;
    // Keeps the turn open for as long as the test needs it.
    s.fake.setScript({u"sleep 20000"_s});
    RunningStatusBar bar(s.chat.get(), {});
    bar.resize(600, 40);
    bar.show();
    s.chat->send(u"hi"_s);
    ASSERT_TRUE(TestWait::until([&] { return s.chat->runStartedAt().has_value(); }));
    EXPECT_EQ(bar.activityLabel()->text(), *s.chat->currentActivity());
    EXPECT_EQ(bar.elapsedLabel()->text(), u"0s"_s);
    EXPECT_TRUE(bar.ticker().isActive());
    // Moves only the manual clock. The label changes at the ticker's next real tick, hence the
    // wait; 75 s reads as 1m 15s.
    time.clock.advanceSeconds(75);
    EXPECT_TRUE(TestWait::until([&] { return bar.elapsedLabel()->text() == u"1m 15s"_s; }));

    // The chat can be interrupted once the CLI has announced this capability in its init line.
    s.chat->dispatch().handleLine(
        uR"({"type":"system","subtype":"init","session_id":"s","capabilities":["interrupt_receipt_v1"]})"_s);
    ASSERT_TRUE(s.chat->interruptAvailable());
    EXPECT_FALSE(bar.escChip()->isHidden());
    EXPECT_EQ(bar.escChip()->toolTip(),
              u"ESC: 지금 사고를 멈추고 방향을 바꿉니다(세션 유지) · 컴포저의 Stop 버튼: 세션 전체 종료"_s);

    bar.hide();
    EXPECT_FALSE(bar.ticker().isActive()) << "no ticking off screen";
}

TEST(RunningStatusBar, AClickAnywhereOnTheCapsuleOpensTheBackgroundPanelOnce)
{
    Session s;
    int opened = 0;
    RunningStatusBar bar(s.chat.get(), [&] { ++opened; });
    bar.resize(700, 40);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    RowButton* capsule = bar.button();
    EXPECT_EQ(capsule->toolTip(), u"백그라운드 패널 열기 — 이 세션이 돌린 워크플로·하위 에이전트 진행"_s);
    // The gap between the activity text and the trailing items is part of the button.
    const QPoint gap(capsule->width() * 2 / 3, capsule->height() / 2);
    QTest::mouseClick(capsule, Qt::LeftButton, {}, gap);
    EXPECT_EQ(opened, 1);
}
