// The configuration folder on a read-only mount (a real one where the test may mount, the fault shim's
// stand-in otherwise): a setting that cannot be saved says so and its control shows the value in force, the
// settings tabs still reach their panes, and starting issue management says why it did not finish.

#include "FaultRuntime.h"
#include "ReadOnlyFolder.h"

#include <core/prefs/AnswerLanguage.h>
#include <core/prefs/KeepAwakeController.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <issues/IssueStore.h>
#include <ui/issues/IssueSetupSheet.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/status/AccountsView.h>
#include <ui/status/GeneralSettingsView.h>
#include <ui/status/SettingsOpener.h>
#include <ui/status/SettingsWindowView.h>

#include <support/DialogAnswers.h>
#include <support/StateWrites.h>
#include <support/TempHome.h>
#include <support/Wait.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kReadOnly = u"읽기 전용 디스크라 쓸 수 없습니다"_s;

QString configFolder(const FaultRuntime& f)
{
    return QFileInfo(f.preferences->filePath()).absolutePath();
}

} // namespace

// The answer language and keep-awake, changed as a user does with the file on a read-only mount: each
// change is refused aloud, audited, and its control goes back to what sessions will really use.
TEST(ReadOnlyConfig, ASettingThatCannotBeSavedSaysSoAndShowsTheValueInForce)
{
    TempHome home;
    FaultRuntime f(home.path());
    ReadOnlyFolder config(configFolder(f));
    ASSERT_TRUE(StateWrites::landed(
        [&](auto done) { f.preferences->setString(AnswerLanguage::preferenceKey(), u"korean"_s, done); }));
    const QByteArray stored = TempHome::readFile(f.preferences->filePath());
    Runtime& runtime = f.make();
    KeepAwakeController keepAwake(*f.preferences);
    SettingsWindowView window(runtime.accountService(), {}, *f.preferences, keepAwake);
    window.setReportSaveFailure([&runtime](const QString& audit, const QString& user, const QString& reason) {
        runtime.reportSaveFailure(audit, user, reason);
    });
    window.show();
    QComboBox* picker = window.general()->languagePicker();
    ASSERT_EQ(picker->currentText(), u"한국어"_s);
    config.protect();

    // Down on the focused picker chooses the next language, as the keyboard does. What could not be written
    // is taken back once the write is told.
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(picker->currentText(), u"한국어"_s) << "the picker shows the language sessions start with";
    EXPECT_EQ(AnswerLanguage::current(*f.preferences), AnswerLanguage::korean);
    window.general()->keepAwakeToggle()->click();
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_FALSE(window.general()->keepAwakeToggle()->isChecked());
    EXPECT_FALSE(f.preferences->boolean(KeepAwakeController::preferenceKey()));
    EXPECT_EQ(TempHome::readFile(f.preferences->filePath()), stored);

    ASSERT_EQ(f.alerts.size(), 2) << f.alerts.join(u"\n---\n"_s).toStdString();
    EXPECT_TRUE(
        f.alerts[0].startsWith(u"저장하지 못했습니다\n답변 언어 ‘English’를 vorn.conf에 저장하지 못해 "
                               u"바꾸지 않았습니다. 지금 적용되는 답변 언어는 ‘한국어’입니다.\n\n이유: "_s))
        << f.alerts[0].toStdString();
    EXPECT_TRUE(
        f.alerts[1].startsWith(u"저장하지 못했습니다\n‘세션 실행 중 컴퓨터 절전 방지 (Keep Awake)’ 설정을 "
                               u"vorn.conf에 저장하지 못해 켜지 않았습니다.\n\n이유: "_s))
        << f.alerts[1].toStdString();
    for (const QString& alert : f.alerts)
        EXPECT_TRUE(alert.endsWith(kReadOnly)) << alert.toStdString();
    const QStringList errors = f.auditLines().filter(u"systemError\t"_s);
    ASSERT_EQ(errors.size(), 2) << f.auditLines().join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(
        u"systemError\tSYS ERR preference save failed: drovik.answerLanguage=english — "_s));
    EXPECT_TRUE(
        errors[1].startsWith(u"systemError\tSYS ERR preference save failed: drovik.keepAwake=true — "_s));

    // Once the folder can be written again the same choices are kept.
    config.release();
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(picker->currentText(), u"English"_s);
    EXPECT_EQ(AnswerLanguage::current(*f.preferences), AnswerLanguage::english);
    window.general()->keepAwakeToggle()->click();
    EXPECT_TRUE(f.preferences->boolean(KeepAwakeController::preferenceKey()));
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_TRUE(f.preferences->boolean(KeepAwakeController::preferenceKey()));
    EXPECT_EQ(f.alerts.size(), 2);
}

// A language chosen and the settings window closed before its write is decided: the failure is told and
// audited all the same, as every failed state write is.
TEST(ReadOnlyConfig, ASettingThatFailsAfterItsWindowClosedIsToldAndAudited)
{
    TempHome home;
    FaultRuntime f(home.path());
    ReadOnlyFolder config(configFolder(f));
    ASSERT_TRUE(StateWrites::landed(
        [&](auto done) { f.preferences->setString(AnswerLanguage::preferenceKey(), u"korean"_s, done); }));
    Runtime& runtime = f.make();
    KeepAwakeController keepAwake(*f.preferences);
    auto* window = new SettingsWindowView(runtime.accountService(), {}, *f.preferences, keepAwake);
    window->setReportSaveFailure(
        [&runtime](const QString& audit, const QString& user, const QString& reason) {
            runtime.reportSaveFailure(audit, user, reason);
        });
    window->show();
    config.protect();
    QComboBox* picker = window->general()->languagePicker();
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    // Closed by the user before the event loop has told anything of the write.
    delete window;
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(AnswerLanguage::current(*f.preferences), AnswerLanguage::korean);
    ASSERT_EQ(f.alerts.size(), 1) << f.alerts.join(u"\n---\n"_s).toStdString();
    EXPECT_TRUE(
        f.alerts[0].startsWith(u"저장하지 못했습니다\n답변 언어 ‘English’를 vorn.conf에 저장하지 못해 "_s))
        << f.alerts[0].toStdString();
    const QStringList errors = f.auditLines().filter(u"systemError\t"_s);
    ASSERT_EQ(errors.size(), 1) << f.auditLines().join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(
        u"systemError\tSYS ERR preference save failed: drovik.answerLanguage=english — "_s));
}

// A value asked again while its first write is still on its way is not yet saved: both are told what became
// of the write, here that it failed, and the value in force is the file's again.
TEST(ReadOnlyConfig, AValueAskedAgainBeforeItsWriteLandsIsToldWithThatWrite)
{
    TempHome home;
    FaultRuntime f(home.path());
    ReadOnlyFolder config(configFolder(f));
    ASSERT_TRUE(StateWrites::landed(
        [&](auto done) { f.preferences->setString(AnswerLanguage::preferenceKey(), u"korean"_s, done); }));
    config.protect();
    QList<StateFileWriter::Outcome> told;
    for (int i = 0; i < 2; ++i)
        f.preferences->setString(AnswerLanguage::preferenceKey(), u"english"_s,
                                 [&told](const StateFileWriter::Outcome& outcome) { told.append(outcome); });
    EXPECT_TRUE(told.isEmpty()) << "told before the write was decided";
    ASSERT_TRUE(TestWait::stateWritten());
    ASSERT_EQ(told.size(), 2);
    for (const StateFileWriter::Outcome& outcome : told) {
        ASSERT_TRUE(outcome.has_value()) << "told saved, though the file could not be written";
        EXPECT_TRUE(outcome->message.endsWith(kReadOnly)) << outcome->message.toStdString();
    }
    EXPECT_EQ(f.preferences->string(AnswerLanguage::preferenceKey()), u"korean"_s);
}

// The tab a user clicks and the pane "계정 관리…" asks for are shown although the choice cannot be stored.
TEST(ReadOnlyConfig, SettingsTabsReachTheirPanesWhenTheChoiceCannotBeStored)
{
    TempHome home;
    FaultRuntime f(home.path());
    ReadOnlyFolder config(configFolder(f));
    Runtime& runtime = f.make();
    KeepAwakeController keepAwake(*f.preferences);
    SettingsWindowView window(runtime.accountService(), {}, *f.preferences, keepAwake);
    SettingsOpener::setShowSettingsWindow([&window](std::optional<SettingsOpener::Pane> pane) {
        window.show();
        if (pane)
            window.showPane(*pane);
    });
    window.show();
    const QSize general = window.size();
    config.protect();

    QTabBar* tabs = window.tabs()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(window.selected(), u"accounts"_s);
    EXPECT_TRUE(window.accounts()->isVisible());
    EXPECT_EQ(window.size().height() - general.height(), 50) << "the window takes the accounts pane's size";
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(window.selected(), u"general"_s);
    EXPECT_EQ(window.size(), general);

    SettingsOpener::open(SettingsOpener::Pane::accounts, *f.preferences);
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(window.selected(), u"accounts"_s);
    EXPECT_TRUE(window.accounts()->isVisible());
    EXPECT_FALSE(f.preferences->contains(SettingsOpener::preferenceKey()));
    EXPECT_TRUE(f.alerts.isEmpty()) << "a tab is no setting to warn about";
    SettingsOpener::setShowSettingsWindow({});
}

// "이슈 관리 시작하기" with the preferences read-only: the folder and its files are made, but the window
// cannot follow a folder it cannot remember, so it says why and starts nothing; with the folder writable the
// same start finishes.
TEST(ReadOnlyConfig, StartingIssueManagementSaysWhyItDidNotFinish)
{
    DialogAnswers dialogs;
    TempHome home;
    FaultRuntime f(home.path());
    const QString project = home.path() + u"/web"_s;
    QDir().mkpath(project);
    ASSERT_TRUE(f.writeCatalog({{u"web"_s, project, {}, {}}}));
    ReadOnlyFolder config(configFolder(f));
    Runtime& runtime = f.make();
    IssueTrackerView view(runtime.projectService(), runtime.windowTracker(), runtime.auditLogger(), u"web"_s,
                          f.preferences.get());
    view.resize(1000, 700);
    view.show();
    IssueTrackerBody& body = *view.body();
    body.openMainWindow = [] {};
    const auto settled = [&body] {
        return TestWait::until(
            [&body] { return !body.store().isLoading() && !body.issueManagementStarting(); });
    };
    ASSERT_TRUE(settled());
    config.protect();

    const auto start = [&body] {
        QPushButton* button = nullptr;
        for (QPushButton* each : body.currentContent()->findChildren<QPushButton*>())
            if (each->text() == u"이슈 관리 시작하기"_s)
                button = each;
        ASSERT_TRUE(button);
        button->click();
        ASSERT_TRUE(body.setupSheet());
        body.setupSheet()->keyField()->setText(u"WEB"_s);
        body.setupSheet()->startButton()->click();
    };
    start();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_TRUE(QFile::exists(project + u"/issues/README.md"_s));
    EXPECT_EQ(body.store().folderState(), IssueFolderState::unset());
    ASSERT_TRUE(body.setupError());
    EXPECT_TRUE(body.setupError()->startsWith(u"이슈 폴더 "_s + project +
                                              u"/issues는 준비했지만, 이 프로젝트의 이슈 폴더로 vorn.conf에 "
                                              u"기억하지 못했습니다. "_s))
        << body.setupError()->toStdString();
    EXPECT_TRUE(body.setupError()->endsWith(u"\n\n이유: 임시 파일을 만들지 못했습니다 — "_s + kReadOnly))
        << body.setupError()->toStdString();
    ASSERT_EQ(dialogs.openSheets(), 1);
    EXPECT_EQ(dialogs.asked.last().message.title, u"이슈 관리를 시작하지 못했습니다"_s);
    dialogs.answerSheet(u"확인"_s);
    EXPECT_TRUE(runtime.agentStore()->sessions(u"web"_s).isEmpty()) << "no triage session is started";
    const QStringList errors = f.auditLines().filter(u"systemError\t"_s);
    ASSERT_EQ(errors.size(), 1) << f.auditLines().join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(u"systemError\tSYS ERR issue setup for web: "_s + project +
                                     u"/issues — folder preference not saved: "_s))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith(kReadOnly)) << errors[0].toStdString();

    config.release();
    start();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(TestWait::until(
        [&] { return body.store().folderState() == IssueFolderState::ready(project + u"/issues"_s); }));
    EXPECT_EQ(runtime.agentStore()->sessions(u"web"_s).size(), 1);
}
