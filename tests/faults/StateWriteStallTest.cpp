// vorn's own settings file on a disk that is busy (every call below its folder takes a second and a half
// longer, HangShim) or has stopped answering: the settings a user changes in the settings window show at
// once, the window's main thread makes no file call below that folder and does not wait for one, and what
// was chosen is in the file once the disk has answered. The quit waits for what was asked to be written,
// and a disk that stopped answering holds it up only a while.

#include "FaultRuntime.h"
#include "support/shims/HangShim.h"

#include <app/AppDelegate.h>
#include <core/prefs/AnswerLanguage.h>
#include <core/prefs/KeepAwakeController.h>
#include <core/storage/StateFileWriter.h>
#include <ui/status/GeneralSettingsView.h>
#include <ui/status/SettingsOpener.h>
#include <ui/status/SettingsWindowView.h>

#include <support/LoopWorkProbe.h>
#include <support/TempHome.h>
#include <support/Wait.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A call below the folder takes this much longer: the stalls seen on a busy disk were up to a second.
constexpr int kSlowCallMs = 1500;

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

struct SettingsOnASlowDisk {
    SettingsOnASlowDisk()
    {
        f.preferences->setString(AnswerLanguage::preferenceKey(), u"korean"_s);
        runtime = &f.make();
        window.emplace(runtime->accountService(), std::function<void(const QUrl&)>(), *f.preferences,
                       keepAwake);
        window->setReportSaveFailure(
            [this](const QString& audit, const QString& user, const QString& reason) {
                runtime->reportSaveFailure(audit, user, reason);
            });
        window->show();
    }

    QString folder() const { return QFileInfo(f.preferences->filePath()).absolutePath(); }
    QByteArray file() const { return TempHome::readFile(f.preferences->filePath()); }

    TempHome home;
    FaultRuntime f{home.path()};
    Runtime* runtime = nullptr;
    KeepAwakeController keepAwake{*f.preferences};
    std::optional<SettingsWindowView> window;
};

} // namespace

TEST(StateWriteStall, SettingsChangedOnABusyDiskNeverHoldTheWindow)
{
    SettingsOnASlowDisk s;
    ASSERT_TRUE(TestWait::until([&] { return s.file().contains("drovik.answerLanguage=korean"); }));
    ASSERT_TRUE(TestWait::laidOut(&*s.window));
    QComboBox* picker = s.window->general()->languagePicker();
    QCheckBox* keepAwake = s.window->general()->keepAwakeToggle();
    ASSERT_EQ(picker->currentText(), u"한국어"_s);
    ASSERT_FALSE(keepAwake->isChecked());
    // Open to a click once the computer has said whether it can be kept awake.
    ASSERT_TRUE(TestWait::until([&] { return keepAwake->isEnabled(); }));
    const QByteArray folder = s.folder().toLocal8Bit();
    HangShim::slow(folder.constData(), kSlowCallMs);
    HangShim::noteCallsOfThisThread(folder.constData());
    const LoopWorkProbe probe;

    // As a user goes through the window: to the accounts tab and back, the next answer language by the
    // keyboard, keep-awake switched on.
    QTabBar* tabs = s.window->tabs()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    QTest::mouseClick(keepAwake, Qt::LeftButton, {}, keepAwake->rect().center());
    // What was chosen is what is in force at once.
    EXPECT_EQ(s.window->selected(), u"general"_s);
    EXPECT_EQ(picker->currentText(), u"English"_s);
    EXPECT_EQ(AnswerLanguage::current(*s.f.preferences), AnswerLanguage::english);
    EXPECT_TRUE(keepAwake->isChecked());
    EXPECT_TRUE(s.f.preferences->boolean(KeepAwakeController::preferenceKey()));

    // And in the file once the disk has answered.
    ASSERT_TRUE(TestWait::stateWritten());
    const std::vector<std::string> noted = HangShim::notedCalls();
    HangShim::stopNoting();
    const int slowed = HangShim::slowedCallsDone();
    HangShim::release();
    EXPECT_GT(slowed, 0) << "the writes went through the busy disk";
    EXPECT_TRUE(noted.empty()) << "the main thread called into the settings folder:\n" << joined(noted);
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
    EXPECT_LT(probe.longestMs(), 1000) << probe.describe().toStdString();
    const QByteArray text = s.file();
    EXPECT_TRUE(text.contains("drovik.answerLanguage=english")) << text.toStdString();
    EXPECT_TRUE(text.contains("drovik.keepAwake=true")) << text.toStdString();
    EXPECT_TRUE(text.contains("settingsSelectedPane=general")) << text.toStdString();
    EXPECT_TRUE(s.f.alerts.isEmpty()) << s.f.alerts.join(u"\n"_s).toStdString();
}

// The quit's last step waits for the writes asked before it: a change made just before the quit is in the
// file when the process would end, busy disk or not. A disk that stopped answering is given up on after a
// while, and the write lands once the disk answers again (the file is never half written meanwhile).
TEST(StateWriteStall, TheQuitWaitsForTheWritesAndOnlyAWhileForADiskThatStopped)
{
    SettingsOnASlowDisk s;
    ASSERT_TRUE(TestWait::until([&] { return s.file().contains("drovik.answerLanguage=korean"); }));
    QCheckBox* keepAwake = s.window->general()->keepAwakeToggle();
    ASSERT_TRUE(TestWait::until([&] { return keepAwake->isEnabled(); }));
    const QByteArray folder = s.folder().toLocal8Bit();
    HangShim::slow(folder.constData(), kSlowCallMs);
    keepAwake->click();
    ASSERT_TRUE(keepAwake->isChecked());
    AppDelegate::drainStateWrites();
    EXPECT_TRUE(s.file().contains("drovik.keepAwake=true")) << s.file().toStdString();
    HangShim::release();

    HangShim::hold(folder.constData());
    keepAwake->click();
    // Returns while the disk still holds the write: were it to wait for good, the test would never go on.
    AppDelegate::drainStateWrites();
    EXPECT_GT(HangShim::heldCalls(), 0);
    // The file it gave up on is the one the quit names.
    EXPECT_EQ(StateFileWriter::pendingPaths(),
              QStringList{QFileInfo(s.f.preferences->filePath()).absoluteFilePath()});
    HangShim::release();
    ASSERT_TRUE(TestWait::until([&] { return s.file().contains("drovik.keepAwake=false"); }))
        << s.file().toStdString();
}
