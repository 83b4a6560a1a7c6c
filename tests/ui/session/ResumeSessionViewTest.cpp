// The resume panel over a real controller and transcripts written as the CLI writes them: the listing,
// continuing a session, deleting a record and the refusals.

#include "ChatScreenSession.h"
#include "agent/StreamRecords.h"
#include "agent/TranscriptWriter.h"
#include "ui/DrawnText.h"

#include <ui/kit/AccessibleWindows.h>
#include <ui/kit/ProjectColorTile.h>
#include <ui/session/AgentChatScaffoldView.h>
#include <ui/session/ChatTimelineView.h>
#include <ui/session/ResumeSessionView.h>

#include <agent/cli/ClaudeCLI.h>
#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChatLaunch.h>
#include <agent/transcripts/ClaudeSessionHistory.h>

#include "support/Wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed moment for every transcript date that is compared, so order and captions don't depend on
// when the test runs. Dates are offsets from it: base.addSecs(3600) is one hour newer than base.
const QDateTime base = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);

// The transcripts folder of the default account, which is what no configuration folder stands for.
// It is worked out at each call, after the test has made its own home.
QString root()
{
    return ClaudeSessionHistory::projectsRoot(std::nullopt);
}

// Writes one question and one answer into the file named id, in the folder kept for cwd under the
// default account's root. A session continued from it therefore comes back with two messages.
QString transcript(const QString& cwd, const QString& id, const QString& ask, const QDateTime& modified)
{
    TranscriptWriter writer(root(), cwd, id);
    writer.user(ask, modified).assistant({TranscriptWriter::text(u"알겠습니다."_s)}, modified);
    // Set after both rows, because a later write would give the file a new date, and the tests
    // order the sessions by this one.
    writer.setModified(modified);
    return writer.path();
}

// Owns one view and collects the chats it hands over. The callback keeps this object's address, so
// a Panel has to stay where it was built. Declare it after the ChatScreenSession: it is then
// destroyed first, while the services the view points to still exist.
struct Panel {
    Panel(ChatScreenSession& s, const std::optional<QString>& filter = std::nullopt)
    {
        // Without a filter the view lists all projects; with an alias it lists that one project.
        view = new ResumeSessionView(&s.runtime->projectService(), &s.runtime->accountService(), filter,
                                     [this](ProjectChat* chat) { picked << chat; });
        view->resize(340, 600);
        view->show();
    }
    ~Panel() { delete view; }
    // Every project read.
    bool waitLoaded() const
    {
        // This serves the first read. After a change of filter or account the old list stays up
        // with loading() false, so the tests count the loaded signal instead.
        return TestWait::until([this] { return !view->loading() && view->stillReading().isEmpty(); });
    }
    QStringList ids() const
    {
        QStringList out;
        for (const ResumableSession& s : view->sessions())
            out << s.id;
        return out;
    }
    // Deleted by the destructor above. The chats in picked are only pointers handed over by the
    // view and are not deleted here.
    ResumeSessionView* view;
    QList<ProjectChat*> picked;
};

} // namespace

TEST(ResumeSessionView, WithoutTranscriptsTheProgressGivesWayToTheEmptyState)
{
    ChatScreenSession s;
    Panel panel(s);
    // Checked before anything runs the event loop: the read has begun but its outcome has not been
    // taken in yet, so the panel must still show progress rather than claim to be empty.
    EXPECT_TRUE(panel.view->loading());
    ASSERT_TRUE(panel.waitLoaded());
    EXPECT_TRUE(panel.view->showsEmptyState());
    EXPECT_TRUE(panel.view->sessions().isEmpty());
}

// By date the records run 9:00 a-old, 9:10 both ties, 9:30 a-mid and 10:00 b-new, across two
// projects. They are written in another order, so the expected list can only come from sorting.
TEST(ResumeSessionView, ListsEveryProjectNewestFirstOrOneProjectWhenFiltered)
{
    ChatScreenSession s(u"alpha"_s);
    const QString beta = s.openSession(u"beta"_s)->cwd();
    transcript(s.project, u"a-old"_s, u"오래된 질문"_s, base);
    transcript(beta, u"b-new"_s, u"새 질문"_s, base.addSecs(3600));
    transcript(s.project, u"a-mid"_s, u"중간 질문"_s, base.addSecs(1800));
    // Equal dates keep the catalog's order: alpha before beta.
    transcript(beta, u"b-tie"_s, u"같은 시각 b"_s, base.addSecs(600));
    // Written after b-tie although it is expected before it, so the order of writing cannot
    // produce the right answer by chance.
    transcript(s.project, u"a-tie"_s, u"같은 시각 a"_s, base.addSecs(600));

    Panel all(s);
    ASSERT_TRUE(all.waitLoaded());
    EXPECT_EQ(all.ids(), (QStringList{u"b-new"_s, u"a-mid"_s, u"a-tie"_s, u"b-tie"_s, u"a-old"_s}));
    // The caption takes the present moment as an argument. It is 180 seconds after the record's
    // date of base + 3600, and 180 / 60 gives the three minutes in the text.
    EXPECT_EQ(ResumeSessionView::caption(all.view->sessions().first(), base.addSecs(3600 + 180)),
              u"Claude · beta · 3분 전"_s);
    ASSERT_NE(all.view->continueButton(u"b-new"_s), nullptr);
    EXPECT_EQ(all.view->continueButton(u"b-new"_s)->accessibleName(), u"이어가기: 새 질문, beta"_s);
    EXPECT_EQ(all.view->deleteButton(u"b-new"_s)->accessibleName(), u"삭제, 새 질문"_s);

    // The spy is made after the first load has finished, so a count of 1 can only be the load that
    // the new filter starts.
    QSignalSpy loaded(all.view, &ResumeSessionView::loaded);
    all.view->setFilterAlias(u"alpha"_s);
    EXPECT_EQ(all.ids().size(), 5) << "the old list stays until the new one replaces it";
    EXPECT_FALSE(all.view->loading());
    ASSERT_TRUE(TestWait::until([&] { return loaded.count() == 1; }));
    EXPECT_EQ(all.ids(), (QStringList{u"a-mid"_s, u"a-tie"_s, u"a-old"_s}));

    // The menu is the caller's to delete. The order of its items is part of the check: deleting
    // comes first, continuing second.
    QMenu* menu = all.view->contextMenu(u"a-mid"_s);
    QStringList items;
    for (QAction* action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{u"삭제"_s, u"이어가기"_s}));
    delete menu;
}

// A title wider than the panel ends in "…" at its edge; a session begun with files is named by the words the
// user wrote, or by its first file when there were none, not by the list of files the application added.
TEST(ResumeSessionView, TitlesEndInAnEllipsisAndLeaveOutTheAttachedFiles)
{
    ChatScreenSession s(u"alpha"_s);
    const QString shot = s.project + u"/shots/화면 2026.png"_s;
    const QString log = s.project + u"/build.log"_s;
    // The question has 55 characters, so left(60) below is the whole of it. The shortening this
    // case looks for is therefore the one made for the width of the panel when the title is drawn.
    const QString longAsk =
        u"이 저장소의 빌드 스크립트를 모두 정리하고 실패하는 테스트를 하나씩 고친 다음 문서까지 바꿔 주세요"_s;
    // One session: the prompt written to its transcript, the title its record must carry, and
    // whether the panel is wide enough to draw that title whole.
    struct Case {
        QString id;
        QString ask;
        QString title;
        bool fits;
    };
    // In the second case the line break in the user's words becomes a space and neither file is
    // named. In the third there are no words, so the first of the two files gives the title, by
    // its name without the folder.
    const QList<Case> cases = {
        {u"long"_s, longAsk, longAsk.left(60), false},
        {u"with-files"_s, ProjectChatLaunch::composePrompt(u"이 화면 좀 봐 줘\n급해요"_s, {shot, log}),
         u"이 화면 좀 봐 줘 급해요"_s, true},
        {u"files-only"_s, ProjectChatLaunch::composePrompt({}, {shot, log}), u"화면 2026.png"_s, true},
    };
    for (qsizetype i = 0; i < cases.size(); ++i)
        transcript(s.project, cases[i].id, cases[i].ask, base.addSecs(60 * i));

    Panel panel(s);
    ASSERT_TRUE(panel.waitLoaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const auto record = std::find_if(panel.view->sessions().cbegin(), panel.view->sessions().cend(),
                                         [&](const ResumableSession& r) { return r.id == c.id; });
        ASSERT_NE(record, panel.view->sessions().cend());
        EXPECT_EQ(record->title, c.title);
        auto* title = panel.view->continueButton(c.id)->findChild<QLabel*>(u"title"_s);
        ASSERT_NE(title, nullptr);
        // The title is painted into a device that collects the text, so the check is on what a
        // reader sees and not on a stored string.
        DrawnText drawn(title->size());
        title->render(&drawn);
        const QString shown = drawn.all();
        if (c.fits) {
            EXPECT_EQ(shown, c.title);
            continue;
        }
        EXPECT_TRUE(shown.endsWith(u"…"_s)) << shown.toStdString();
        // chopped(1) takes off the ellipsis, which is one character. What remains must be the
        // beginning of the title, so nothing may be dropped from the start or the middle.
        EXPECT_TRUE(c.title.startsWith(shown.chopped(1))) << shown.toStdString();
        // The width is measured with the ellipsis included, because a title cut to fit without it
        // would still run over the edge.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width());
    }
}

// Needs no panel or services: one project's sessions are read directly and passed to the function
// that merges the projects' lists. The temporary home comes first, since root() has to lead into
// it.
TEST(ResumeSessionView, KeepsTheEightyNewestOfAHundred)
{
    TempHome home;
    const QString cwd = home.path() + u"/proj"_s;
    QDir().mkpath(cwd);
    // The ids are padded to three digits, s000 to s099, and each is a minute newer than the one
    // before, so a higher number means a newer session.
    for (int i = 0; i < 100; ++i)
        transcript(cwd, u"s%1"_s.arg(i, 3, 10, QChar(u'0')), u"질문 %1"_s.arg(i), base.addSecs(i * 60));
    const QList<ResumableSession> listed =
        ResumeSessionView::merged({ClaudeSessionHistory::sessions(u"proj"_s, cwd, cwd, root())});
    ASSERT_EQ(listed.size(), 80);
    EXPECT_EQ(listed.first().id, u"s099"_s);
    // The 80 newest of s000 to s099 end at 99 - 80 + 1 = 20, so s019 and older are left out.
    EXPECT_EQ(listed.last().id, u"s020"_s);
}

// A folder registered twice, as itself and through a link to it: the CLI files its sessions under the real
// folder once, and the list shows each of them once, under the project first in the catalog; a copy kept
// under the link's own name is the link's.
TEST(ResumeSessionView, AFolderRegisteredAlsoThroughALinkListsEachSessionOnce)
{
    ChatScreenSession s(u"target"_s);
    // The link is there before the second session is opened, so that project's folder leads to the
    // first project's folder.
    ASSERT_TRUE(QFile::link(s.project, s.home.path() + u"/projects/link"_s));
    const QString link = s.openSession(u"link"_s)->cwd();
    transcript(s.project, u"one"_s, u"첫 질문"_s, base);
    transcript(s.project, u"two"_s, u"둘째 질문"_s, base.addSecs(60));
    // Filed under the link's path, not the folder it leads to. It is the newest of the three, so
    // it heads the list, and it is the only one expected under the alias link.
    transcript(link, u"kept"_s, u"링크 이름으로 남은 질문"_s, base.addSecs(120));

    Panel panel(s);
    ASSERT_TRUE(panel.waitLoaded());
    EXPECT_EQ(panel.ids(), (QStringList{u"kept"_s, u"two"_s, u"one"_s}));
    QStringList aliases;
    for (const ResumableSession& session : panel.view->sessions())
        aliases << session.alias;
    EXPECT_EQ(aliases, (QStringList{u"link"_s, u"target"_s, u"target"_s}));
}

// Each account has its own transcripts root, and one record is written to each. The list must show
// the active account's record alone, and must reload by itself when the account changes.
TEST(ResumeSessionView, ListsTheActiveAccountsTranscriptsAndFollowsASwitch)
{
    ChatScreenSession s;
    const AIAccount account = s.runtime->accountService().addClaudeAccount(u"회사"_s);
    s.runtime->accountService().setActiveAccount(account.id);
    // Written without transcript(), which writes to the default account's root only. There is no
    // reply in it: a question alone is enough for a session to be listed and continued.
    TranscriptWriter(ClaudeSessionHistory::projectsRoot(account.configDirPath), s.project, u"in-account"_s)
        .user(u"계정 폴더의 대화"_s, base)
        .setModified(base);
    transcript(s.project, u"in-default"_s, u"기본 폴더의 대화"_s, base);
    // Gives an invalid colour when the row has no tile, so the comparison fails with a message
    // instead of following a null pointer.
    const auto tileColour = [&](Panel& panel, const QString& id) {
        auto* tile = panel.view->continueButton(id)->findChild<ProjectColorTile*>();
        return tile ? tile->fill() : QColor();
    };

    Panel panel(s);
    ASSERT_TRUE(panel.waitLoaded());
    EXPECT_EQ(panel.ids(), QStringList{u"in-account"_s});
    EXPECT_EQ(tileColour(panel, u"in-account"_s),
              ProjectColorTile::color(s.chat->alias(), s.runtime->projectService().catalogEntries()));

    // The default account ("기본 (~/.claude)") becomes active: its own transcripts replace the list.
    QSignalSpy loaded(panel.view, &ResumeSessionView::loaded);
    s.runtime->accountService().setActiveAccount(std::nullopt);
    ASSERT_TRUE(TestWait::until([&] { return loaded.count() == 1; }));
    EXPECT_EQ(panel.ids(), QStringList{u"in-default"_s});
    panel.view->restore(panel.view->sessions().first());
    ASSERT_TRUE(TestWait::until([&] { return !panel.picked.isEmpty(); }));
    // The empty account is checked on the chat itself, since a session continued under another
    // account would look for its transcript in that account's folder.
    EXPECT_EQ(panel.picked.first()->account(), std::nullopt) << "continued under the default account";

    s.runtime->accountService().setActiveAccount(account.id);
    // The spy keeps counting across both switches, so the second reload is seen as a count of 2.
    ASSERT_TRUE(TestWait::until([&] { return loaded.count() == 2; }));
    EXPECT_EQ(panel.ids(), QStringList{u"in-account"_s});
}

// The restore runs asynchronously: the click only starts it, and the chat arrives through the
// callback later. What is shown meanwhile has to be checked before the first wait.
TEST(ResumeSessionView, ContinuingCoversThePanelThenHandsTheSessionWithItsRows)
{
    ChatScreenSession s;
    transcript(s.project, u"earlier"_s, u"로그인 버그 고치기"_s, base);
    Panel panel(s);
    ASSERT_TRUE(panel.waitLoaded());
    QTest::mouseClick(panel.view->continueButton(u"earlier"_s), Qt::LeftButton);
    // No event loop has run since the click, so the restore cannot have finished. The checks on
    // the overlay below rest on this.
    ASSERT_TRUE(panel.view->restoring());
    EXPECT_TRUE(panel.view->overlay()->isVisible());
    EXPECT_EQ(panel.view->overlay()->accessibleName(), u"대화 복원 중, 로그인 버그 고치기"_s);
    EXPECT_EQ(panel.view->lastAnnouncement(), u"대화 복원 중"_s);
    // Clicks on the panel go nowhere while it runs.
    panel.view->restore(panel.view->sessions().first());
    ASSERT_TRUE(TestWait::until([&] { return !panel.picked.isEmpty(); }));
    // A single chat, although restore() was called a second time during the first run: that call
    // was dropped, not queued.
    ASSERT_EQ(panel.picked.size(), 1);
    EXPECT_FALSE(panel.view->restoring());
    EXPECT_FALSE(panel.view->overlay()->isVisible());
    ProjectChat* resumed = panel.picked.first();
    EXPECT_EQ(resumed->resumedSessionId(), u"earlier"_s);
    // The question and the answer that transcript() wrote. The messages are already in the chat
    // when the callback receives it.
    ASSERT_EQ(resumed->messages().size(), 2);
    EXPECT_EQ(resumed->messages().first().text, u"로그인 버그 고치기"_s);
    EXPECT_EQ(panel.ids(), QStringList{u"earlier"_s}) << "the record stays in the list";

    // A record whose project left the catalog cannot be continued.
    const ResumableSession record = panel.view->sessions().first();
    // The record built next points to a file that still exists, so the missing catalog entry is
    // what makes it fail. Its id is new, because earlier already has an open chat.
    s.runtime->projectService().removeCatalogEntry(s.chat->alias());
    panel.view->restore(
        ResumableSession{u"other"_s, record.cwd, record.alias, u"다른 기록"_s, base, record.path});
    ASSERT_TRUE(TestWait::until([&] { return !panel.view->restoring(); }));
    // deleteError() carries the message for a failed continue as well as for a failed delete; both
    // appear in the same label.
    EXPECT_EQ(panel.view->deleteError(), u"이어가기 실패 — 세션을 불러올 수 없습니다"_s);
    EXPECT_TRUE(panel.view->errorLabel()->isVisible());
    EXPECT_EQ(panel.view->lastAnnouncement(), u"이어가기 실패"_s);
}

// Goes through three outcomes in turn: refused because an open chat holds the session, done, and
// failed because the file is gone. A row may leave the list only in the second.
TEST(ResumeSessionView, DeleteIsRefusedWhileASessionUsesTheRecordAndOtherwiseTrashesIt)
{
    ChatScreenSession s;
    const QString path = transcript(s.project, u"in-use"_s, u"열려 있는 대화"_s, base);
    transcript(s.project, u"free"_s, u"닫힌 대화"_s, base.addSecs(60));
    Panel panel(s);
    ASSERT_TRUE(panel.waitLoaded());
    // Kept as a copy for the last step, which deletes this record after its file has been removed.
    ResumableSession inUse;
    for (const ResumableSession& r : panel.view->sessions())
        if (r.id == u"in-use"_s)
            inUse = r;
    // Ties the open chat to this session id without running anything. From here on the record
    // counts as in use.
    s.chat->seedResume(u"in-use"_s, {}, {});

    QTest::mouseClick(panel.view->deleteButton(u"in-use"_s), Qt::LeftButton);
    EXPECT_EQ(panel.view->deleteError(),
              u"이 기록을 쓰는 세션이 아직 살아 있습니다 — 세션 탭(또는 반복 작업 창의 "
              u"\"세션 열기\")에서 닫으세요"_s);
    EXPECT_EQ(panel.view->lastAnnouncement(), u"삭제 거부 — 이 기록을 쓰는 세션이 아직 살아 있습니다"_s);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(panel.ids().size(), 2);

    QTest::mouseClick(panel.view->deleteButton(u"free"_s), Qt::LeftButton);
    EXPECT_FALSE(panel.view->deleteError()) << "each delete starts with no message";
    EXPECT_EQ(panel.ids(), QStringList{u"in-use"_s});
    EXPECT_EQ(panel.view->lastAnnouncement(), u"삭제됨: 닫힌 대화"_s);

    // Already gone from disk: the delete fails and the row stays.
    s.runtime->projectService().closeSession(s.chat);
    QFile::remove(path);
    panel.view->deleteRecord(inUse);
    EXPECT_EQ(panel.view->deleteError(), u"삭제 실패 — 파일을 찾을 수 없거나 권한이 없습니다"_s);
    EXPECT_EQ(panel.ids(), QStringList{u"in-use"_s});

    // Saves a picture of the panel when the variable names a folder. In an ordinary run it is
    // unset and this part is skipped.
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (!folder.isEmpty()) {
        // These dates are taken from the present and not from base, so the picture shows recent
        // records: 300 seconds, 7200 seconds (two hours) and three days old.
        transcript(s.project, u"g1"_s, u"배포 스크립트가 스테이징에서만 멈추는 문제"_s,
                   QDateTime::currentDateTimeUtc().addSecs(-300));
        transcript(s.project, u"g2"_s, u"Refactor the token refresh into its own module"_s,
                   QDateTime::currentDateTimeUtc().addSecs(-7200));
        transcript(s.project, u"g3"_s, u"이슈 #42: 로그인 화면에서 한글 입력이 두 번 들어감"_s,
                   QDateTime::currentDateTimeUtc().addDays(-3));
        Panel gallery(s);
        ASSERT_TRUE(gallery.waitLoaded());
        // Lets pending layout and paint events run before the panel is grabbed.
        QApplication::processEvents();
        EXPECT_TRUE(gallery.view->grab().save(QDir(folder).filePath(u"resume-panel.png"_s)));
    }
}

// Without a pointer the rows are a list: Up and Down go from row to row, Return or Enter continues the
// row's session as a click does, and a screen reader finds each row by name and presses it.
TEST(ResumeSessionView, RowsAreWalkedByArrowsAndContinuedByReturnOrTheirPress)
{
    AccessibleWindows::install();
    QAccessible::setActive(true);
    // An ASSERT returns from the test early, so the switch back is left to a guard. Without it,
    // accessibility would stay active for the tests that follow.
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    ChatScreenSession s;
    transcript(s.project, u"newest"_s, u"로그인 버그 고치기"_s, base.addSecs(7200));
    transcript(s.project, u"middle"_s, u"리포트 검토"_s, base.addSecs(3600));
    transcript(s.project, u"oldest"_s, u"가입 절차 테스트"_s, base);
    Panel panel(s);
    ASSERT_TRUE(panel.waitLoaded());
    panel.view->activateWindow();
    // Keyboard focus needs an active window, and hasFocus() below would be false without one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.view));
    const QList<QAbstractButton*> rows = panel.view->continueButtons();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], panel.view->continueButton(u"newest"_s));

    rows[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows[0], Qt::Key_Down);
    EXPECT_TRUE(rows[1]->hasFocus());
    QTest::keyClick(rows[1], Qt::Key_Down);
    EXPECT_TRUE(rows[2]->hasFocus());
    // Down on the last row must neither wrap round to the first nor move the focus out of the
    // list.
    QTest::keyClick(rows[2], Qt::Key_Down);
    EXPECT_TRUE(rows[2]->hasFocus()) << "the last row stays";
    QTest::keyClick(rows[2], Qt::Key_Up);
    EXPECT_TRUE(rows[1]->hasFocus());

    QTest::keyClick(rows[1], Qt::Key_Return);
    ASSERT_TRUE(TestWait::until([&] { return !panel.picked.isEmpty(); }));
    EXPECT_EQ(panel.picked.last()->resumedSessionId(), u"middle"_s);

    // Enter on the keypad does the same; a screen reader's press on a row found by its name as well.
    const QList<QAbstractButton*> again = panel.view->continueButtons();
    ASSERT_EQ(again.size(), 3);
    again[2]->setFocus(Qt::TabFocusReason);
    // Return and the keypad's Enter are different keys in Qt, so each needs its own check.
    QTest::keyClick(again[2], Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(TestWait::until([&] { return panel.picked.size() == 2; }));
    EXPECT_EQ(panel.picked.last()->resumedSessionId(), u"oldest"_s);

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(panel.view);
    QAccessibleInterface* newest = nullptr;
    // Searches the accessibility tree level by level from the panel: the front is taken off and
    // its children go to the back, until a name matches. A null child is skipped by the tests on
    // next. If nothing matches, the queue runs empty and the ASSERT below stops the test.
    QList<QAccessibleInterface*> pending{face};
    while (!pending.isEmpty() && !newest) {
        QAccessibleInterface* next = pending.takeFirst();
        if (next && next->text(QAccessible::Name) == u"이어가기: 로그인 버그 고치기, "_s + s.chat->alias())
            newest = next;
        for (int i = 0; next && i < next->childCount(); ++i)
            pending.append(next->child(i));
    }
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->role(), QAccessible::Button);
    newest->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(TestWait::until([&] { return panel.picked.size() == 3; }));
    EXPECT_EQ(panel.picked.last()->resumedSessionId(), u"newest"_s);
}

// A transcript the CLI could not resume (junk, or no message in it) is named as damaged: its row continues
// nothing, by click, key, menu or a screen reader's press, and offers only the trash.
TEST(ResumeSessionView, ADamagedRecordIsNamedAndOffersOnlyTheTrash)
{
    ChatScreenSession s;
    transcript(s.project, u"sound"_s, u"로그인 버그 고치기"_s, base);
    TranscriptWriter junk(root(), s.project, u"junk"_s);
    // Two ways for a row to be useless: the first is not JSON at all, the second is valid JSON but
    // holds no message of the conversation.
    junk.raw("\x7f\x45\x4c\x46 not a transcript").raw("{\"type\":\"summary\",\"summary\":\"x\"}");
    junk.setModified(base.addSecs(60));
    Panel panel(s);
    ASSERT_TRUE(panel.waitLoaded());
    ASSERT_EQ(panel.ids(), (QStringList{u"junk"_s, u"sound"_s}));

    EXPECT_EQ(panel.view->continueButton(u"junk"_s), nullptr);
    EXPECT_EQ(panel.view->continueButtons().size(), 1);
    // The row is reached through its delete button, because a damaged record has no continue
    // button to start from.
    QWidget* row = panel.view->deleteButton(u"junk"_s)->parentWidget();
    auto* damaged = row->findChild<QAbstractButton*>(u"damaged"_s);
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->isEnabled());
    EXPECT_EQ(damaged->accessibleName(),
              u"손상된 기록 — junk.jsonl, "_s + s.chat->alias() + u" — 이어갈 수 없습니다"_s);
    EXPECT_TRUE(row->toolTip().startsWith(u"이 파일에는 이어갈 대화가 없습니다"_s));
    const ResumableSession record = panel.view->sessions().first();
    EXPECT_TRUE(ResumeSessionView::caption(record, base.addSecs(120)).startsWith(u"이어갈 수 없음 · "_s));

    QTest::mouseClick(damaged, Qt::LeftButton);
    // Calls restore() directly, past the disabled button, so the refusal must be in the view's own
    // logic as well.
    panel.view->restore(record);
    EXPECT_FALSE(panel.view->restoring());
    QMenu* menu = panel.view->contextMenu(u"junk"_s);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), u"삭제"_s);
    delete menu;
    // Something that must not happen cannot be waited for, so the event loop runs for a while to
    // let a restore started by mistake show itself.
    TestWait::spin(50);
    EXPECT_TRUE(panel.picked.isEmpty());

    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(panel.view->grab().save(QDir(folder).filePath(u"resume-panel-damaged.png"_s)));
    }

    QTest::mouseClick(panel.view->deleteButton(u"junk"_s), Qt::LeftButton);
    EXPECT_EQ(panel.ids(), QStringList{u"sound"_s});
    EXPECT_EQ(panel.view->lastAnnouncement(), u"삭제됨: 손상된 기록 — junk.jsonl"_s);
    EXPECT_FALSE(QFileInfo::exists(junk.path()));
}

// A project registered through a symbolic link: the CLI works in the folder the link leads to and keeps
// its transcripts under that folder's name. After one turn the panel lists the session, and continuing it
// gives the CLI a session it finds, so the conversation goes on; a copy kept under the link's own name
// before is listed too, once.
TEST(ResumeSessionView, AProjectAddedThroughALinkListsItsSessionsAndContinuesThem)
{
    ChatScreenSession s;
    const QString real = s.home.path() + u"/proj/real/linked"_s;
    // The real folder lies outside the projects folder, so its path differs from the project's own
    // path, and so does the place of its transcripts.
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, s.home.path() + u"/projects/linked"_s));
    ProjectChat* chat = s.openSession(u"linked"_s);
    ASSERT_EQ(chat->cwd(), s.home.path() + u"/projects/linked"_s);
    const QString id = u"5f0c8d2e-1b7a-4c3d-9e8f-0a1b2c3d4e5f"_s;
    // The raw string stops inside the sessionId value; the id and the closing quote and brace are
    // added after it to make one line of JSON.
    const QString userRecord =
        uR"({"type":"user","message":{"role":"user","content":"로그인 버그 고치기"},"sessionId":")"_s + id +
        u"\"}"_s;
    const QString replyRecord =
        uR"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"고쳤습니다."}]}})"_s;
    // The steps of the fake CLI's first run. It waits for the prompt, announces the session id,
    // puts the two records into the transcript as the real one would, then streams the reply and
    // the result. Without the transcript steps the panel would have nothing to list.
    s.fake->setScript(
        1, {u"wait \"type\":\"user\""_s, u"out "_s + StreamRecords::init(id),
            u"transcript "_s + id + u' ' + userRecord, u"transcript "_s + id + u' ' + replyRecord,
            u"out "_s + StreamRecords::assistant({QJsonObject{{"type", "text"}, {"text", "고쳤습니다."}}}),
            u"out "_s + StreamRecords::result(u"고쳤습니다."_s)});
    chat->send(u"로그인 버그 고치기"_s);
    // Both conditions are needed: before the process starts the chat is not running either, and
    // the id shows that the turn really began.
    ASSERT_TRUE(TestWait::until([&] { return chat->sessionId() == id && !chat->isRunning(); }));
    ASSERT_EQ(s.fake->cwd(1), real) << "the CLI works in the folder the link leads to";
    // An older copy filed under the link's own name.
    transcript(chat->cwd(), u"kept-before"_s, u"예전 질문"_s, base);

    Panel panel(s, u"linked"_s);
    ASSERT_TRUE(panel.waitLoaded());
    ASSERT_EQ(panel.ids(), (QStringList{id, u"kept-before"_s}));
    EXPECT_EQ(panel.view->sessions().first().title, u"로그인 버그 고치기"_s);
    // Closed before continuing, so the messages checked below come from the transcript and not
    // from the chat that held them.
    s.runtime->projectService().closeSession(chat);

    panel.view->restore(panel.view->sessions().first());
    ASSERT_TRUE(TestWait::until([&] { return !panel.picked.isEmpty(); }));
    ProjectChat* resumed = panel.picked.first();
    ASSERT_EQ(resumed->messages().size(), 2);
    const QString homePath = s.home.path();
    // The service made this chat, so it has to be pointed at the executable in the test's home
    // before the first send. The path is captured by value because the function is called later.
    resumed->locateExecutable = [homePath] {
        return ClaudeCLI::resolve(ClaudeCLI::candidatePaths(homePath), homePath + u"/no-shell"_s, 1000);
    };
    s.fake->setScript(
        2, {u"resumable"_s, u"wait \"type\":\"user\""_s, u"out "_s + StreamRecords::init(id),
            u"out "_s + StreamRecords::assistant({QJsonObject{{"type", "text"}, {"text", "이어서 봅니다."}}}),
            u"out "_s + StreamRecords::result(u"이어서 봅니다."_s)});
    resumed->send(u"테스트도 추가해 줘"_s);
    // The run count is part of the condition because isRunning() alone could be false before the
    // second process has started.
    ASSERT_TRUE(TestWait::until([&] { return !resumed->isRunning() && s.fake->runCount() == 2; }));
    const QStringList args = s.fake->args(2);
    // If --resume were missing, indexOf() would give -1 and this would compare the first argument
    // with the id, a failed check rather than an access out of range.
    EXPECT_EQ(args.value(args.indexOf(u"--resume"_s) + 1), id);
    EXPECT_TRUE(TestWait::until([&] {
        return !resumed->messages().isEmpty() && resumed->messages().last().text == u"이어서 봅니다."_s;
    })) << "the CLI found the conversation and went on with it";
    // A process that has not ended yet has no exit code and passes too; only an exit with 1 fails
    // here.
    EXPECT_NE(s.fake->exitCode(2), std::optional<int>(1));
}

// A turn the quit cut, in the transcript as the CLI leaves it when its child is ended mid-turn: the prompt
// and nothing after it, or a tool call whose result never came. Continued, the conversation says after the
// prompt that the turn was stopped, in its own words for a stopped turn, and the prompt of one line is a
// bubble of one line, as the answered one above it.
TEST(ResumeSessionView, ATurnCutByTheQuitComesBackSaidToBeStoppedUnderAOneLinePrompt)
{
    // Each case adds its ending to the same answered exchange: a prompt alone, or a prompt and a
    // tool call without a result.
    const struct {
        const char* name;
        std::function<void(TranscriptWriter&)> cut;
    } cases[] = {
        {"ended before any reply",
         [](TranscriptWriter& w) { w.user(u"테스트 전부 돌려줘"_s, base.addSecs(60)); }},
        {"ended while a tool ran",
         [](TranscriptWriter& w) {
             w.user(u"테스트 전부 돌려줘"_s, base.addSecs(60))
                 .assistant({TranscriptWriter::toolUse(u"toolu_1"_s, u"Bash"_s,
                                                       QJsonObject{{"command", "go test ./..."}})},
                            base.addSecs(61));
         }},
    };
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case brings a new home, so the two transcripts named cut never
        // meet.
        ChatScreenSession s;
        TranscriptWriter writer(root(), s.project, u"cut"_s);
        writer.snapshot()
            .user(u"로그인 버그 고치기"_s, base)
            .assistant({TranscriptWriter::text(u"고쳤습니다."_s)}, base.addSecs(5));
        c.cut(writer);
        writer.setModified(base.addSecs(62));
        // The record is filled in by hand and given straight to the service, so this test does not
        // depend on the panel's listing.
        const ResumableSession record{
            u"cut"_s, s.project, s.chat->alias(), u"로그인 버그 고치기"_s, base.addSecs(62), writer.path()};
        QFuture<ProjectChat*> opened = s.runtime->projectService().resumeSession(record);
        ASSERT_TRUE(TestWait::until([&] { return opened.isFinished(); }));
        ProjectChat* resumed = opened.result();
        ASSERT_TRUE(resumed);

        const QList<ChatMessage> rows = resumed->messages();
        // No break in the loop: the last user row wins, and that is the prompt whose turn was cut.
        qsizetype prompt = -1;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].role == ChatMessage::Role::user)
                prompt = i;
        // Row 0 is the answered prompt. The cut one must come later, or the height check below
        // would compare a row with itself.
        ASSERT_GE(prompt, 1);
        ASSERT_EQ(rows[prompt].text, u"테스트 전부 돌려줘"_s);
        EXPECT_EQ(rows.last().text, u"(중단됨)"_s) << rows.last().text.toStdString();
        EXPECT_EQ(rows.last().role, ChatMessage::Role::activity);

        QMainWindow window;
        auto* view = new AgentChatScaffoldView(&s.runtime->projectService(), &s.runtime->messengerBridge(),
                                               resumed, true, [] {});
        window.setCentralWidget(view);
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ChatTimelineView* timeline = view->timeline();
        const auto height = [&](qsizetype row) {
            return timeline->visualRect(resumed->conversation()->index(int(row))).height();
        };
        // Row heights are zero until the timeline has laid them out, and two zeros would pass as
        // equal.
        ASSERT_TRUE(TestWait::until([&] { return height(0) > 0 && height(prompt) > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(height(prompt), height(0)) << "a prompt of one line";
        if (!folder.isEmpty()) {
            // c refers to an element of the array, so &c - cases is its index and the pictures end
            // in 0 and 1.
            EXPECT_TRUE(
                window.grab().save(QDir(folder).filePath(u"chat-resumed-cut-turn-%1.png"_s.arg(&c - cases))));
        }
    }
}
