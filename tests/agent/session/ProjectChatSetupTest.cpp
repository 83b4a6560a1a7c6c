// A session's set-up by its owners, its derived values, and what it counts and reports along the way.

#include "agent/ChatHarness.h"
#include "agent/StreamRecords.h"

#include "support/RecordedUsage.h"
#include "support/Wait.h"

#include <core/prefs/KeepAwakeController.h>

#include <QPromise>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {} // namespace

// Settings that name nothing leave the session at Opus, accept edits and medium effort. A mode
// that couldn't be read adds a row that quotes it if its name is known and tells which mode the
// session starts in: in the second case superMode is reported and Plan only is in force.
TEST(ProjectChatSetup, ProjectDefaultsAndTheirNote)
{
    struct Case {
        ClaudeProjectSettings settings;
        ClaudeModel model;
        AgentPermissionMode mode;
        AgentEffort effort;
        QStringList rows;
    };
    const Case cases[] = {
        {{std::nullopt, std::nullopt, AgentEffort::high, std::nullopt},
         ClaudeModel::opus,
         AgentPermissionMode::acceptEdits,
         AgentEffort::high,
         {}},
        {{ClaudeModel::haiku, AgentPermissionMode::plan, std::nullopt,
          ClaudeSettingsMap::UnknownMode{u"superMode"_s}},
         ClaudeModel::haiku,
         AgentPermissionMode::plan,
         AgentEffort::medium,
         {u"activity:ℹ️ 프로젝트 설정의 권한 모드 superMode를 못 읽었습니다 — "
          u"이 세션은 Plan only로 시작합니다(피커에서 바꿀 수 있어요)."_s}},
        {{std::nullopt, std::nullopt, std::nullopt, ClaudeSettingsMap::UnknownMode{std::nullopt}},
         ClaudeModel::opus,
         AgentPermissionMode::acceptEdits,
         AgentEffort::medium,
         {u"activity:ℹ️ 프로젝트 설정의 권한 모드 값을 못 읽었습니다 — "
          u"이 세션은 Accept edits로 시작합니다(피커에서 바꿀 수 있어요)."_s}},
    };
    for (const Case& c : cases) {
        // A new session for each case, so that no value or row carries over.
        ChatHarness h;
        h.chat->applyProjectDefaults(c.settings);
        EXPECT_EQ(h.chat->model(), c.model);
        EXPECT_EQ(h.chat->permissionMode(), c.mode);
        EXPECT_EQ(h.chat->effort(), c.effort);
        EXPECT_EQ(h.rows(), c.rows);
    }
}

// Two recommendations on one session build on each other: the second has no usable model, so
// Sonnet from the first one stays and its note says so. Likewise the first note names Medium, the
// effort in force before the second call raised it to max.
TEST(ProjectChatSetup, IssueRecommendationAndItsNotes)
{
    ChatHarness h;
    h.chat->applyIssueRecommendation(IssueRecommendedRun{ClaudeModel::sonnet, std::nullopt, std::nullopt,
                                                         UnknownIssueRecommendation{u"Turbo"_s}});
    h.chat->applyIssueRecommendation(IssueRecommendedRun{
        std::nullopt, AgentEffort::max, UnknownIssueRecommendation{std::nullopt}, std::nullopt});
    EXPECT_EQ(h.chat->model(), ClaudeModel::sonnet);
    EXPECT_EQ(h.chat->effort(), AgentEffort::max);
    EXPECT_EQ(h.rows(),
              (QStringList{
                  u"activity:ℹ️ 이슈의 추천 Effort Turbo를 못 읽었습니다 — 이 세션은 "
                  u"Medium으로 "
                  u"시작합니다(피커에서 "
                  u"바꿀 수 있어요)."_s,
                  u"activity:ℹ️ 이슈의 추천 모델 값을 못 읽었습니다 — 이 세션은 "
                  u"Sonnet으로 "
                  u"시작합니다(피커에서 "
                  u"바꿀 수 있어요)."_s,
              }));
}

// An issue's session reads the issue's recommendation and the project's settings at once. Whichever comes
// first, the recommendation stands for what it names, also where it names the value the session had, and
// the settings give the rest; a choice in the pickers while the files are read stands the same way.
TEST(ProjectChatSetup, ARecommendationOrAPickedValueStandsOverProjectSettingsReadLater)
{
    // Each value differs from the one the session starts with, so the result shows whether it came
    // from the files or was kept.
    const ClaudeProjectSettings files{ClaudeModel::sonnet, AgentPermissionMode::plan, AgentEffort::low, {}};
    enum class First { settings, recommendation, picker };
    for (const First first : {First::settings, First::recommendation, First::picker}) {
        SCOPED_TRACE(int(first));
        ChatHarness h;
        ASSERT_EQ(h.chat->model(), ClaudeModel::opus);
        ASSERT_EQ(h.chat->effort(), AgentEffort::medium);
        QPromise<ClaudeProjectSettings> read;
        read.start();
        // The session gets a future with no result yet; the files count as read only when land()
        // adds one.
        h.chat->awaitProjectDefaults(read.future());
        // Delivers the settings and waits for the mode to turn to plan. No choice in this test
        // touches the mode, so the change proves that the settings have been applied.
        const auto land = [&] {
            read.addResult(files);
            read.finish();
            return TestWait::until([&] { return h.chat->permissionMode() == AgentPermissionMode::plan; });
        };
        // The session's own values, chosen again.
        const auto choose = [&] {
            if (first == First::picker) {
                h.chat->setModel(ClaudeModel::opus);
                h.chat->setEffort(AgentEffort::medium);
            } else {
                h.chat->applyIssueRecommendation(
                    IssueRecommendedRun{ClaudeModel::opus, AgentEffort::medium, std::nullopt, std::nullopt});
            }
        };
        // The same two steps in either order must end alike: Opus and medium from the choice, plan
        // from the files.
        if (first == First::settings) {
            ASSERT_TRUE(land());
            choose();
        } else {
            choose();
            ASSERT_TRUE(land());
        }
        EXPECT_EQ(h.chat->model(), ClaudeModel::opus);
        EXPECT_EQ(h.chat->effort(), AgentEffort::medium);
        EXPECT_EQ(h.chat->permissionMode(), AgentPermissionMode::plan)
            << "the files give what was not chosen";
    }
}

TEST(ProjectChatSetup, SeedResumeReplacesRowsAndResumesTheCliSession)
{
    ChatHarness h;
    h.chat->appendSystemNote(u"old"_s);
    BackgroundTask shown;
    shown.id = u"t"_s;
    shown.isRestored = true;
    // The first seeding gives the session a restored task, so the second one, with an empty list,
    // can show that the task is kept while the old rows are replaced.
    h.chat->seedResume(u"s0"_s, {}, {shown});
    ChatMessage earlier;
    earlier.id = QUuid::createUuid();
    earlier.role = ChatMessage::Role::user;
    earlier.text = u"before"_s;
    h.chat->seedResume(u"s1"_s, {earlier}, {});
    EXPECT_EQ(h.rows(), QStringList{u"user:before"_s});
    EXPECT_EQ(h.chat->backgroundTasks(), QList<BackgroundTask>{shown}) << "an empty list keeps the tasks";
    EXPECT_EQ(h.chat->resumedSessionId(), u"s1"_s);
    EXPECT_EQ(h.modelResets, 0);

    // The child takes the message and then never finishes, so the checks below see the session
    // with a live child.
    h.fake->setScript({u"wait \"type\":\"user\""_s, u"wait never"_s});
    h.chat->send(u"again"_s);
    ASSERT_TRUE(TestWait::until([&] { return h.fake->stdinLines(1).size() == 1; }));
    const QStringList args = h.fake->args(1);
    EXPECT_EQ(args.value(args.indexOf(u"--resume"_s) + 1), u"s1"_s);
    EXPECT_EQ(h.chat->title(), u"새 세션"_s) << "a resumed conversation keeps its title";
    EXPECT_EQ(h.chat->backgroundTasks().size(), 1) << "restored tasks survive a new child";
}

TEST(ProjectChatSetup, DeniedToolTally)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    QJsonArray denials;
    // Edit is denied first but Bash twice, so the tally has to order by count, highest first. The
    // number of denials is 4, repeats included.
    for (const char* name : {"Edit", "Bash", "Bash", "Read"})
        denials.append(QJsonObject{{"tool_name", name}});
    // Handed straight to the session's dispatch, as if the child had printed it, so the record is
    // handled before the next line runs.
    h.chat->dispatch().handleLine(
        R::line(QJsonObject{{"type", "result"}, {"result", "x"}, {"permission_denials", denials}}));
    EXPECT_EQ(h.chat->deniedToolTally(), u"Bash 2 · Edit 1 · Read 1"_s);
    EXPECT_EQ(h.chat->lastDenials(), 4);
}

// The value reported is the mode the running child was started with, here accept edits, once the
// session's own mode has moved on to plan. It is empty while the two agree, after a stop, and for
// a turn sent from remote.
TEST(ProjectChatSetup, StalePermissionModeWarnsOnlyForALiveLocalChild)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    EXPECT_FALSE(h.chat->stalePermissionMode());
    h.chat->setPermissionMode(AgentPermissionMode::plan);
    EXPECT_EQ(h.chat->stalePermissionMode(), AgentPermissionMode::acceptEdits);
    h.chat->stop();
    EXPECT_FALSE(h.chat->stalePermissionMode()) << "no child takes input any more";

    ChatHarness remote;
    ASSERT_TRUE(remote.openTurn(ChatHarness::Send::remote));
    remote.chat->setPermissionMode(AgentPermissionMode::plan);
    EXPECT_FALSE(remote.chat->stalePermissionMode());
}

TEST(ProjectChatSetup, RunningHoldsOneKeepAwakeCountAndRaisesTheFocusToken)
{
    KeepAwakeController& keepAwake = KeepAwakeController::shared();
    // The controller is shared by the whole process, so the test compares with the count it found
    // and doesn't expect zero.
    const int before = keepAwake.runningCount();
    ChatHarness h;
    h.fake->setScript({u"wait \"type\":\"user\""_s, u"sleep 100"_s, u"out "_s + R::result(u"ok"_s)});
    h.chat->send(u"a"_s);
    // Checked without waiting: send() itself raises the count, before the child has answered.
    EXPECT_EQ(keepAwake.runningCount(), before + 1);
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(keepAwake.runningCount(), before);
    EXPECT_EQ(h.chat->composerFocusToken(), 1);
}

// Signals record what took effect. Answering with no request pending and a panel action during a
// run give none, while a message that is only queued counts as sent and a missing file still
// counts as an attachment.
TEST(ProjectChatSetup, UsageSignalsFollowWhatTheUserDid)
{
    RecordedUsage usage;
    ChatHarness h;
    h.fake->setScript({u"wait \"type\":\"user\""_s, u"wait never"_s});
    h.chat->respondToPermission(PermissionChoice::allowOnce);
    h.chat->addAttachment(h.home.path() + u"/missing"_s);
    h.chat->send(u"first"_s);
    h.chat->send(u"queued"_s);
    h.chat->sendPanelAction(u"ignored while running"_s);
    // Only the first message has gone to the child; the queued one is held back. The permission
    // request must wait for this point, as it belongs to a running turn.
    ASSERT_TRUE(TestWait::until([&] { return h.fake->stdinLines(1).size() == 1; }));
    h.chat->dispatch().handleLine(R::permissionRequest(u"p"_s));
    h.chat->respondToPermission(PermissionChoice::deny);
    h.chat->stop();
    // The same call that was ignored during the run now counts, because the stop has ended the
    // turn. It is recorded as a version action and not as one more message sent.
    h.chat->sendPanelAction(u"commit"_s);
    QStringList expected;
    for (FeatureSignal signal :
         {FeatureSignal::composerAttachmentAdded, FeatureSignal::messageSent, FeatureSignal::messageSent,
          FeatureSignal::permissionDenied, FeatureSignal::turnInterrupted, FeatureSignal::versionActionUsed})
        expected << signal.rawValue();
    // The order is compared as well as the names, so each signal must come at its own step.
    EXPECT_EQ_SOON(usage.names(), expected);
}
