#include "StatusUiFixture.h"

#include <ui/kit/NoticeDetailText.h>
#include <ui/kit/RowButton.h>
#include <ui/status/AccountStatusLabel.h>
#include <ui/status/AccountStatusMenu.h>
#include <ui/status/AuditWriteFailureBanner.h>
#include <ui/status/RateLimitIndicator.h>
#include <ui/status/SettingsOpener.h>
#include <ui/status/SidebarStatusArea.h>
#include <ui/status/StatusBar.h>
#include <ui/status/UpdateBanner.h>

#include "support/LoopWorkProbe.h"
#include "support/Wait.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QStringList itemTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? u"—"_s : action->text());
    return texts;
}

QAction* item(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// An audit log that cannot be written: its path is a folder.
struct FailingAudit : StatusUiFixture {
    FailingAudit() { QDir().mkpath(statePath(u"audit.log"_s)); }
};

} // namespace

TEST(AccountStatusMenu, NamesTheActiveAccountSwitchesAndOpensTheAccountsPane)
{
    StatusUiFixture f;
    f.writeProfile(f.home.path(), u"Home User"_s, u"default_claude_pro"_s);
    Runtime& runtime = f.make();
    AccountStatusMenu menu(runtime.accountService(), *f.preferences);
    ASSERT_TRUE(f.profileLoads());

    // No accounts: the default item (checked), a divider and the two actions.
    EXPECT_EQ(menu.title(), u"Home User"_s) << "the default folder's profile names it";
    menu.rebuildMenu();
    EXPECT_EQ(itemTexts(menu.menu()),
              (QStringList{u"기본 (~/.claude) · Pro"_s, u"—"_s, u"요금 한도 지금 확인"_s, u"계정 관리…"_s}));
    EXPECT_TRUE(menu.menu()->actions().first()->property("checked").toBool());

    const AIAccount work = runtime.accountService().addClaudeAccount(u"회사 & 팀"_s);
    const AIAccount bare = runtime.accountService().addClaudeAccount(u"개인"_s);
    f.writeProfile(*work.configDirPath, u"Kim"_s, u"default_claude_max_20x"_s);
    // A new account is taken up once it has logged in; here it is chosen.
    runtime.accountService().setActiveAccount(work.id);
    runtime.accountService().refreshAccounts();
    ASSERT_TRUE(f.profileLoads());
    menu.refresh();
    EXPECT_EQ(menu.title(), u"회사 & 팀"_s);
    EXPECT_EQ(menu.label()->title()->text(), u"회사 & 팀"_s);
    EXPECT_EQ(menu.label()->plan()->text(), u"Max 20x"_s);
    EXPECT_EQ(menu.tooltip(),
              u"활성 계정: 회사 & 팀\n플랜: Max 20x\nKim@example.com\nStudio\n클릭해 스위치 — 이후 새 "
              u"세션부터 적용됩니다"_s);
    EXPECT_EQ(menu.accessibilityText(), u"활성 계정 회사 & 팀, Max 20x. 클릭해 스위치"_s);

    // The other accounts' files are read off the main thread: their items wait for them, then fill in.
    menu.rebuildMenu();
    EXPECT_EQ(itemTexts(menu.menu()),
              (QStringList{u"기본 (~/.claude) · …"_s, u"회사 && 팀 · Max 20x"_s, u"개인 · …"_s, u"—"_s,
                           u"요금 한도 지금 확인"_s, u"계정 관리…"_s}));
    EXPECT_TRUE(menu.itemsPending());
    ASSERT_TRUE(TestWait::until([&] { return !menu.itemsPending(); }));
    EXPECT_EQ(itemTexts(menu.menu()),
              (QStringList{u"기본 (~/.claude) · Pro"_s, u"회사 && 팀 · Max 20x"_s, u"개인"_s, u"—"_s,
                           u"요금 한도 지금 확인"_s, u"계정 관리…"_s}));
    EXPECT_TRUE(item(menu.menu(), u"회사 && 팀 · Max 20x"_s)->property("checked").toBool());
    EXPECT_FALSE(item(menu.menu(), u"개인"_s)->property("checked").toBool());
    StatusUiFixture::gallery(&menu, u"account-menu-label"_s);

    item(menu.menu(), u"개인"_s)->trigger();
    EXPECT_EQ(runtime.accountService().activeAccountId(), bare.id);
    ASSERT_TRUE(f.profileLoads());
    EXPECT_EQ(menu.label()->title()->text(), u"개인"_s);
    EXPECT_TRUE(menu.label()->plan()->isHidden()) << "no profile: no badge";
    EXPECT_TRUE(menu.tooltip().contains(u"\n로그인 정보를 찾지 못했습니다\n"_s));

    // "계정 관리…" opens the settings window on the accounts pane.
    int opened = 0;
    std::optional<SettingsOpener::Pane> asked;
    SettingsOpener::setShowSettingsWindow([&](std::optional<SettingsOpener::Pane> pane) {
        ++opened;
        asked = pane;
    });
    f.preferences->setString(SettingsOpener::preferenceKey(), u"general"_s);
    menu.rebuildMenu();
    item(menu.menu(), u"계정 관리…"_s)->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(asked, SettingsOpener::Pane::accounts) << "the window is told the pane, stored or not";
    EXPECT_EQ(f.preferences->string(SettingsOpener::preferenceKey()), u"accounts"_s);
    SettingsOpener::setShowSettingsWindow({});
}

TEST(AccountStatusMenu, TheFetchItemChecksNowAndWaitsForTheCli)
{
    StatusUiFixture f;
    f.fake.setScript(StatusUiFixture::usageReport);
    Runtime& runtime = f.make();
    AccountStatusMenu menu(runtime.accountService(), *f.preferences);
    menu.rebuildMenu();
    QAction* fetch = item(menu.menu(), u"요금 한도 지금 확인"_s);
    ASSERT_NE(fetch, nullptr);
    ASSERT_TRUE(fetch->isEnabled());
    fetch->trigger();
    menu.rebuildMenu();
    QAction* running = item(menu.menu(), u"요금 한도 확인 중…"_s);
    ASSERT_NE(running, nullptr);
    EXPECT_FALSE(running->isEnabled());
    ASSERT_TRUE(f.fetchEnds());
    ASSERT_TRUE(runtime.accountService().rateLimit());
    EXPECT_DOUBLE_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.12);
    EXPECT_EQ(running->text(), u"요금 한도 지금 확인"_s) << "the menu as built follows the fetch";
    EXPECT_TRUE(running->isEnabled());

    StatusUiFixture without;
    Runtime& noCli = without.make(false);
    AccountStatusMenu disabled(noCli.accountService(), *without.preferences);
    disabled.rebuildMenu();
    EXPECT_FALSE(item(disabled.menu(), u"요금 한도 지금 확인"_s)->isEnabled());
}

// An account the CLI signs in with an API key: the face's tool tip says it is signed in as soon as it is
// added (as the accounts pane does), and asking for its limits, by the user's click on the menu item, says
// there are none instead of showing nothing.
TEST(AccountStatusMenu, AnApiKeyAccountIsSignedInOnceAddedAndSaysItHasNoPlanLimits)
{
    StatusUiFixture f;
    f.home.setEnv("ANTHROPIC_AUTH_TOKEN", std::nullopt);
    f.home.setEnv("ANTHROPIC_API_KEY", QByteArray("sk-ant-test"));
    f.fake.setScript(StatusUiFixture::usageReport);
    Runtime& runtime = f.make();
    // As the sidebar stacks them: the strip over the account menu.
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* indicator = new RateLimitIndicator(runtime.accountService(), *f.preferences, &host);
    auto* menu = new AccountStatusMenu(runtime.accountService(), *f.preferences, &host);
    column->addWidget(indicator);
    column->addWidget(menu);
    host.resize(260, 90);
    host.show();

    runtime.accountService().addClaudeAccount(u"키 계정"_s);
    // A key signs it in at once: it is the active one as soon as it is stored.
    ASSERT_TRUE(TestWait::until([&] { return runtime.accountService().activeAccount().has_value(); }));
    EXPECT_EQ(runtime.accountService().activeAccount()->label, u"키 계정"_s);
    const QString signedIn = u"활성 계정: 키 계정\n로그인됨\n클릭해 스위치 — 이후 새 세션부터 적용됩니다"_s;
    EXPECT_TRUE(TestWait::until([&] { return menu->button()->toolTip() == signedIn; }))
        << menu->button()->toolTip().toStdString();

    menu->rebuildMenu();
    item(menu->menu(), u"요금 한도 지금 확인"_s)->trigger();
    // The account's settings are looked at off the main thread first.
    ASSERT_TRUE(TestWait::until([&] { return !runtime.accountService().rateLimitFetching(); }))
        << "a usage report was started for a key";
    ASSERT_NE(indicator->note(), nullptr);
    EXPECT_EQ(indicator->note()->text(), u"API 키로 쓰는 계정이라 보여 줄 요금제 한도가 없습니다."_s);
    EXPECT_TRUE(indicator->isVisible());
    TestWait::spin(200);
    EXPECT_EQ(f.fake.runCount(), 0) << "no usage report is run for a key";
    StatusUiFixture::gallery(&host, u"no-plan-limits"_s);
}

// Why the usage report could not run reaches the strip, not only the audit: which folder, what was wrong.
TEST(RateLimitIndicator, ARefusedReportFolderIsNamedInTheStrip)
{
    StatusUiFixture f;
    f.home.setEnv("ANTHROPIC_AUTH_TOKEN", std::nullopt);
    f.home.setEnv("ANTHROPIC_API_KEY", std::nullopt);
    const QString folder = f.home.cacheHome() + u"/vorn/usage-report"_s;
    QDir().mkpath(f.home.path() + u"/shared"_s);
    QDir().mkpath(QFileInfo(folder).path());
    ASSERT_TRUE(QFile::link(f.home.path() + u"/shared"_s, folder));
    Runtime& runtime = f.make();
    AccountStatusMenu menu(runtime.accountService(), *f.preferences);
    RateLimitIndicator indicator(runtime.accountService(), *f.preferences);
    indicator.show();
    menu.rebuildMenu();
    item(menu.menu(), u"요금 한도 지금 확인"_s)->trigger();
    ASSERT_TRUE(f.fetchEnds());
    ASSERT_NE(indicator.note(), nullptr);
    EXPECT_EQ(
        indicator.note()->text(),
        u"⚠︎ 사용량 보고서를 돌릴 폴더를 쓸 수 없어 claude를 실행하지 않았습니다 — "_s +
            folder +
            u"가 링크라서 쓰지 않았습니다 — 다른 사용자가 채울 수 있는 곳을 가리킬 수 있습니다. 링크를 "
            u"지우면 새로 만듭니다."_s);
    EXPECT_TRUE(indicator.isVisible());
}

// The menu's face and tool tip never read the CLI's account file on the main thread, however slow it is
// to read: here it is a pipe that gives its contents only once the main thread is through (or, should the
// main thread wait for it, after ten seconds).
TEST(AccountStatusMenu, TheAccountFileIsNeverReadOnTheMainThread)
{
    StatusUiFixture f;
    f.home.setEnv("ANTHROPIC_AUTH_TOKEN", std::nullopt);
    f.home.setEnv("ANTHROPIC_API_KEY", std::nullopt);
    Runtime& runtime = f.make();
    const QString path = f.home.path() + u"/.claude.json"_s;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    // Feeds every reader of the pipe, from the release on, until the test ends.
    std::atomic<bool> released{false};
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (int waited = 0; !released && waited < 10'000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const QByteArray json = R"({"oauthAccount":{"displayName":"Pipe","organizationType":"claude_max"}})";
        while (!done) {
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            (void)!::write(fd, json.constData(), size_t(json.size()));
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // What the main thread waits, not what a busy machine adds to it.
    const LoopWorkProbe::Span span;
    // Accounts are refreshed first: a read dropped by a later refresh would share the pipe with the read
    // that counts, and a pipe gives its contents to one reader only.
    runtime.accountService().refreshAccounts();
    AccountStatusMenu menu(runtime.accountService(), *f.preferences);
    menu.refresh();
    const QString tip = menu.tooltip();
    menu.refresh();
    const qint64 waited = span.waitedMs();
    released = true;
    EXPECT_LT(waited, 5000) << "the main thread waited for the account file";
    EXPECT_EQ(tip, u"활성 계정: 기본 계정\n클릭해 스위치 — 이후 새 세션부터 적용됩니다"_s)
        << "nothing is said about the login before the file is read";
    EXPECT_TRUE(TestWait::until([&] { return menu.title() == u"Pipe"_s; }));
    EXPECT_EQ(menu.tooltip(), u"활성 계정: Pipe\n플랜: Max\n클릭해 스위치 — 이후 새 세션부터 적용됩니다"_s);
    // Readers that come later find a plain file.
    QFile::remove(path);
    f.writeProfile(f.home.path(), u"Pipe"_s, u"default_claude_max_5x"_s);
    done = true;
    feeder.join();
}

TEST(StatusBar, HomeAndMessengerButtonsCallTheHost)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    int homes = 0;
    QList<SettingsTab> tabs;
    StatusBar bar(
        runtime.accountService(), *f.preferences, [&] { ++homes; },
        [&](SettingsTab tab) { tabs.append(tab); });
    bar.homeButton()->click();
    bar.messengerButton()->click();
    bar.messengerButton()->click();
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(tabs, (QList<SettingsTab>{SettingsTab::slack, SettingsTab::slack}));
    EXPECT_EQ(bar.homeButton()->toolTip(), u"홈"_s);
    EXPECT_EQ(bar.messengerButton()->accessibleName(), u"Connect Remote Messenger"_s);
}

TEST(SidebarStatusArea, TheAuditBannerAppearsWhileLinesAreLostAndComesBackWithMore)
{
    FailingAudit f;
    Runtime& runtime = f.make();
    QList<QString> revealed;
    AuditWriteFailureBanner::revealFile = [&](const QString& path, FileReveal::Answer answered) {
        revealed.append(path);
        answered(true);
    };
    SidebarStatusArea area(runtime, *f.preferences, {}, {});
    area.resize(280, 400);
    area.show();
    EXPECT_EQ(area.auditBanner(), nullptr);

    for (int i = 0; i < 3; ++i)
        runtime.accountService().setActiveAccount(std::nullopt); // each writes one audit line, which is lost
    // The lines are written once the switches are on disk.
    ASSERT_TRUE(TestWait::stateWritten());
    runtime.refreshAuditWriteFailure();
    ASSERT_NE(area.auditBanner(), nullptr);
    const AuditWriteFailure failure = area.auditBanner()->failure();
    EXPECT_EQ(failure.count, 3);
    EXPECT_EQ(area.auditBanner()->detail()->text(),
              failure.reason +
                  u" — 누적 3건. 원격 차단·주입 기록이 지금 유실 중입니다. 디스크 여유·경로 존재·권한을 "
                  u"확인하세요."_s);
    EXPECT_EQ(area.auditBanner()->detail()->maxLines(), 5);
    area.auditBanner()->revealButton()->click();
    EXPECT_EQ(revealed, QList<QString>{f.statePath(u"audit.log"_s)});
    StatusUiFixture::gallery(&area, u"status-bar-audit-banner"_s);

    area.auditBanner()->closeButton()->click();
    EXPECT_EQ_SOON(area.auditBanner(), nullptr);
    runtime.refreshAuditWriteFailure();
    EXPECT_EQ(area.auditBanner(), nullptr) << "dismissed at this count";

    runtime.accountService().setActiveAccount(std::nullopt);
    ASSERT_TRUE(TestWait::stateWritten());
    runtime.refreshAuditWriteFailure();
    ASSERT_NE(area.auditBanner(), nullptr) << "one more lost line brings it back";
    EXPECT_EQ(area.auditBanner()->failure().count, 4);
    AuditWriteFailureBanner::revealFile = {};
}

TEST(SidebarStatusArea, TheUpdateBannerSitsBelowTheAuditBannerAndCallsItsHost)
{
    FailingAudit f;
    f.cacheStatus(
        statusWith({{u"five_hour"_s, 0.42}, {u"seven_day"_s, 0.77}}, QDateTime::currentDateTimeUtc()),
        std::nullopt);
    Runtime& runtime = f.make();
    SidebarStatusArea area(runtime, *f.preferences, {}, {});
    QStringList calls;
    area.setUpdateActions({[&] { calls.append(u"whatsNew"_s); }, [&] { calls.append(u"install"_s); },
                           [&] {
                               calls.append(u"dismiss"_s);
                               area.setUpdateOffer(std::nullopt);
                           }});
    area.resize(280, 520);
    area.show();

    area.setUpdateOffer(SidebarStatusArea::UpdateOffer{u"1.4.0"_s, false});
    ASSERT_NE(area.updateBanner(), nullptr);
    EXPECT_EQ(area.updateBanner()->versionLabel()->text(), u"v1.4.0 is available."_s);
    StatusUiFixture::gallery(&area, u"status-bar-update-banner"_s);
    area.setUpdateOffer(SidebarStatusArea::UpdateOffer{u"1.4.0"_s, true});
    EXPECT_EQ(area.updateBanner()->versionLabel()->text(), u"v1.4.0 is ready to install."_s);

    runtime.accountService().setActiveAccount(std::nullopt);
    ASSERT_TRUE(TestWait::stateWritten());
    runtime.refreshAuditWriteFailure();
    ASSERT_NE(area.auditBanner(), nullptr);
    ASSERT_NE(area.updateBanner(), nullptr);
    EXPECT_LT(area.auditBanner()->y(), area.updateBanner()->y()) << "the audit banner is on top";
    EXPECT_LT(area.updateBanner()->y(), area.statusBar()->y());
    StatusUiFixture::gallery(&area, u"status-bar-both-banners"_s);

    area.updateBanner()->whatsNewButton()->click();
    area.updateBanner()->installButton()->click();
    area.updateBanner()->closeButton()->click();
    EXPECT_EQ_SOON(calls, (QStringList{u"whatsNew"_s, u"install"_s, u"dismiss"_s}));
    EXPECT_EQ_SOON(area.updateBanner(), nullptr);
}

TEST(SidebarStatusArea, GalleryOfThePlainStatusBar)
{
    StatusUiFixture f;
    f.cacheStatus(
        statusWith({{u"five_hour"_s, 0.42}, {u"seven_day"_s, 0.77}}, QDateTime::currentDateTimeUtc()),
        std::nullopt);
    Runtime& runtime = f.make();
    // The first account became active when it was added, before it had a status of its own; switching
    // back to it publishes the one cached for it since.
    const AIAccount work = runtime.accountService().addClaudeAccount(u"회사 계정"_s);
    f.writeProfile(*work.configDirPath, u"Kim"_s, u"default_claude_max_20x"_s);
    runtime.accountService().setActiveAccount(std::nullopt);
    runtime.accountService().noteRateLimit(
        statusWith({{u"five_hour"_s, 0.42}, {u"seven_day"_s, 0.91}}, QDateTime::currentDateTimeUtc()), work);
    ASSERT_TRUE(TestWait::stateWritten());
    runtime.accountService().setActiveAccount(work.id);
    ASSERT_TRUE(runtime.accountService().rateLimit());
    EXPECT_DOUBLE_EQ(runtime.accountService().rateLimit()->windows.last().utilization, 0.91);
    f.preferences->setBoolean(RateLimitIndicator::expandedKey(), true);
    SidebarStatusArea area(runtime, *f.preferences, {}, {});
    area.resize(280, area.sizeHint().height());
    area.show();
    EXPECT_EQ(area.statusBar()->indicator()->gaugeRows().size(), 2);
    StatusUiFixture::gallery(&area, u"status-bar"_s);
    area.statusBar()->accountMenu()->rebuildMenu();
    area.statusBar()->accountMenu()->menu()->popup(area.mapToGlobal(QPoint(12, area.height())));
    ASSERT_TRUE(TestWait::until([&] { return area.statusBar()->accountMenu()->menu()->isVisible(); }));
    StatusUiFixture::gallery(area.statusBar()->accountMenu()->menu(), u"account-menu"_s);
    area.statusBar()->accountMenu()->menu()->hide();
}
