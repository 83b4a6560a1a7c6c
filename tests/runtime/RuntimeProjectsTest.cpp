/*
 * Drives the project side of a controller: catalog changes, opening, resuming and closing
 * sessions, issue and memory hand-offs, links clicked in a chat, and the check of a project
 * folder. Most tests go through ProjectsFixture, which starts a controller with one project named
 * app, and then compare the session list, the window tracker's requests and the audit lines
 * written since the start. Windows are stood in for by callbacks that record what was asked of
 * them. Work done on a project's lane or on disk finishes later, so those tests wait for a visible
 * effect before checking.
 */
#include "RuntimeFixture.h"

#include <agent/options/ClaudeModel.h>
#include <agent/session/ProjectChat.h>
#include <agent/transcripts/ResumableSession.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <issues/IssueFolderPreference.h>
#include <issues/PreferencesIssuePrefsStore.h>

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One user line and one assistant line, so a session resumed from it must show exactly two
// messages.
const QByteArray kTranscript =
    "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"login fails\"}}\n"
    "{\"type\":\"assistant\",\"message\":{\"role\":\"assistant\",\"content\":"
    "[{\"type\":\"text\",\"text\":\"Looking.\"}]}}\n";

// A fixture with the project app, whose folder exists under the temporary home. Tests that need
// the catalog filled call started() instead of make().
struct ProjectsFixture : RuntimeFixture {
    ProjectsFixture()
    {
        project = {u"app"_s, home.path() + u"/p"_s, {}, std::nullopt};
        QDir().mkpath(project.path);
    }

    // Writes the catalog before the controller is built, starts it, and counts the audit lines of
    // the start itself. auditLines() waits for the log, so lines already on their way to the file
    // are counted too.
    Runtime& started()
    {
        QJsonArray array{project.toJson()};
        writeState(u"projects.json"_s, QJsonDocument(array).toJson());
        Runtime& runtime = make();
        runtime.start();
        startLines = auditLines().size();
        return runtime;
    }

    // Writes kTranscript into the CLI folder of the default account and describes it as a
    // resumable session. The id is also the file's base name, and the title repeats the
    // transcript's user text.
    ResumableSession transcript(const QString& id) const
    {
        const QString relative = u".claude/projects/-p/"_s + id + u".jsonl"_s;
        const QString path = home.writeFile(relative, kTranscript);
        return {id, project.path, project.alias, u"login fails"_s, QDateTime(), path};
    }

    // Relies on started() having set startLines; after a plain make() it is 0 and the whole log
    // comes back.
    QStringList linesAfterStart() const { return auditLines().mid(startLines); }

    ProjectCatalogEntry project;
    qsizetype startLines = 0;
};

} // namespace

// Adds, colours and removes entries, then compares both the running controller and a second reader
// of the same file.
TEST(RuntimeProjects, AddColourAndRemoveAreKeptInTheCatalogFile)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    const ProjectCatalogEntry web{u"web"_s, f.home.path() + u"/web"_s, {}, std::nullopt};
    runtime.projectService().upsertCatalogEntry(web);
    runtime.projectService().setProjectColor(u"web"_s, u"#AA3300"_s);
    // A colour for an unknown alias must not create an entry: the list still holds just app and
    // web.
    runtime.projectService().setProjectColor(u"nobody"_s, u"#000000"_s);
    EXPECT_EQ(runtime.projectService().catalogEntries().size(), 2);
    EXPECT_EQ(runtime.projectService().catalogEntries().last().colorHex, u"#AA3300"_s);

    runtime.projectService().removeCatalogEntry(u"app"_s);
    // Clearing the colour brings the entry back to the way it was added, which is why the expected
    // value below is a plain copy of web.
    runtime.projectService().setProjectColor(u"web"_s, std::nullopt);

    // A second controller over the same files, never started, so its catalog is loaded by hand.
    // What it holds can only have come from disk, not from the first controller's memory.
    Runtime reread(*f.logger, f.statePath(u"projects.json"_s), f.statePath(u"schedules.json"_s),
                   f.statePath(u"rate-limits.json"_s), f.statePath(u"accounts.json"_s));
    ASSERT_TRUE(reread.projectService().catalog().load());
    ProjectCatalogEntry expected = web;
    EXPECT_EQ(reread.projectService().catalog().entries(), QList<ProjectCatalogEntry>{expected});
    EXPECT_EQ(runtime.projectService().catalogEntries(), QList<ProjectCatalogEntry>{expected});
    EXPECT_TRUE(f.linesAfterStart().isEmpty()) << "catalog changes are not audited when they succeed";
}

// Whoever waits on a session through onRunFinished must hear of its closing, or a scheduled run
// would wait without end. The second session has no such hook and shows that closing is otherwise
// quiet.
TEST(RuntimeProjects, ClosingASessionAScheduledRunWaitsOnEndsTheRunAsAFailure)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    ProjectChat* waited = runtime.agentStore()->newSession(f.project, false, ClaudeProjectSettings{});
    ProjectChat* plain = runtime.agentStore()->newSession(f.project, false, ClaudeProjectSettings{});
    // Left empty at first, so that a hook that was never called differs from one called with
    // false.
    std::optional<bool> outcome;
    waited->onRunFinished = [&](bool ok) { outcome = ok; };
    // The log names a session by project alias, a slash and the id in upper case without braces;
    // toString() gives lower case, hence toUpper().
    const QString waitedName = u"app/"_s + waited->id().toString(QUuid::WithoutBraces).toUpper();
    const QString plainName = u"app/"_s + plain->id().toString(QUuid::WithoutBraces).toUpper();

    runtime.projectService().closeSession(waited);
    runtime.projectService().closeSession(plain);

    EXPECT_EQ(outcome, false);
    EXPECT_TRUE(runtime.agentStore()->sessions().isEmpty());
    // The order is part of the check: the waited session logs the failed hook first and its
    // closing second, while the plain one logs only the closing.
    EXPECT_EQ(f.linesAfterStart(), (QStringList{u"info\tsession '"_s + waitedName +
                                                    u"' closed mid-run — 대기 중이던 완료 훅을 실패로 종결"_s,
                                                u"info\thosted session '"_s + waitedName + u"' closed"_s,
                                                u"info\thosted session '"_s + plainName + u"' closed"_s}));
}

// Three sessions over two projects: removing app must end both of its own, one of them bound to a
// messenger thread and waited on, and leave the session of the other project alone.
TEST(RuntimeProjects, RemovingAProjectClosesItsSessionsAndKeepsOthers)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    const ProjectCatalogEntry other{u"other"_s, f.home.path() + u"/o"_s, {}, std::nullopt};
    runtime.projectService().upsertCatalogEntry(other);
    ProjectChat* bound = runtime.agentStore()->newSession(f.project, false, ClaudeProjectSettings{});
    runtime.agentStore()->newSession(f.project, false, ClaudeProjectSettings{});
    ProjectChat* kept = runtime.agentStore()->newSession(other, false, ClaudeProjectSettings{});
    const SlackThreadKey thread{u"C01"_s, u"171.2"_s, MessengerPlatform::slack};
    // Binds the session to a thread so that the removal has something to unbind; the assertion
    // after it makes sure the later absence means a change.
    runtime.messengerBridge().bindSession(bound, thread);
    ASSERT_TRUE(runtime.messengerBridge().inAppThreads().contains(thread));
    std::optional<bool> outcome;
    bound->onRunFinished = [&](bool ok) { outcome = ok; };

    // The project leaves the list at once; its sessions end once the removal is on disk.
    runtime.projectService().removeProject(u"app"_s);
    EXPECT_EQ(runtime.projectService().catalogEntries(), QList<ProjectCatalogEntry>{other});
    ASSERT_TRUE(TestWait::stateWritten());

    EXPECT_EQ(outcome, false);
    EXPECT_FALSE(runtime.messengerBridge().inAppThreads().contains(thread)) << "the thread is unbound";
    EXPECT_EQ(runtime.agentStore()->sessions(), QList<ProjectChat*>{kept});
    EXPECT_EQ(runtime.projectService().catalogEntries(), QList<ProjectCatalogEntry>{other});
}

// A hand-off opens a session, fills its input with the instruction and asks the main window to
// show it, but sends nothing. Model and effort come from the table inside the issue file, here
// Opus and High.
TEST(RuntimeProjects, AnIssueGoesToANewSessionWithItsRecommendedModelAndEffort)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    QStringList openedWindows;
    // Records the request instead of opening a window. The tracker keeps the session's id as
    // pending, for the window to pick up once it is there.
    runtime.windowTracker().openMainWindow = [&] { openedWindows.append(u"main"_s); };
    const QString issue = f.home.writeFile(u"p/issues/APP-003-login.md"_s,
                                           "# 로그인\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n| 추천 "
                                           "모델 | Opus |\n| 추천 Effort | High |\n");

    runtime.projectService().workOnIssue(u"app"_s, issue);

    ASSERT_EQ(runtime.agentStore()->sessions().size(), 1);
    ProjectChat* session = runtime.agentStore()->sessions().first();
    EXPECT_TRUE(session->composerInput().startsWith(u"issues/APP-003-login.md 이슈를 처리하자. "_s));
    EXPECT_TRUE(session->composerInput().endsWith(u"먼저 알려줘."_s));
    // The issue's recommendation is read on its folder's lane.
    EXPECT_TRUE(TestWait::until([&] { return session->effort() == AgentEffort::high; }));
    // Has no wait of its own: once the effort has changed, the model must have been set as well.
    EXPECT_EQ(session->model(), ClaudeModel::opus);
    EXPECT_EQ(runtime.windowTracker().pendingPresentSessionId(), session->id());
    EXPECT_EQ(openedWindows, QStringList{u"main"_s});
    EXPECT_EQ(f.linesAfterStart(), QStringList{u"info\tissue session for 'APP-003-login.md' (app)"_s});
    EXPECT_TRUE(session->messages().isEmpty()) << "nothing is sent until the user sends";
}

// Each of the three hand-offs looks up its project first. For an alias not in the catalog there is
// no session, no pending window request and no audit line.
TEST(RuntimeProjects, HandOffsForAnUnknownProjectDoNothing)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    runtime.projectService().workOnIssue(u"ghost"_s, f.project.path + u"/x.md"_s);
    runtime.projectService().startIssueTriage(u"ghost"_s, f.project.path + u"/issues"_s, u"APP"_s);
    runtime.projectService().optimizeMemoryFile(u"ghost"_s, f.project.path + u"/CLAUDE.md"_s, 100,
                                                std::nullopt);
    EXPECT_TRUE(runtime.agentStore()->sessions().isEmpty());
    EXPECT_EQ(runtime.windowTracker().pendingPresentSessionId(), std::nullopt);
    EXPECT_TRUE(f.linesAfterStart().isEmpty());
}

// Compares the texts put into the input of the two sessions. Paths inside the project are written
// relative to it, as in issues/README.md, while /elsewhere/CLAUDE.md lies outside and keeps its
// full path. The size 12300 is written as 12.3k, followed by the share when one is given.
TEST(RuntimeProjects, TriageAndMemoryDietInstructions)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    runtime.projectService().startIssueTriage(u"app"_s, f.project.path + u"/issues"_s, u"APP"_s);
    runtime.projectService().optimizeMemoryFile(u"app"_s, u"/elsewhere/CLAUDE.md"_s, 12300, u"18%"_s);

    ASSERT_EQ(runtime.agentStore()->sessions().size(), 2);
    const QString triage = runtime.agentStore()->sessions().at(0)->composerInput();
    EXPECT_TRUE(triage.startsWith(u"issues/README.md의 이슈 관리 규칙을 먼저 읽어."_s));
    EXPECT_TRUE(triage.contains(u"파일명은 `APP-<번호>-<영문-슬러그>.md`(001부터)"_s));
    EXPECT_TRUE(triage.contains(u"다 만들면 issues/BOARD.md의 표"_s));
    const QString diet = runtime.agentStore()->sessions().at(1)->composerInput();
    EXPECT_TRUE(
        diet.startsWith(u"/elsewhere/CLAUDE.md 파일을 다이어트하자. 이 파일은 새 세션마다 입력보다 먼저 "
                        u"통째로 실린다(12.3k · 새 세션 시작 컨텍스트의 18%)."_s))
        << diet.left(120).toStdString();
    // Both hand-offs asked to be shown; the tracker holds one id, and the later request has
    // replaced the earlier.
    EXPECT_EQ(runtime.windowTracker().pendingPresentSessionId(),
              runtime.agentStore()->sessions().at(1)->id());
    EXPECT_EQ(f.linesAfterStart(), (QStringList{u"info\tissue triage session for app ("_s + f.project.path +
                                                    u"/issues, key=APP)"_s,
                                                u"info\tmemory diet session for 'CLAUDE.md' (app)"_s}));
}

// Calls the two text helpers directly, without a controller.
TEST(RuntimeProjects, RelativePathAndDietSizeTexts)
{
    struct Case {
        QString root;
        QString path;
        QString expected;
    };
    // A trailing slash on the root makes no difference. /pq begins with the same letters as /p but
    // is another folder, so the comparison has to end at a folder boundary; such a path is
    // returned whole, as is one that lies elsewhere.
    const Case cases[] = {
        {u"/p"_s, u"/p/issues/APP-003-login.md"_s, u"issues/APP-003-login.md"_s},
        {u"/p/"_s, u"/p/issues/APP-003-login.md"_s, u"issues/APP-003-login.md"_s},
        {u"/p"_s, u"/pq/issues/A.md"_s, u"/pq/issues/A.md"_s},
        {u"/p"_s, u"/other/A.md"_s, u"/other/A.md"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectService::relativeToProject(c.root, c.path), c.expected) << c.path.toStdString();
    // Without a share the brackets hold the size alone.
    EXPECT_TRUE(
        ProjectService::memoryDietDraft(u"CLAUDE.md"_s, 12300, std::nullopt)
            .startsWith(
                u"CLAUDE.md 파일을 다이어트하자. 이 파일은 새 세션마다 입력보다 먼저 통째로 실린다(12.3k)."_s));
    EXPECT_TRUE(ProjectService::memoryDietDraft(u"x"_s, 1, std::nullopt)
                    .contains(u"**다른 파일을 \"먼저 읽어라\"·\"매번 확인하라\"고 지시**"_s));
}

// A request to select an issue waits in the tracker until the window of the same project takes it.
// Taking it clears it, so it is served once.
TEST(RuntimeProjects, ChatLinkSelectionIsTakenOnlyByItsOwnProject)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    QStringList opened;
    runtime.windowTracker().openIssuesWindow = [&](const QString& alias) { opened.append(alias); };
    runtime.projectService().openIssueFromChat(u"app"_s, u"/p/issues/APP-1.md"_s);
    const auto first = runtime.windowTracker().issueSelectionRequest();
    // Replaces the request that nobody has taken yet: APP-1.md is gone and APP-2.md is what the
    // window will get.
    runtime.projectService().openIssueFromChat(u"app"_s, u"/p/issues/APP-2.md"_s);
    ASSERT_TRUE(first && runtime.windowTracker().issueSelectionRequest());
    // The token tells the two requests apart, even though both are for the same project.
    EXPECT_NE(first->token, runtime.windowTracker().issueSelectionRequest()->token);
    EXPECT_EQ(opened, (QStringList{u"app"_s, u"app"_s}));

    // web asks for a request made for app: it gets nothing, and the request has to survive the
    // question.
    EXPECT_EQ(runtime.windowTracker().consumeIssueSelection(u"web"_s), std::nullopt);
    EXPECT_TRUE(runtime.windowTracker().issueSelectionRequest()) << "left for its own window";
    EXPECT_EQ(runtime.windowTracker().consumeIssueSelection(u"app"_s), u"/p/issues/APP-2.md"_s);
    EXPECT_EQ(runtime.windowTracker().issueSelectionRequest(), std::nullopt);
    EXPECT_EQ(f.linesAfterStart().last(), u"info\tchat link → issue 'APP-2.md' (app)"_s);
}

// Follows a link of each kind through handleChatLink(): one into the issue folder opens the issue
// window, an https address goes to the external opener, and anything refused leaves a note in the
// chat with the reason.
TEST(RuntimeProjects, ChatLinksOpenIssuesOfTheIssueFolderAndNoteEverythingElse)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    const QString issues = f.project.path + u"/issues"_s;
    QDir().mkpath(issues);
    const QString issue = f.home.writeFile(u"p/issues/APP-002-login.md"_s, "# APP-002 · 로그인\n");
    f.home.writeFile(u"p/notes.md"_s, "x");
    QStringList opened;
    QList<QUrl> external;
    runtime.windowTracker().openIssuesWindow = [&](const QString& alias) { opened.append(alias); };
    runtime.openExternalURL = [&](const QUrl& url) { external.append(url); };
    ProjectChat* chat = runtime.agentStore()->newSession(f.project, true);

    // A link is decided once it has been looked at on the project's lane.
    const auto follow = [&](const QString& link) {
        // A link may end in a note, an opening or an audit line. All three counts are taken before
        // the click, and the wait ends as soon as one of them grows, so the helper need not know
        // which outcome to expect.
        const qsizetype before = chat->messages().size();
        const qsizetype opens = opened.size() + external.size();
        const qsizetype lines = f.linesAfterStart().size();
        runtime.projectService().handleChatLink(chat, QUrl(link));
        return TestWait::until([&] {
            return chat->messages().size() > before || opened.size() + external.size() > opens ||
                   f.linesAfterStart().size() > lines;
        });
    };
    // Before the project has an issue folder, even a link into "issues" is refused.
    ASSERT_TRUE(follow(u"issues/APP-002-login.md"_s));
    EXPECT_TRUE(chat->messages().last().text.startsWith(
        u"링크를 열지 않았습니다 — 이 프로젝트의 이슈 폴더가 지정되지 않았습니다"_s));
    EXPECT_TRUE(opened.isEmpty());

    // Built on the same preferences object that the fixture handed to the controller, so the
    // folder set here is the one the next click is judged by.
    PreferencesIssuePrefsStore store(*f.preferences);
    IssueFolderPreference::setFolder(issues, f.project.path, store);
    struct Case {
        QString link;
        QString note; // empty: no note
        bool opensIssue;
    };
    const QList<Case> cases = {
        {u"issues/APP-002-login.md"_s, {}, true},
        {u"issues/APP-009-none.md"_s, u"링크의 이슈 파일을 찾지 못했습니다 — APP-009-none.md"_s, false},
        {u"notes.md"_s,
         u"링크를 열지 않았습니다 — 이슈 폴더 밖의 파일입니다: "_s + f.project.path + u"/notes.md"_s, false},
        {u"ftp://example.com/x"_s,
         u"링크를 열지 않았습니다 — https가 아닌 주소는 열지 않습니다(ftp): ftp://example.com/x"_s, false},
        {u"https://example.com/docs"_s, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const qsizetype before = chat->messages().size();
        // Cleared before the click, since follow() takes its starting count from this list.
        opened.clear();
        ASSERT_TRUE(follow(c.link));
        // follow() returns at the first effect. The pause gives a second, unwanted one time to
        // arrive before the exact counts below.
        TestWait::spin(50);
        // A refused link adds one message; a link that is opened adds none.
        EXPECT_EQ(chat->messages().size(), before + (c.note.isEmpty() ? 0 : 1));
        if (!c.note.isEmpty()) {
            EXPECT_EQ(chat->messages().last().text, c.note);
        }
        EXPECT_EQ(opened, c.opensIssue ? QStringList{u"app"_s} : QStringList{});
    }
    // This list is not cleared between rows, so it covers all of them: only the https address was
    // passed on, and the ftp one was not.
    EXPECT_EQ(external, QList<QUrl>{QUrl(u"https://example.com/docs"_s)});
    // The issue window of the project takes the request for the file that was clicked.
    ASSERT_TRUE(follow(u"issues/APP-002-login.md"_s));
    // The link was relative, but the window receives the full path of the file.
    EXPECT_EQ(runtime.windowTracker().consumeIssueSelection(u"app"_s), issue);
    EXPECT_EQ(f.linesAfterStart().last(), u"info\tchat link → issue 'APP-002-login.md' (app)"_s);
}

// Before a file is changed from elsewhere, an open editor gets the chance to save it.
// flushOpenEditor() calls the editor registered for that path and continues when the editor says
// it is done.
TEST(RuntimeProjects, EditorFlushesRunByPathUntilUnregistered)
{
    ProjectsFixture f;
    Runtime& runtime = f.make();
    QStringList flushed;
    // The editor answers later, as one saving in the background does.
    std::function<void()> answer;
    // Registered only to be replaced: the second registration for the same path takes over, so
    // "first" must never appear in the list.
    runtime.windowTracker().registerEditorFlush(u"/a.md"_s,
                                                [&](std::function<void()>) { flushed.append(u"first"_s); });
    runtime.windowTracker().registerEditorFlush(u"/a.md"_s, [&](std::function<void()> done) {
        flushed.append(u"second"_s);
        answer = std::move(done);
    });
    // The editor for /a.md is called at once but keeps the continuation, so "then a" is still
    // missing. /b.md has no editor and its continuation runs immediately, which gives the order
    // "second", "then b".
    runtime.windowTracker().flushOpenEditor(u"/a.md"_s, [&] { flushed.append(u"then a"_s); });
    runtime.windowTracker().flushOpenEditor(u"/b.md"_s, [&] { flushed.append(u"then b"_s); });
    EXPECT_EQ(flushed, (QStringList{u"second"_s, u"then b"_s})) << "nothing open for b: at once";
    ASSERT_TRUE(answer);
    // The editor reports that it has saved, and only now is "then a" added.
    answer();
    runtime.windowTracker().unregisterEditorFlush(u"/a.md"_s);
    // With the editor unregistered nothing is called, so the list stays as it was. The
    // continuation may be left out.
    runtime.windowTracker().flushOpenEditor(u"/a.md"_s);
    EXPECT_EQ(flushed, (QStringList{u"second"_s, u"then b"_s, u"then a"_s}));
}

// A transcript has at most one open session. The first resume reads the file in the background;
// the second finds the open session and returns it, and deleting is refused for as long as it is
// open.
TEST(RuntimeProjects, ResumeOpensOneSessionPerTranscriptAndDeleteRefusesAnOpenOne)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    const ResumableSession resumable = f.transcript(u"0f1e2d3c-aaaa-4bbb-8ccc-123456789abc"_s);

    QFuture<ProjectChat*> future = runtime.projectService().resumeSession(resumable);
    ASSERT_TRUE(TestWait::until([&] { return future.isFinished(); }));
    ProjectChat* session = future.result();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->resumedSessionId(), resumable.id);
    EXPECT_EQ(session->cwd(), f.project.path);
    // One message for each line of kTranscript; the audit line repeats the count as "(2 msgs)".
    EXPECT_EQ(session->messages().size(), 2);
    EXPECT_EQ(runtime.agentStore()->sessions(), QList<ProjectChat*>{session});
    EXPECT_EQ(runtime.windowTracker().pendingPresentSessionId(), std::nullopt)
        << "presenting is the caller's business";
    EXPECT_EQ(f.linesAfterStart(),
              QStringList{u"info\tresumed session '"_s + resumable.id + u"' as "_s +
                          session->id().toString(QUuid::WithoutBraces).toUpper() + u" (2 msgs)"_s});

    QFuture<ProjectChat*> again = runtime.projectService().resumeSession(resumable);
    ASSERT_TRUE(again.isFinished()) << "an open transcript is found before any reading";
    EXPECT_EQ(again.result(), session);
    EXPECT_EQ(runtime.agentStore()->sessions().size(), 1);

    // Refused while the session is open, and the file must still be there afterwards. The same
    // call succeeds once the session has been closed.
    EXPECT_EQ(runtime.projectService().deleteResumableSession(resumable),
              ProjectService::ResumeDeleteOutcome::inUse);
    EXPECT_TRUE(QFile::exists(resumable.path));

    runtime.projectService().closeSession(session);
    EXPECT_EQ(runtime.projectService().deleteResumableSession(resumable),
              ProjectService::ResumeDeleteOutcome::trashed);
    EXPECT_FALSE(QFile::exists(resumable.path));
    EXPECT_EQ(f.linesAfterStart().last(), u"info\ttrashed session '"_s + resumable.id + u"'"_s);
}

// The session here was not resumed but started new, so it has to be recognised by the id the CLI
// reported for it. Otherwise two sessions would carry on one transcript.
TEST(RuntimeProjects, ResumingTheTranscriptOfASessionBegunHereShowsThatSession)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    const ResumableSession resumable = f.transcript(u"1a2b3c4d-aaaa-4bbb-8ccc-123456789abc"_s);
    ProjectChat* running =
        runtime.agentStore()->newSession(*runtime.projectService().catalog().entry(resumable.alias), false);
    // The CLI named its session in its first line; the transcript on disk is that session's.
    running->dispatch().handleLine(u"{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\""_s +
                                   resumable.id + u"\"}"_s);
    // Makes sure the init line was understood; without the id the resume below would have nothing
    // to match.
    ASSERT_EQ(running->sessionId(), resumable.id);

    QFuture<ProjectChat*> future = runtime.projectService().resumeSession(resumable);
    ASSERT_TRUE(future.isFinished()) << "found before any reading";
    EXPECT_EQ(future.result(), running);
    EXPECT_EQ(runtime.agentStore()->sessions(), QList<ProjectChat*>{running});
}

// Deleting is limited to transcripts inside a folder the CLI uses, whether the default one or an
// account's own. The path comes from the caller, so a file elsewhere is left alone even though its
// contents are the same.
TEST(RuntimeProjects, DeleteTrashesOnlyTranscriptsInsideACliFolder)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    const AIAccount account = runtime.accountService().addClaudeAccount(u"A"_s);
    // writeFile() takes a path relative to the home, so the home's path and the slash after it are
    // cut off: with a home of /tmp/h, mid(7) turns /tmp/h/x into x.
    const QString inAccount = f.home.writeFile(
        account.configDirPath->mid(f.home.path().size() + 1) + u"/projects/-p/b.jsonl"_s, kTranscript);
    const QString outside = f.home.writeFile(u"notes/c.jsonl"_s, kTranscript);

    EXPECT_EQ(runtime.projectService().deleteResumableSession(
                  {u"b"_s, f.project.path, u"app"_s, {}, {}, inAccount}),
              ProjectService::ResumeDeleteOutcome::trashed)
        << "a transcript of an account's own folder";
    EXPECT_EQ(
        runtime.projectService().deleteResumableSession({u"c"_s, f.project.path, u"app"_s, {}, {}, outside}),
        ProjectService::ResumeDeleteOutcome::failed);
    EXPECT_TRUE(QFile::exists(outside));
    // The refusal is logged as a system error with the session id and the full path.
    EXPECT_EQ(f.auditLines().last(),
              u"systemError\tSYS ERR delete failed: session 'c' ("_s + outside + u")"_s);
}

// With CLAUDE_CONFIG_DIR set, the default account's folder is the one it names. Login, resuming
// and trashing must agree on that folder, or a session could be resumed that cannot be deleted.
TEST(RuntimeProjects, TheDefaultAccountResumesAndTrashesInTheCliFolderItsSessionsUse)
{
    ProjectsFixture f;
    // Set before the controller is built, so that everything it does sees the variable.
    f.home.setEnv("CLAUDE_CONFIG_DIR", f.home.path().toUtf8() + "/cfg");
    Runtime& runtime = f.started();
    const AIAccount added = runtime.accountService().addClaudeAccount(u"A"_s);
    // An account has just been added, so the default has to be chosen explicitly here; the check
    // on session->account() further down depends on it.
    runtime.accountService().setActiveAccount(std::nullopt);
    const QString path = f.home.writeFile(u"cfg/projects/-p/d.jsonl"_s, kTranscript);
    const ResumableSession resumable{u"d"_s, f.project.path, f.project.alias, {}, {}, path};

    // A folderless account logs in where the default account's sessions keep their transcripts.
    AIAccount withoutFolder = added;
    withoutFolder.configDirPath.reset();
    EXPECT_EQ(AccountService::loginEnvironment(withoutFolder).value(u"CLAUDE_CONFIG_DIR"_s),
              f.home.path() + u"/cfg"_s);

    QFuture<ProjectChat*> future = runtime.projectService().resumeSession(resumable);
    ASSERT_TRUE(TestWait::until([&] { return future.isFinished(); }));
    ProjectChat* session = future.result();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->account(), std::nullopt) << "the default account is active, not the first added";
    runtime.projectService().closeSession(session);
    // The transcript lies under cfg and not under .claude, and still counts as being inside a CLI
    // folder.
    EXPECT_EQ(runtime.projectService().deleteResumableSession(resumable),
              ProjectService::ResumeDeleteOutcome::trashed);
    EXPECT_FALSE(QFile::exists(path));
}

// The transcript file exists and only the alias is unknown, so the null result is due to the
// catalog. The future is finished on return: no reading is started for a project that cannot be
// found.
TEST(RuntimeProjects, ResumeForAProjectNotInTheCatalogGivesNothing)
{
    ProjectsFixture f;
    Runtime& runtime = f.started();
    ResumableSession resumable = f.transcript(u"abc"_s);
    resumable.alias = u"ghost"_s;
    QFuture<ProjectChat*> future = runtime.projectService().resumeSession(resumable);
    ASSERT_TRUE(future.isFinished());
    EXPECT_EQ(future.result(), nullptr);
    EXPECT_TRUE(runtime.agentStore()->sessions().isEmpty());
}

// projectFolderProblem() returns nothing for a usable folder and otherwise a text for the user
// with the path and what to do. Missing, not a folder and not readable are told apart, in three
// different texts.
TEST(RuntimeProjects, AFolderThatCannotServeAsAProjectIsNamedWithTheReason)
{
    // A temporary home is enough, as the check is a static function and needs no controller.
    TempHome home;
    const QString readable = home.path() + u"/work/app"_s;
    QDir().mkpath(readable);
    const QString file = home.writeFile(u"work/notes.txt"_s, "x");
    const QString locked = home.path() + u"/work/locked"_s;
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_EQ(ProjectService::projectFolderProblem(readable), std::nullopt);
    EXPECT_EQ(ProjectService::projectFolderProblem(home.path() + u"/work/gone"_s),
              u"폴더를 찾을 수 없어요: "_s + home.path() +
                  u"/work/gone\n옮겨졌거나 지워졌는지, 외장 디스크라면 연결되어 있는지 확인하세요."_s);
    EXPECT_EQ(ProjectService::projectFolderProblem(file),
              u"폴더가 아니에요: "_s + file + u"\n프로젝트의 폴더를 고르세요."_s);

    // A folder only its owner may open, read by someone else. Root reads anything, so as root the check runs
    // with another user's file-system identity; otherwise the owner's own read and enter rights are taken.
    std::optional<QString> problem;
    if (::geteuid() == 0) {
        // On Linux this changes only the identity used for file access, and the effective user
        // stays root, which is what allows the switch back. The call returns the previous id, kept
        // for that purpose.
        const int previous = ::setfsuid(65534);
        problem = ProjectService::projectFolderProblem(locked);
        ::setfsuid(static_cast<uid_t>(previous));
    } else {
        // Owner rights apply to the owner even when they are narrower than the rest, so a folder
        // with write permission alone can be neither listed nor entered by the user running the
        // test.
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        problem = ProjectService::projectFolderProblem(locked);
    }
    EXPECT_EQ(problem,
              u"폴더를 읽을 권한이 없어요: "_s + locked +
                  u"\n이 폴더에 읽기·들어가기 권한(r, x)을 주거나(예: chmod u+rx), 읽을 수 있는 폴더를 "
                  u"고르세요."_s);
    // Gives the rights back in both branches, since a folder that cannot be listed or entered
    // could keep the temporary home from being removed.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
