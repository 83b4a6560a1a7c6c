/*
 * Checks that the system is kept awake exactly while the preference is on and at least one session
 * runs. The controller counts session starts and ends, follows changes of the preference, and
 * turns both into one acquire or release on the inhibitor it owns. A fake inhibitor counts those
 * calls in integers kept outside it, so the tests can compare how often a hold was taken and given
 * back. The last test is separate and covers the language instruction chosen from a stored
 * preference.
 */
#include <core/prefs/AnswerLanguage.h>
#include <core/prefs/KeepAwakeController.h>
#include <core/prefs/Preferences.h>

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Counts what the controller asks of the system.
class FakeInhibitor : public IdleSleepInhibitor {
public:
    // The counters belong to the caller, so they can still be read after the controller has
    // destroyed the fake.
    explicit FakeInhibitor(int* acquired, int* released) : m_acquired(acquired), m_released(released) {}
    void acquire(const QString& reason) override
    {
        ++*m_acquired;
        lastReason = reason;
    }
    void release() override { ++*m_released; }
    QString lastReason;

private:
    int* m_acquired;
    int* m_released;
};

struct KeepAwakeFixture {
    TempHome home;
    Preferences prefs{home.path() + QStringLiteral("/vorn.conf")};
    KeepAwakeController controller{prefs};
    int acquired = 0;
    int released = 0;
    FakeInhibitor* fake = nullptr;
    KeepAwakeFixture()
    {
        auto inhibitor = std::make_unique<FakeInhibitor>(&acquired, &released);
        // Taken before the move, since the controller owns the inhibitor afterwards. The pointer
        // is good only until the inhibitor is replaced.
        fake = inhibitor.get();
        controller.setInhibitor(std::move(inhibitor));
    }
    // Acquires not yet matched by a release: 1 while the system is held awake, 0 otherwise.
    int held() const { return acquired - released; }
};

} // namespace

TEST(KeepAwakeController, OneInhibitorForManySessionsWhileThePreferenceIsOn)
{
    KeepAwakeFixture f;
    f.prefs.setBoolean(KeepAwakeController::preferenceKey(), true);
    f.controller.sessionStarted();
    EXPECT_EQ(f.acquired, 1);
    EXPECT_EQ(f.fake->lastReason, QStringLiteral("drovik: 인앱 에이전트 세션 실행 중"));
    f.controller.sessionStarted();
    f.controller.sessionStarted();
    // Three sessions share a single hold; the later starts raise the count without another
    // acquire.
    EXPECT_EQ(f.acquired, 1);
    f.controller.sessionEnded();
    f.controller.sessionEnded();
    // Two of three sessions have ended, so the count is 1 and the hold stays until the last one
    // ends.
    EXPECT_EQ(f.held(), 1);
    f.controller.sessionEnded();
    EXPECT_EQ(f.held(), 0);
    EXPECT_EQ(f.released, 1);
}

TEST(KeepAwakeController, CountNeverGoesBelowZero)
{
    KeepAwakeFixture f;
    f.prefs.setBoolean(KeepAwakeController::preferenceKey(), true);
    f.controller.sessionEnded();
    f.controller.sessionEnded();
    EXPECT_EQ(f.controller.runningCount(), 0);
    // A stray end earlier must not swallow the next real start.
    f.controller.sessionStarted();
    // Without the floor at zero, the two stray ends would leave -2, this start would make it -1,
    // and no hold would be taken.
    EXPECT_EQ(f.controller.runningCount(), 1);
    EXPECT_EQ(f.held(), 1);
    EXPECT_EQ(f.released, 0);
}

TEST(KeepAwakeController, FlippingThePreferenceWhileSessionsRun)
{
    KeepAwakeFixture f;
    // Sessions are counted even while the preference is off; otherwise turning it on later would
    // find nothing running.
    f.controller.sessionStarted();
    f.controller.sessionStarted();
    EXPECT_EQ(f.acquired, 0);
    // The settings view writes the key; the controller follows it at once.
    f.prefs.setBoolean(KeepAwakeController::preferenceKey(), true);
    EXPECT_EQ(f.held(), 1);
    f.prefs.setBoolean(KeepAwakeController::preferenceKey(), false);
    EXPECT_EQ(f.held(), 0);
    // With the preference off there is nothing to do, and reconcile() can be called again without
    // a further acquire.
    f.controller.reconcile();
    EXPECT_EQ(f.acquired, 1);
}

TEST(KeepAwakeController, ReplacingTheInhibitorLetsGoOfTheOldOne)
{
    KeepAwakeFixture f;
    f.prefs.setBoolean(KeepAwakeController::preferenceKey(), true);
    f.controller.sessionStarted();
    int acquired = 0;
    int released = 0;
    // A session is running, so the old inhibitor has to be released and the new one acquired
    // during the swap. The new fake has its own counters, which keeps the two apart.
    f.controller.setInhibitor(std::make_unique<FakeInhibitor>(&acquired, &released));
    EXPECT_EQ(f.held(), 0);
    EXPECT_EQ(acquired, 1);
}

TEST(AnswerLanguage, InstructionPerStoredValue)
{
    TempHome home;
    Preferences prefs(home.path() + QStringLiteral("/vorn.conf"));
    const QString key = AnswerLanguage::preferenceKey();
    // With nothing stored, the language is automatic.
    EXPECT_EQ(AnswerLanguage::current(prefs), AnswerLanguage::automatic);

    const QString head = QStringLiteral("Always write every response and summary in ");
    const QString tail = QStringLiteral(
        ", regardless of the language of the task, code, files, or tool output you are working with.");
    struct Case {
        QString stored;
        std::optional<QString> instruction;
    };
    // Stored values match exactly, so KOREAN in capitals acts like auto. For automatic there is no
    // instruction at all, which nullopt tells apart from an empty one.
    const QList<Case> cases{
        {QStringLiteral("english"), head + QStringLiteral("English") + tail},
        {QStringLiteral("korean"), head + QStringLiteral("Korean (한국어)") + tail},
        {QStringLiteral("japanese"), head + QStringLiteral("Japanese (日本語)") + tail},
        {QStringLiteral("chinese"), head + QStringLiteral("Chinese (中文)") + tail},
        {QStringLiteral("auto"), std::nullopt},
        {QStringLiteral("KOREAN"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
    };
    for (const Case& c : cases) {
        prefs.setString(key, c.stored);
        EXPECT_EQ(AnswerLanguage::current(prefs).systemPromptInstruction(), c.instruction)
            << c.stored.toStdString();
    }
}
