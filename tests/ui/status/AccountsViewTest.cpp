#include "StatusUiFixture.h"

#include <core/accounts/AccountsFile.h>
#include <core/prefs/KeepAwakeController.h>
#include <core/storage/AppPaths.h>
#include <ui/kit/RowButton.h>
#include <ui/status/AccountStatusMenu.h>
#include <ui/status/AccountsView.h>
#include <ui/status/InstallGuidanceCard.h>
#include <ui/status/SettingsOpener.h>
#include <ui/status/SettingsWindowView.h>

#include "support/LoopWorkProbe.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The rows are made a few at a time, as the event loop turns: every look into a row asks first whether it
// is there yet, so a wait may ask before it is.
template <typename Child>
Child* inRow(AccountsView& view, const std::optional<QString>& id, const QString& name)
{
    QWidget* row = view.row(id);
    return row ? row->findChild<Child*>(name) : nullptr;
}

QToolButton* mark(AccountsView& view, const std::optional<QString>& id)
{
    return inRow<QToolButton>(view, id, u"activeMark"_s);
}

// What the row's active mark says, its tool tip or its name; empty before the row is drawn.
QString markTip(AccountsView& view, const std::optional<QString>& id)
{
    const QToolButton* button = mark(view, id);
    return button ? button->toolTip() : QString();
}

QString markName(AccountsView& view, const std::optional<QString>& id)
{
    const QToolButton* button = mark(view, id);
    return button ? button->accessibleName() : QString();
}

QString badge(AccountsView& view, const QString& id)
{
    const QLabel* text = inRow<QLabel>(view, id, u"loginBadgeText"_s);
    return text ? text->text() : QString();
}

// The default folder and every account the pane's service holds have their rows, each account's with what
// the read of its files found.
bool everyRowShowsItsLogin(AccountsView& view, AccountService& accounts)
{
    const QList<AIAccount>& list = accounts.accounts();
    return !list.isEmpty() && view.row(std::nullopt) &&
           std::all_of(list.begin(), list.end(),
                       [&](const AIAccount& a) { return !badge(view, a.id).isEmpty(); });
}

void addThroughField(AccountsView& view, AccountService& accounts, const QString& label)
{
    const qsizetype before = accounts.accounts().size();
    view.labelField()->setFocus();
    view.labelField()->selectAll();
    // Typed as the input method would hand it over (key clicks cannot carry Hangul).
    view.labelField()->insert(label);
    ASSERT_TRUE(view.addButton()->isEnabled());
    view.addButton()->click();
    ASSERT_EQ(accounts.accounts().size(), before + 1) << "not added";
    ASSERT_TRUE(TestWait::until([&] { return everyRowShowsItsLogin(view, accounts); }))
        << "the new row never came";
}

// `count` accounts in accounts.json, each with its empty folder (each needs a login), before the controller
// is made.
QList<AIAccount> writeAccounts(StatusUiFixture& f, int count)
{
    QList<AIAccount> list;
    for (int i = 0; i < count; ++i) {
        AIAccount account;
        account.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        account.label = u"계정 %1"_s.arg(i, 4, 10, QChar(u'0'));
        account.configDirPath = f.home.path() + u"/accounts/"_s + account.id;
        EXPECT_TRUE(QDir().mkpath(*account.configDirPath));
        list.append(account);
    }
    QFile file(f.statePath(u"accounts.json"_s));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(AccountsFile{list, std::nullopt}.toJson()).toJson());
    return list;
}

} // namespace

TEST(AccountsView, AddLogInSwitchAndRemoveAccountsOverRealFolders)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    AccountsView view(runtime.accountService());
    view.show();
    ASSERT_TRUE(TestWait::until([&] { return view.emptyText() != nullptr; }))
        << "no accounts yet: only the explanation";
    EXPECT_EQ(view.row(std::nullopt), nullptr);

    addThroughField(view, runtime.accountService(), u"  회사 계정\t"_s);
    ASSERT_EQ(runtime.accountService().accounts().size(), 1);
    const AIAccount work = runtime.accountService().accounts().first();
    EXPECT_EQ(work.label, u"회사 계정"_s);
    ASSERT_TRUE(work.configDirPath);
    const QFileInfo folder(*work.configDirPath);
    EXPECT_TRUE(folder.isDir());
    EXPECT_EQ(int(folder.permissions() & 0x0077), 0) << "the account folder is private (0700)";
    EXPECT_TRUE(view.labelField()->text().isEmpty());

    // The new, empty folder needs a login: the terminal ran the CLI with the account's folder, and the
    // label travelled as a word of its own.
    ASSERT_TRUE(TestWait::until([&] { return !f.terminalConfigDir().isEmpty(); }));
    EXPECT_EQ(f.terminalConfigDir(), *work.configDirPath);
    const QStringList words = f.terminalArguments();
    EXPECT_TRUE(words.contains(u"Vorn — '회사 계정' 계정 로그인"_s)) << words.join(u" | "_s).toStdString();
    EXPECT_TRUE(words.contains(u"브라우저 안내에 따라 로그인한 뒤, 완료되면 이 창을 닫아도 됩니다."_s));
    EXPECT_TRUE(words.filter(u"; claude; code=$?"_s).size() == 1);
    EXPECT_TRUE(f.auditLines().contains(u"info\tlogin terminal opened for '회사 계정'"_s));

    // Not logged in yet: the default folder stays in use, and the new row is there.
    EXPECT_EQ(runtime.accountService().activeAccountId(), std::nullopt);
    EXPECT_EQ_SOON(markTip(view, std::nullopt), u"활성 계정"_s);
    EXPECT_EQ_SOON(markTip(view, work.id), u"이 계정으로 스위치(새 세션부터)"_s);
    EXPECT_EQ_SOON(badge(view, work.id), u"로그인 필요"_s);
    EXPECT_NE(inRow<QPushButton>(view, work.id, u"loginButton"_s), nullptr);
    EXPECT_EQ(inRow<QToolButton>(view, std::nullopt, u"deleteButton"_s), nullptr);

    addThroughField(view, runtime.accountService(), u"개인"_s);
    ASSERT_EQ(runtime.accountService().accounts().size(), 2);
    const AIAccount personal = runtime.accountService().accounts().last();
    EXPECT_EQ(runtime.accountService().activeAccountId(), std::nullopt) << "adding keeps the active account";

    // Switching: the next session the store starts runs in the chosen account's folder.
    ASSERT_NE(mark(view, personal.id), nullptr);
    mark(view, personal.id)->click();
    EXPECT_EQ_SOON(runtime.accountService().activeAccountId(), personal.id);
    const std::optional<AIAccount> next = runtime.agentStore()->resolveActiveAccount();
    ASSERT_TRUE(next);
    EXPECT_EQ(runtime.agentStore()->resolveEnv(next).value(u"CLAUDE_CONFIG_DIR"_s), *personal.configDirPath);
    EXPECT_EQ_SOON(markName(view, personal.id), u"활성 계정 개인"_s);
    EXPECT_EQ_SOON(markName(view, work.id), u"회사 계정으로 스위치"_s);

    // A login finished in the terminal is noticed; the row shows it, also after "상태 새로고침". The
    // account chosen meanwhile stays active.
    f.writeProfile(*work.configDirPath, u"Kim"_s, u"default_claude_max_20x"_s);
    ASSERT_EQ_SOON(badge(view, work.id), u"로그인됨"_s);
    EXPECT_TRUE(
        TestWait::until([&] { return f.auditLines().contains(u"info\tlogin completed for '회사 계정'"_s); }));
    EXPECT_EQ(runtime.accountService().activeAccountId(), personal.id);
    view.refreshButton()->click();
    // The account's files are read again off the main thread; the row shows what that read finds.
    ASSERT_TRUE(TestWait::until([&] { return !runtime.accountService().accountProfileLoading(work); }));
    EXPECT_EQ_SOON(badge(view, work.id), u"로그인됨"_s);
    EXPECT_EQ(inRow<QPushButton>(view, work.id, u"loginButton"_s), nullptr);

    // Removing the active account makes the default folder active; its folder stays on disk.
    ASSERT_NE(inRow<QToolButton>(view, personal.id, u"deleteButton"_s), nullptr);
    inRow<QToolButton>(view, personal.id, u"deleteButton"_s)->click();
    EXPECT_EQ_SOON(runtime.accountService().accounts(), QList<AIAccount>{work});
    EXPECT_EQ(runtime.accountService().activeAccountId(), std::nullopt);
    EXPECT_EQ_SOON(view.row(personal.id), nullptr);
    EXPECT_EQ_SOON(markTip(view, std::nullopt), u"활성 계정"_s);
    EXPECT_TRUE(QFileInfo(*personal.configDirPath).isDir());
    // Logged once the removal is on disk.
    EXPECT_TRUE(TestWait::until([&] {
        return f.auditLines().contains(u"info\tAI 계정 삭제: "_s + personal.id + u" ('"_s + personal.label +
                                       u"')"_s);
    })) << f.auditLines().join(u"\n"_s).toStdString();
}

// With an API key in the environment the CLI is signed in in any folder: a new account is taken up at once,
// needs no login terminal, and the sidebar's tool tip and the accounts pane both call it signed in.
TEST(AccountsView, AnAccountAnApiKeySignsInIsActiveAtOnceAndBothViewsCallItSignedIn)
{
    StatusUiFixture f;
    f.home.setEnv("ANTHROPIC_API_KEY", QByteArray("sk-ant-test-key"));
    Runtime& runtime = f.make();
    AccountsView view(runtime.accountService());
    AccountStatusMenu menu(runtime.accountService(), *f.preferences);
    view.show();
    menu.show();

    // The footer reads the product name with its particle.
    const QList<QLabel*> labels = view.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text().contains(u"처리하며, Vorn은 토큰을 직접 저장하지 않습니다"_s);
    }));

    addThroughField(view, runtime.accountService(), u"API 계정"_s);

    ASSERT_EQ(runtime.accountService().accounts().size(), 1);
    const AIAccount added = runtime.accountService().accounts().first();
    EXPECT_TRUE(TestWait::until([&] { return runtime.accountService().activeAccountId() == added.id; }))
        << "the account was not made active";
    EXPECT_EQ_SOON(markTip(view, added.id), u"활성 계정"_s);
    // The account's files are read off the main thread: the badge follows when they are in.
    EXPECT_EQ_SOON(badge(view, added.id), u"로그인됨"_s);
    EXPECT_EQ(inRow<QPushButton>(view, added.id, u"loginButton"_s), nullptr);
    TestWait::spin(100);
    EXPECT_TRUE(f.terminalArguments().isEmpty()) << "no login terminal for a signed-in account";

    ASSERT_TRUE(f.profileLoads());
    const QString tip = menu.button()->toolTip();
    EXPECT_TRUE(tip.startsWith(u"활성 계정: API 계정\n"_s)) << tip.toStdString();
    EXPECT_TRUE(tip.contains(u"\n로그인됨\n"_s)) << tip.toStdString();
    EXPECT_FALSE(tip.contains(u"로그인 정보를 찾지 못했습니다"_s)) << tip.toStdString();

    // Without the key the same folder holds no login: both views say so.
    f.home.setEnv("ANTHROPIC_API_KEY", std::nullopt);
    view.refreshButton()->click();
    EXPECT_EQ_SOON(badge(view, added.id), u"로그인 필요"_s);
    // The tool tip follows once the account's files are read again, off the main thread.
    AccountStatusMenu reopened(runtime.accountService(), *f.preferences);
    EXPECT_TRUE(TestWait::until([&] {
        return reopened.button()->toolTip().contains(u"\n로그인 정보를 찾지 못했습니다\n"_s);
    })) << reopened.button()->toolTip().toStdString();
}

TEST(AccountsView, TheAddButtonFollowsTheTrimmedLabelAndAFailedAddKeepsTheText)
{
    StatusUiFixture f;
    // A folder where the accounts file should be: the store cannot write it.
    QDir().mkpath(f.statePath(u"accounts.json"_s) + u"/blocked"_s);
    Runtime& runtime = f.make();
    AccountsView view(runtime.accountService());
    view.show();

    const struct {
        QString typed;
        bool enabled;
    } cases[] = {{u""_s, false}, {u"   "_s, false}, {u"\t \t"_s, false}, {u" a "_s, true}, {u"회사"_s, true}};
    for (const auto& c : cases) {
        view.labelField()->setText(c.typed);
        EXPECT_EQ(view.addButton()->isEnabled(), c.enabled) << '"' << c.typed.toStdString() << '"';
    }
    view.labelField()->setText(u"회사"_s);
    view.addButton()->click();
    // The account is taken back once its write has failed, and its label is given back to the field.
    EXPECT_TRUE(TestWait::until([&] { return runtime.accountService().accounts().isEmpty(); }));
    EXPECT_EQ_SOON(view.labelField()->text(), u"회사"_s);
    EXPECT_TRUE(f.terminalArguments().isEmpty()) << "nothing to log in to";
}

TEST(AccountsView, WithoutTheCliTheInstallCardCopiesTheCommand)
{
    StatusUiFixture f;
    Runtime& runtime = f.make(false);
    QList<QUrl> opened;
    AccountsView view(runtime.accountService(), [&](const QUrl& url) { opened.append(url); });
    view.show();
    ASSERT_TRUE(TestWait::until([&] { return view.installCard()->isVisible(); }));
    EXPECT_FALSE(view.labelField()->isVisible());

    InstallGuidanceCard* card = view.installCard();
    card->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"npm install -g @anthropic-ai/claude-code"_s);
    EXPECT_TRUE(card->copied());
    EXPECT_EQ(card->copyButton()->toolTip(), u"복사됨"_s);
    EXPECT_EQ(card->copyButton()->property("symbol").toString(), u"checkmark"_s);
    ASSERT_TRUE(TestWait::until([&] { return !card->copied(); }));
    EXPECT_EQ(card->copyButton()->toolTip(), u"명령 복사"_s);

    ASSERT_NE(card->docsButton(), nullptr);
    card->docsButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().path(), u"/en/docs/claude-code/setup"_s);
    StatusUiFixture::gallery(&view, u"settings-accounts-no-cli"_s);
}

TEST(AccountsView, ALoginWithoutATerminalShowsOnItsRowWithTheCommandToRun)
{
    StatusUiFixture f;
    f.home.setEnv("TERMINAL", std::nullopt);
    f.home.setEnv("PATH", f.home.path().toUtf8() + "/empty");
    Runtime& runtime = f.make();
    QStringList alerts;
    runtime.presentAlert = [&](const QString& title, const QString&, const QStringList&) {
        alerts.append(title);
        return 0;
    };
    AccountsView view(runtime.accountService());
    view.resize(560, 420);
    view.show();
    addThroughField(view, runtime.accountService(), u"회사 계정"_s);
    ASSERT_EQ(runtime.accountService().accounts().size(), 1);
    const AIAccount work = runtime.accountService().accounts().first();
    EXPECT_EQ_SOON(alerts, QStringList{u"로그인 터미널을 열 수 없어요"_s});
    // The row is made again to show the problem.
    ASSERT_TRUE(TestWait::until([&] { return inRow<QLabel>(view, work.id, u"loginProblem"_s) != nullptr; }));
    const QLabel* problem = inRow<QLabel>(view, work.id, u"loginProblem"_s);
    EXPECT_EQ(problem->text(), u"로그인 터미널을 열지 못했어요 — 아래 명령을 터미널에서 직접 실행하세요."_s);
    // The command sits whole in a field of its own, to be copied.
    const QLineEdit* command = inRow<QLineEdit>(view, work.id, u"loginCommand"_s);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), AccountService::manualLoginCommand(work));
    EXPECT_TRUE(command->isReadOnly());
    EXPECT_EQ(runtime.accountService().activeAccountId(), std::nullopt);
    StatusUiFixture::gallery(&view, u"settings-accounts-login-problem"_s);
}

TEST(AccountsView, GalleryWithTwoAccounts)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    const AIAccount work = runtime.accountService().addClaudeAccount(u"회사 계정"_s);
    (void)runtime.accountService().addClaudeAccount(u"개인 (Max 5x 체험)"_s);
    f.writeProfile(*work.configDirPath, u"Kim Minji"_s, u"default_claude_max_20x"_s);
    AccountsView view(runtime.accountService());
    view.show();
    // The account's files are read off the main thread: the badge follows when they are in.
    EXPECT_EQ_SOON(badge(view, work.id), u"로그인됨"_s);
    StatusUiFixture::gallery(&view, u"settings-accounts"_s);
}

// What a screen reader finds in the pane with two accounts: every control it can work has a name, the
// label field the one its placeholder gives it.
TEST(AccountsView, EveryControlAScreenReaderReachesIsNamed)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    AccountsView view(runtime.accountService());
    view.show();
    addThroughField(view, runtime.accountService(), u"회사 계정"_s);
    addThroughField(view, runtime.accountService(), u"개인"_s);
    ASSERT_EQ(runtime.accountService().accounts().size(), 2);

    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.labelField())->text(QAccessible::Name),
              u"계정 이름"_s);
    int controls = 0;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
        if (!face || !face->isValid() || face->state().invisible)
            return;
        switch (face->role()) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ButtonMenu:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::ComboBox:
            ++controls;
            EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty())
                << "an unnamed control: " << (face->object() ? face->object()->metaObject()->className() : "")
                << " " << face->text(QAccessible::Description).toStdString();
            break;
        default:
            break;
        }
        for (int i = 0; i < face->childCount(); ++i)
            walk(face->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&view));
    EXPECT_GE(controls, 6) << "the marks, menus and buttons of both rows, the field and its button";
}

// Tab goes down the pane as it is drawn, once rows were made anew by an added account: the refresh button,
// each row's controls top to bottom, then "계정 이름" and on, never from the field back up to the rows.
TEST(AccountsView, TabGoesDownThePaneAsItIsDrawn)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    AccountsView view(runtime.accountService());
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    addThroughField(view, runtime.accountService(), u"회사 계정"_s);
    addThroughField(view, runtime.accountService(), u"개인"_s);
    ASSERT_EQ(runtime.accountService().accounts().size(), 2);

    const auto top = [&](QWidget* w) { return w->mapTo(&view, QPoint(0, 0)).y(); };
    view.labelField()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> forward;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        if (!at || at == view.labelField() || forward.contains(at))
            break;
        forward.append(at);
    }
    // From the field the road leaves the pane's rows behind: nothing after it until it wraps stands above it
    // but what the wrap reaches from the top.
    QList<QWidget*> stops{view.labelField()};
    for (QWidget* at : forward)
        stops.append(at);
    qsizetype wrap = -1;
    for (qsizetype i = 1; i < stops.size(); ++i)
        if (top(stops[i]) < top(stops[i - 1])) {
            wrap = i;
            break;
        }
    ASSERT_GT(wrap, 0) << "the road wraps to the top once";
    // Controls of one row stand a pixel or two apart; a row below is well below.
    for (qsizetype i = wrap + 1; i < stops.size(); ++i)
        EXPECT_GE(top(stops[i]), top(stops[i - 1]) - 6)
            << "stop " << i << " (" << stops[i]->metaObject()->className() << ") is above the one before it";
    EXPECT_LT(top(stops.last()), top(view.labelField())) << "the rows come before the field";
    const QWidget* firstRow = view.row(std::nullopt);
    ASSERT_NE(firstRow, nullptr);
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [&](QWidget* w) {
        return firstRow->isAncestorOf(w);
    })) << "the rows' controls are on the road";
}

// What the pane does with a sign-in read or a login check that finds nothing new: "상태 새로고침" reads
// every account again, a login in a terminal is checked twice a second until it completes. Neither
// redraws a row; the login that completes makes its own row again and leaves the others as drawn.
TEST(AccountsView, AReadThatChangesNothingRedrawsNoRowAndACompletedLoginOnlyItsOwn)
{
    StatusUiFixture f;
    Runtime& runtime = f.make();
    AccountService& accounts = runtime.accountService();
    const AIAccount work = accounts.addClaudeAccount(u"회사 계정"_s);
    const AIAccount personal = accounts.addClaudeAccount(u"개인"_s);
    accounts.setActiveAccount(work.id);
    AccountsView view(accounts);
    view.resize(560, 420);
    view.show();
    ASSERT_TRUE(TestWait::until([&] {
        return badge(view, work.id) == u"로그인 필요"_s && badge(view, personal.id) == u"로그인 필요"_s;
    }));
    // What the first drawing set off (the window's activation, the rows shown, laid out and painted) is over
    // before paints count: what of it a busy machine has not yet drawn is drawn now.
    ASSERT_TRUE(TestWait::until([&] { return view.isActiveWindow(); }));
    QCoreApplication::sendPostedEvents();
    view.repaint();

    struct PaintCounter : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    };
    const QList<std::optional<QString>> ids{std::nullopt, work.id, personal.id};
    QList<QWidget*> rows;
    std::vector<std::unique_ptr<PaintCounter>> paints;
    for (const std::optional<QString>& id : ids) {
        rows.append(view.row(id));
        ASSERT_NE(rows.last(), nullptr);
        paints.push_back(std::make_unique<PaintCounter>());
        rows.last()->installEventFilter(paints.back().get());
    }

    const struct {
        const char* name;
        std::function<void()> act;
    } nothingNew[] = {
        {"상태 새로고침", [&] { view.refreshButton()->click(); }},
        {"a login still waited for", [&] { accounts.loginAccount(personal); }},
    };
    for (const auto& c : nothingNew) {
        SCOPED_TRACE(c.name);
        c.act();
        // Three checks of the login, or every account's files read again.
        TestWait::spin(1600);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(view.row(ids.at(i)), rows.at(i)) << "row " << i << " was made again";
            EXPECT_EQ(paints.at(i)->count, 0) << "row " << i << " was redrawn";
        }
    }
    EXPECT_EQ(badge(view, personal.id), u"로그인 필요"_s);

    f.writeProfile(*personal.configDirPath, u"Lee"_s, u"default_claude_max_5x"_s);
    ASSERT_EQ_SOON(badge(view, personal.id), u"로그인됨"_s);
    EXPECT_EQ(inRow<QPushButton>(view, personal.id, u"loginButton"_s), nullptr);
    TestWait::spin(300);
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(view.row(ids.at(i)), rows.at(i)) << "row " << i << " was made again";
        EXPECT_EQ(paints.at(i)->count, 0) << "row " << i << " was redrawn";
    }
    EXPECT_EQ(accounts.activeAccountId(), work.id);
}

// Hundreds of accounts whose sign-in reads come in together: every row comes to show what its read found,
// drawn a few hundred at a time, and Tab still goes down the pane in the order the rows stand in, from the
// refresh button through each row's switch, login and delete buttons to "계정 이름".
TEST(AccountsView, ReadsThatChangeHundredsOfRowsDrawThemAllAndTabGoesDownThemInOrder)
{
    StatusUiFixture f;
    const QList<AIAccount> list = writeAccounts(f, 600);
    Runtime& runtime = f.make();
    ASSERT_EQ(runtime.accountService().accounts().size(), list.size());

    AccountsView view(runtime.accountService());
    view.resize(560, 420);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const auto loginButton = [&](const AIAccount& account) {
        QWidget* row = view.row(account.id);
        return row ? row->findChild<QPushButton*>(u"loginButton"_s) : nullptr;
    };
    ASSERT_TRUE(TestWait::until([&] {
        return std::all_of(list.begin(), list.end(), [&](const AIAccount& a) { return loginButton(a); });
    })) << "every row shows its login";
    for (const AIAccount& account : list)
        ASSERT_EQ(badge(view, account.id), u"로그인 필요"_s) << account.label.toStdString();

    QList<QWidget*> expected{mark(view, std::nullopt)};
    for (const AIAccount& account : list)
        expected << mark(view, account.id) << loginButton(account)
                 << view.row(account.id)->findChild<QToolButton*>(u"deleteButton"_s);
    expected << view.labelField();
    view.refreshButton()->setFocus(Qt::TabFocusReason);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), expected.at(i))
            << "stop " << i << " is "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString()
                                            : "none");
    }
    // And back up from the field over the last row.
    for (qsizetype i = expected.size() - 2; i >= expected.size() - 4; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), expected.at(i)) << "back to stop " << i;
    }
}

// Looking over the rows already drawn can take longer than a whole pass (thousands of accounts, a slow
// machine): each pass still makes rows, and every row is drawn in the end.
TEST(AccountsView, EveryRowIsDrawnWhenLookingOverTheDrawnRowsTakesLongerThanAPass)
{
    StatusUiFixture f;
    const QList<AIAccount> list = writeAccounts(f, 40);
    Runtime& runtime = f.make();
    const std::chrono::milliseconds before =
        std::exchange(AccountsView::passBudget(), std::chrono::milliseconds(0));
    const auto restore = qScopeGuard([before] { AccountsView::passBudget() = before; });

    AccountsView view(runtime.accountService());
    view.resize(560, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(TestWait::until([&] {
        return std::all_of(list.begin(), list.end(), [&](const AIAccount& account) {
            const QWidget* row = view.row(account.id);
            return row && row->findChild<QPushButton*>(u"loginButton"_s);
        });
    })) << "every row shows its login";
}

// A thousand accounts in the settings window: the accounts pane makes no row while the window shows its
// other tab; a window opened on the accounts pane makes its rows a pass at a time, so it answers in between,
// until every row shows what its sign-in read found. The passes are counted, not timed: how long one takes
// follows the wall clock, which a busy machine stretches.
TEST(AccountsView, AThousandAccountsAreMadeWhileTheWindowAnswersAndNotWhileTheirTabIsHidden)
{
    StatusUiFixture f;
    const QList<AIAccount> list = writeAccounts(f, 1001);
    Runtime& runtime = f.make();
    KeepAwakeController keepAwake(*f.preferences);
    {
        SettingsWindowView window(runtime.accountService(), {}, *f.preferences, keepAwake);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(window.selected(), u"general"_s);
        TestWait::spin(300);
        EXPECT_EQ(window.accounts()->row(std::nullopt), nullptr) << "rows were made on a hidden tab";
    }

    f.preferences->setString(SettingsOpener::preferenceKey(),
                             SettingsOpener::rawValue(SettingsOpener::Pane::accounts));
    std::unique_ptr<SettingsWindowView> window;
    LoopWorkProbe probe;
    QTimer::singleShot(0, [&] {
        window = std::make_unique<SettingsWindowView>(
            runtime.accountService(), std::function<void(const QUrl&)>{}, *f.preferences, keepAwake);
        window->show();
    });
    // Looked at between turns of the loop: the window answered with some rows made and others not yet.
    bool seenPartly = false;
    const auto drawn = [&] {
        if (!window)
            return false;
        const auto made = std::count_if(list.begin(), list.end(), [&](const AIAccount& account) {
            return window->accounts()->row(account.id);
        });
        seenPartly = seenPartly || (made > 0 && made < list.size());
        return made == list.size() && std::all_of(list.begin(), list.end(), [&](const AIAccount& account) {
                   return window->accounts()->row(account.id)->findChild<QPushButton*>(u"loginButton"_s);
               });
    };
    // Only a bound for rows that never come.
    ASSERT_TRUE(TestWait::until(drawn, 120000)) << "every row shows its login";
    // Made at once, the rows came in one event (nearly three seconds of the main thread's CPU time in the
    // sanitizer build); the wall-clock figures are the benchmark's.
    EXPECT_TRUE(seenPartly) << "the rows were made in one go: " << probe.describe().toStdString();
}
