/*
 * Drives the settings widgets through the same objects a user touches and checks two things: what
 * the widgets show, and what ends up in the preference store. The fixture's preferences are the
 * shared state. Views and the keep-awake controller are built over the same store, so a change
 * made on one side must appear on the other without rebuilding anything. Fake inhibitors stand in
 * for the platform's idle-sleep service, so no test depends on what the desktop offers. The window
 * tests also go through the opener's process-wide callback, which has to be cleared or outlived in
 * the right order.
 */
#include "StatusUiFixture.h"

#include <core/outreach/VersionPing.h>
#include <core/prefs/AnswerLanguage.h>
#include <core/prefs/IdleSleepInhibitor.h>
#include <core/prefs/KeepAwakeController.h>
#include <platform/DBusIdleSleepInhibitor.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/ShellSeams.h>
#include <ui/shell/WindowId.h>
#include <ui/status/AccountsView.h>
#include <ui/status/GeneralSettingsView.h>
#include <ui/status/SettingsOpener.h>
#include <ui/status/SettingsWindowView.h>
#include <ui/status/UsageStatsView.h>

#include "support/Wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Writes calls to a list held by the test, because the inhibitor itself is moved into the
// controller and can't be asked afterwards. One list for both calls records their order as well as
// their number.
class CountingInhibitor : public IdleSleepInhibitor {
public:
    explicit CountingInhibitor(QStringList& log) : m_log(log) {}
    void acquire(const QString&) override { m_log.append(u"acquire"_s); }
    void release() override { m_log.append(u"release"_s); }

private:
    QStringList& m_log;
};

} // namespace

TEST(GeneralSettingsView, ChangesTheLanguageAndKeepAwakePreferences)
{
    StatusUiFixture f;
    KeepAwakeController keepAwake(*f.preferences);
    QStringList inhibitor;
    keepAwake.setInhibitor(std::make_unique<CountingInhibitor>(inhibitor));
    GeneralSettingsView view(*f.preferences, keepAwake);
    view.show();
    // Nothing is stored yet, so this is the default: automatic, at index 0.
    EXPECT_EQ(view.languagePicker()->currentText(), u"자동 (강제 안 함)"_s);
    EXPECT_FALSE(view.keepAwakeToggle()->isChecked());
    QStringList labels;
    for (int i = 0; i < view.languagePicker()->count(); ++i)
        labels.append(view.languagePicker()->itemText(i));
    EXPECT_EQ(labels,
              (QStringList{u"자동 (강제 안 함)"_s, u"한국어"_s, u"English"_s, u"日本語"_s, u"中文"_s}));

    // Setting the index from code doesn't emit activated, which Qt reserves for a user's choice,
    // so the test emits it by hand. Index 3 is 日本語 in the list above, hence the stored word
    // "japanese".
    view.languagePicker()->setCurrentIndex(3);
    emit view.languagePicker()->activated(3);
    EXPECT_EQ(f.preferences->string(AnswerLanguage::preferenceKey()), u"japanese"_s);
    // Reads the choice back through the store, which shows that the word the picker writes is one
    // the language lookup understands.
    EXPECT_EQ(AnswerLanguage::current(*f.preferences).systemPromptInstruction(),
              u"Always write every response and summary in Japanese (日本語), regardless of the language of "
              u"the task, "
              u"code, files, or tool output you are working with."_s);

    // On with no session running holds nothing; a running session then holds the computer awake.
    view.keepAwakeToggle()->click();
    EXPECT_TRUE(f.preferences->boolean(KeepAwakeController::preferenceKey()));
    EXPECT_TRUE(inhibitor.isEmpty());
    keepAwake.sessionStarted();
    EXPECT_EQ(inhibitor, QStringList{u"acquire"_s});
    // The session is still running here, so switching off must release at once and not wait for
    // the session to end.
    view.keepAwakeToggle()->click();
    EXPECT_EQ(inhibitor, (QStringList{u"acquire"_s, u"release"_s}));
    EXPECT_FALSE(f.preferences->boolean(KeepAwakeController::preferenceKey()));

    // A stored text that names no language leaves the picker without a choice.
    f.preferences->setString(AnswerLanguage::preferenceKey(), u"klingon"_s);
    // The view follows a store change made behind its back; -1 is Qt's index for no selection.
    EXPECT_EQ(view.languagePicker()->currentIndex(), -1);
}

// On a computer where nothing answers for holding idle sleep off (no desktop portal, no logind), the
// switch shows what is in force, off and not to be turned on, and the pane says why in Korean; the stored
// choice stays, and the switch shows it again where something can hold idle sleep off.
TEST(GeneralSettingsView, KeepAwakeThatCannotWorkHereIsShownOffWithTheReason)
{
    // Answers a probe immediately with a fixed result: a text is the reason it can't work, nullopt
    // means it can. The checks can therefore follow setInhibitor directly, without waiting.
    class Inhibitor : public IdleSleepInhibitor {
    public:
        explicit Inhibitor(std::optional<QString> unavailable) : m_unavailable(std::move(unavailable)) {}
        void probe() override { onAvailability(m_unavailable); }
        void acquire(const QString&) override {}
        void release() override {}

    private:
        std::optional<QString> m_unavailable;
    };
    StatusUiFixture f;
    // Stored before the controller and view exist, so the switch starts out on and its later
    // change can only come from the probe.
    f.preferences->setBoolean(KeepAwakeController::preferenceKey(), true);
    KeepAwakeController keepAwake(*f.preferences);
    GeneralSettingsView view(*f.preferences, keepAwake);
    view.show();
    EXPECT_TRUE(view.keepAwakeToggle()->isChecked());
    EXPECT_FALSE(view.keepAwakeProblem()->isVisible());

    const QString why = DBusIdleSleepInhibitor::unavailableText();
    keepAwake.setInhibitor(std::make_unique<Inhibitor>(why));
    EXPECT_FALSE(view.keepAwakeToggle()->isChecked());
    EXPECT_FALSE(view.keepAwakeToggle()->isEnabled());
    EXPECT_TRUE(view.keepAwakeProblem()->isVisible());
    EXPECT_EQ(view.keepAwakeProblem()->text(), why);
    // Showing the switch as off must not write false, or the user's choice would be lost.
    EXPECT_TRUE(f.preferences->boolean(KeepAwakeController::preferenceKey()));

    // The same view recovers from the stored true alone, with no click.
    keepAwake.setInhibitor(std::make_unique<Inhibitor>(std::nullopt));
    EXPECT_TRUE(view.keepAwakeToggle()->isChecked());
    EXPECT_TRUE(view.keepAwakeToggle()->isEnabled());
    EXPECT_FALSE(view.keepAwakeProblem()->isVisible());
}

TEST(GeneralSettingsView, TheVersionPingNoteSaysWhatIsSent)
{
    StatusUiFixture f;
    // An address set on the machine running the tests would otherwise defeat the unconfigured
    // case.
    f.home.setEnv(VersionPing::endpointEnvironmentVariable(), std::nullopt);
    KeepAwakeController keepAwake(*f.preferences);
    GeneralSettingsView view(*f.preferences, keepAwake);
    // No address configured: nothing is sent, and the pane says so.
    QStringList notes = view.versionPingNotes();
    // Fatal on failure, since the fixed indexes below need three notes.
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(notes.at(0), u"보낼 주소가 설정돼 있지 않아 아무것도 보내지 않습니다."_s);
    for (const QString& note : notes) {
        EXPECT_FALSE(note.startsWith(u"앱이 하루 한 번"_s)) << note.toStdString();
        EXPECT_FALSE(note.contains(u"끌 수 없습니다"_s)) << note.toStdString();
    }

    // The notes are asked for again because the earlier list is a snapshot. Only the host appears
    // in the text, without the scheme or the /v1 path.
    f.preferences->setString(VersionPing::endpointKey(), u"https://ping.example.test/v1"_s);
    notes = view.versionPingNotes();
    EXPECT_TRUE(notes.at(0).startsWith(u"앱이 하루 한 번(그날 실제로 사용하면 두 번) ping.example.test에"_s))
        << notes.at(0).toStdString();
    EXPECT_EQ(notes.at(2), u"보낼 주소(VORN_VERSION_PING_ENDPOINT)를 지우면 더는 보내지 않습니다."_s);
    StatusUiFixture::gallery(&view, u"settings-general-ping"_s);
}

TEST(SettingsWindowView, OpensOnTheStoredPaneAndFollowsTheOpener)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    KeepAwakeController keepAwake(*f.preferences);
    int shown = 0;
    SettingsWindowView* open = nullptr;
    // The callback captures locals by reference and stays registered beyond this scope, so it's
    // cleared at the end of the test. The pointer is null until the window has been built, hence
    // the check.
    SettingsOpener::setShowSettingsWindow([&](std::optional<SettingsOpener::Pane> pane) {
        ++shown;
        // As the application's scenes do: the window turns to the pane asked for.
        if (open && pane)
            open->showPane(*pane);
    });
    SettingsWindowView window(runtime.accountService(), ShellSeams::externalURLOpener(runtime),
                              *f.preferences, keepAwake);
    open = &window;
    window.show();
    EXPECT_EQ(window.selected(), u"general"_s);
    EXPECT_EQ(window.tabs()->tabText(0), u"일반"_s);
    EXPECT_EQ(window.tabs()->tabText(1), u"AI 계정"_s);
    EXPECT_EQ(window.windowTitle(), u"설정"_s);
    // Kept to compare heights by difference: 480 - 430 = 50, whatever the tab bar and margins add
    // to both.
    const QSize general = window.size();
    StatusUiFixture::gallery(&window, u"settings-general"_s);

    SettingsOpener::open(SettingsOpener::Pane::accounts, *f.preferences);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(window.selected(), u"accounts"_s) << "an open window switches at once";
    EXPECT_EQ(window.size().width(), general.width());
    EXPECT_EQ(window.size().height() - general.height(), 50) << "430 and 480 points high";
    EXPECT_EQ(window.windowTitle(), u"설정"_s) << "the title stays with the tab";
    StatusUiFixture::gallery(&window, u"settings-window-accounts"_s);

    // The callback still runs, so the window is shown, but the stored pane stays as the previous
    // call left it.
    SettingsOpener::open(std::nullopt, *f.preferences);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(f.preferences->string(SettingsOpener::preferenceKey()), u"accounts"_s)
        << "no pane: nothing written";

    // Unlike activated on a combo box, a tab change from code does emit its signal, so this takes
    // the same path as a click and stores the pane.
    window.tabs()->setCurrentIndex(0);
    EXPECT_EQ(f.preferences->string(SettingsOpener::preferenceKey()), u"general"_s);
    EXPECT_EQ(window.windowTitle(), u"설정"_s);
    SettingsOpener::setShowSettingsWindow({});
}

TEST(SettingsWindowView, TheScenesOpenTheSettingsAndStatisticsWindows)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    runtime.start();
    {
        // Scoped so that the scenes are destroyed before the last call to the opener.
        DrovikScenes scenes(runtime);
        QWidget* usage = scenes.windows().openWindow(WindowId::usage());
        // The cast gives null for a missing window as well as one of the wrong type, and the
        // pointer is used right after.
        ASSERT_NE(qobject_cast<UsageStatsView*>(usage), nullptr);
        EXPECT_EQ(usage->windowTitle(), u"내 사용 통계"_s);
        EXPECT_EQ(usage->size(), QSize(560, 620));

        SettingsOpener::open(std::nullopt);
        auto* settings = qobject_cast<SettingsWindowView*>(scenes.windows().window(WindowId::settings()));
        ASSERT_NE(settings, nullptr) << "the opener shows the settings window";
        EXPECT_TRUE(settings->isVisible());
        scenes.windows().dismissWindow(WindowId::usage());
        scenes.windows().dismissWindow(WindowId::settings());
        // Lets events queued by dismissing the windows run while the scenes still exist.
        TestWait::spin(20);
    }
    SettingsOpener::open(std::nullopt); // the scenes are gone: nothing to show, nothing to crash
}
