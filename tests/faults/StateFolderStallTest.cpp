// vorn's own state folder ($XDG_DATA_HOME/vorn) on a home that turned slow (every call on the folder, and
// below it, takes a second and a half longer, HangShim): opening Settings and its "AI 계정" page, switching
// accounts and the audit line that switch writes never hold the window. The main thread makes no call on the
// folder, its own work stays small, and what was asked is in the files once the disk has answered; the
// quit's last step waits for the audit lines as for the state files. A quit with an edit that cannot reach
// its file asks once the copy kept in vorn's folder is on disk, without the window waiting for it.

#include "support/shims/HangShim.h"

#include <agent/limits/RateLimitStatus.h>
#include <app/AppDelegate.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/KeepAwakeController.h>
#include <core/prefs/Preferences.h>
#include <core/projects/FolderLanes.h>
#include <core/storage/AppPaths.h>
#include <core/storage/StateFileWriter.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/UnsavedEdits.h>
#include <runtime/AccountService.h>
#include <runtime/Runtime.h>
#include <ui/markdown/DocumentRescueStrip.h>
#include <ui/shell/QuitController.h>
#include <ui/status/AccountsView.h>
#include <ui/status/SettingsWindowView.h>

#include <support/DialogAnswers.h>
#include <support/LoopWorkProbe.h>
#include <support/NotAnsweringAfter.h>
#include <support/TempHome.h>
#include <support/Wait.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSlowStateCallMs = 1500;

std::string calls(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

RateLimitStatus limitAt(double utilization)
{
    RateLimitStatus status;
    status.statusRaw = u"allowed"_s;
    status.observedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    RateLimitStatus::Window window;
    window.keyRaw = u"five_hour"_s;
    window.utilization = utilization;
    window.resetsAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    status.windows = {window};
    return status;
}

// A controller over a fresh home whose state folder (with its audit log) is made as a start makes it, with
// two accounts, each with a rate limit seen earlier.
struct StateFolderOnASlowDisk {
    StateFolderOnASlowDisk()
    {
        AppPaths::prepare();
        runtime.setPreferences(&preferences);
        runtime.presentAlert = [this](const QString& title, const QString& text, const QStringList&) {
            alerts.append(title + u"\n"_s + text);
            return 0;
        };
        AccountService& accounts = runtime.accountService();
        first = accounts.addClaudeAccount(u"회사"_s);
        second = accounts.addClaudeAccount(u"개인"_s);
        accounts.noteRateLimit(limitAt(0.25), first);
        accounts.noteRateLimit(limitAt(0.75), second);
        accounts.setActiveAccount(first.id);
        EXPECT_TRUE(TestWait::stateWritten());
    }

    static QString state(const QString& name) { return QDir(AppPaths::appSupportDir()).filePath(name); }
    QByteArray audit() const { return TempHome::readFile(state(u"audit.log"_s)); }

    TempHome home;
    AuditLogger logger{state(u"audit.log"_s)};
    Preferences preferences{home.path() + u"/prefs/vorn.conf"_s};
    Runtime runtime{logger, state(u"projects.json"_s), state(u"schedules.json"_s),
                    state(u"rate-limits.json"_s), state(u"accounts.json"_s)};
    KeepAwakeController keepAwake{preferences};
    AIAccount first;
    AIAccount second;
    QStringList alerts;
};

} // namespace

TEST(StateFolderStall, SettingsItsAccountsPageAndASwitchOfAccountNeverHoldTheWindow)
{
    StateFolderOnASlowDisk s;
    ASSERT_EQ(s.runtime.accountService().activeAccountId(), s.first.id);
    const QByteArray folder = QFile::encodeName(AppPaths::appSupportDir());
    HangShim::slow(folder.constData(), kSlowStateCallMs);
    HangShim::noteCallsOfThisThread(folder.constData());
    const LoopWorkProbe probe;
    const LoopWorkProbe::Span body;

    // Settings opens as the menu opens it, and the user goes to its "AI 계정" page.
    std::optional<SettingsWindowView> window;
    window.emplace(s.runtime.accountService(), std::function<void(const QUrl&)>(), s.preferences,
                   s.keepAwake);
    window->show();
    QTabBar* tabs = window->tabs()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_TRUE(TestWait::until([&] { return window->selected() == u"accounts"_s; }))
        << "the page did not change";
    // The other account made active: its rate limit seen earlier shows at once.
    s.runtime.accountService().setActiveAccount(s.second.id);
    EXPECT_EQ(s.runtime.accountService().activeAccountId(), s.second.id);
    ASSERT_TRUE(s.runtime.accountService().rateLimit().has_value());
    EXPECT_EQ(s.runtime.accountService().rateLimit()->windows.value(0).utilization, 0.75);
    // Its usage asked for, as the status menu asks: whether its settings name a key is read off the main
    // thread too.
    s.runtime.accountService().refreshRateLimitFromAPI();
    const qint64 bodyWaitedMs = body.waitedMs();

    // The switch is written, and audited, once the disk has answered.
    ASSERT_TRUE(TestWait::until([&] { return s.logger.recent(1).value(0).summary.contains(s.second.id); }));
    ASSERT_TRUE(TestWait::stateWritten());
    ASSERT_TRUE(TestWait::until([&] { return !s.runtime.accountService().rateLimitFetching(); }));
    const std::vector<std::string> noted = HangShim::notedCalls();
    HangShim::stopNoting();
    const int slowed = HangShim::slowedCallsDone();
    HangShim::release();
    EXPECT_GT(slowed, 0) << "the writes went through the slow disk";
    EXPECT_TRUE(noted.empty()) << "the main thread called into vorn's state folder:\n" << calls(noted);
    EXPECT_LT(bodyWaitedMs, 1000) << "the main thread waited for the disk outside the event loop";
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
    EXPECT_LT(probe.longestMs(), 1000) << probe.describe().toStdString();
    EXPECT_TRUE(s.audit().contains(u"AI 활성 계정 → "_s.toUtf8() + s.second.id.toUtf8()))
        << s.audit().toStdString();
    EXPECT_TRUE(TempHome::readFile(s.state(u"accounts.json"_s)).contains(s.second.id.toUtf8()));
    EXPECT_TRUE(s.alerts.isEmpty()) << s.alerts.join(u"\n"_s).toStdString();
}

// An account added from the "AI 계정" pane opens its login, and so does a row's "로그인"; each login's end is
// said in the pane. vorn's own folder is slow meanwhile: the last login's status is removed, the new account
// is looked at and the status is read and removed again, all off the main thread.
TEST(StateFolderStall, ALoginFromTheAccountsPaneNeverCallsIntoTheFolderWhereTheWindowWaits)
{
    StateFolderOnASlowDisk s;
    // A terminal that runs the login's command at once, with a CLI that ends without a login.
    const QString cli = s.home.writeFile(u"bin/claude"_s, "#!/bin/sh\nexit 1\n");
    const QString terminal =
        s.home.writeFile(u"bin/terminal"_s,
                         "#!/bin/sh\nshift\nPATH=\"$HOME/bin:$PATH\" \"$@\" > \"$HOME/terminal.out\" 2>&1\n");
    for (const QString& program : {cli, terminal})
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    s.home.setEnv("TERMINAL", terminal.toUtf8());
    AccountService& accounts = s.runtime.accountService();
    AccountsView view(accounts);
    view.show();
    const auto ended = [&](const QString& id) {
        return accounts.accountLoginProblem(id).value_or(QString()).contains(u"종료 코드 1로"_s);
    };
    ASSERT_TRUE(TestWait::until([&] {
        const QWidget* row = view.row(s.first.id);
        return row && row->findChild<QPushButton*>(u"loginButton"_s);
    }));
    const QByteArray folder = QFile::encodeName(AppPaths::appSupportDir());
    HangShim::slow(folder.constData(), 300);
    HangShim::noteCallsOfThisThread(folder.constData());

    view.labelField()->insert(u"새 계정"_s);
    view.addButton()->click();
    std::optional<AIAccount> added;
    ASSERT_TRUE(TestWait::until([&] {
        for (const AIAccount& account : accounts.accounts())
            if (account.label == u"새 계정"_s)
                added = account;
        return added && ended(added->id);
    })) << "the new account's login did not end in the pane";
    view.row(s.first.id)->findChild<QPushButton*>(u"loginButton"_s)->click();
    ASSERT_TRUE(TestWait::until([&] { return ended(s.first.id); }))
        << "the row's login did not end in the pane";
    // The statuses read are removed on the lanes.
    ASSERT_TRUE(TestWait::until([] { return FolderLanes::busyLanes() == 0; }));
    ASSERT_TRUE(TestWait::stateWritten());
    const std::vector<std::string> noted = HangShim::notedCalls();
    HangShim::stopNoting();
    HangShim::release();
    // What the main thread calls is the measure here: opening a terminal waits, in the window, until the
    // terminal's program has started, which a busy machine stretches.
    EXPECT_TRUE(noted.empty()) << "the main thread called into vorn's state folder:\n" << calls(noted);
    for (const AIAccount& account : {*added, s.first})
        EXPECT_FALSE(QFile::exists(AccountService::loginStatusPath(account))) << account.label.toStdString();
}

// Audit lines logged on a slow disk return at once, reach the file in the order logged, none lost, and the
// quit's last step waits for them.
TEST(StateFolderStall, AuditLinesOnASlowDiskKeepTheirOrderAndTheQuitWaitsForThem)
{
    StateFolderOnASlowDisk s;
    const QByteArray folder = QFile::encodeName(AppPaths::appSupportDir());
    HangShim::slow(folder.constData(), 300);
    HangShim::noteCallsOfThisThread(folder.constData());
    const LoopWorkProbe::Span body;
    for (int i = 0; i < 5; ++i)
        s.logger.log(AuditEvent::info(u"line %1"_s.arg(i)));
    const qint64 waited = body.waitedMs();
    AppDelegate::drainStateWrites();
    const std::vector<std::string> noted = HangShim::notedCalls();
    HangShim::stopNoting();
    HangShim::release();
    EXPECT_LT(waited, 300) << "a line was appended where the window waits";
    EXPECT_TRUE(noted.empty()) << calls(noted);
    const QByteArray text = s.audit();
    qsizetype at = 0;
    for (int i = 0; i < 5; ++i) {
        const qsizetype found = text.indexOf("\tline " + QByteArray::number(i) + '\n', at);
        ASSERT_GE(found, at) << "line " << i << " missing or out of order:\n" << text.toStdString();
        at = found;
    }
}

// A quit with an edit whose file has gone (so it cannot be saved) asks about it; the copy the question names
// is written in vorn's slow folder before the question comes, the window never waiting for it, and it is on
// disk once the quit has ended.
TEST(StateFolderStall, AQuitWithAnUnsavedEditAsksOnceItsCopyIsKeptWithoutHoldingTheWindow)
{
    StateFolderOnASlowDisk s;
    const QString path = s.home.writeFile(u"notes/plan.md"_s, "# 계획\n");
    MarkdownDocumentModel doc(path);
    doc.rescueFolders = UnsavedEdits::folders();
    doc.load();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new DocumentRescueStrip(&doc, &window));
    window.show();
    // The file goes away under the edit: its save cannot land, and the quit asks at once.
    ASSERT_TRUE(QFile::remove(path));
    doc.setText(u"# 계획\n- 남길 편집\n"_s);
    doc.save(false);
    ASSERT_TRUE(doc.isDirty());
    ASSERT_TRUE(doc.conflict().has_value());

    const QString rescue = doc.rescueFolders.first();
    // Each step of the copy makes a few calls, every one of them slow: told as not answering only well
    // after a step, not before.
    const NotAnsweringAfter measure(15000);
    const QByteArray folder = QFile::encodeName(AppPaths::appSupportDir());
    HangShim::slow(folder.constData(), kSlowStateCallMs);
    HangShim::noteCallsOfThisThread(folder.constData());
    DialogAnswers dialogs;
    bool copyWrittenWhenAsked = false;
    dialogs.answer([&](const MessageQuestion& question) {
        // No file call: whether the copy's writer has done its work.
        copyWrittenWhenAsked = StateFileWriter::waitForPath(rescue, 0);
        return question.indexOf(u"보관하고 닫기"_s);
    });
    const LoopWorkProbe probe;
    QuitController quit;
    bool ended = false;
    QObject::connect(&quit, &QuitController::ended, [&] { ended = true; });
    quit.request(QuitController::Road::menu);
    ASSERT_TRUE(TestWait::until([&] { return ended; }))
        << "stage " << int(quit.stage()) << ", asked " << dialogs.asked.size();
    AppDelegate::drainStateWrites();
    const std::vector<std::string> noted = HangShim::notedCalls();
    HangShim::stopNoting();
    HangShim::release();

    ASSERT_EQ(dialogs.asked.size(), 1);
    const MessageQuestion& question = dialogs.asked.front().message;
    EXPECT_EQ(question.title, u"저장하지 못한 편집"_s);
    EXPECT_TRUE(question.informativeText.contains(u"보관해 두었습니다"_s) &&
                question.informativeText.contains(rescue + u'/'))
        << question.informativeText.toStdString();
    EXPECT_TRUE(copyWrittenWhenAsked) << "the question said the edits were kept before their copy was";
    EXPECT_TRUE(noted.empty()) << "the main thread called into vorn's state folder:\n" << calls(noted);
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
    EXPECT_LT(probe.longestMs(), 1000) << probe.describe().toStdString();
    const QList<UnsavedEdits::Copy> kept = UnsavedEdits::find(path, UnsavedEdits::folders());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().text, u"# 계획\n- 남길 편집\n"_s);
}
