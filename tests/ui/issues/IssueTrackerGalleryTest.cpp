/*
 * Walks the issue tracker window through its states on a generated issue folder and takes a
 * picture of each, then follows an issue link from a chat reply to the window. The steps of a
 * gallery test share one window and one folder, so their order matters: an issue file added while
 * the window is open is followed by reload() and settle() before that issue is selected, and each
 * sheet is rejected before the next step starts. Work that finishes later is waited for with a
 * condition.
 */
#include "IssueWindowFixture.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/prefs/Preferences.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <markdown/MarkdownDocumentModel.h>
#include <ui/issues/IssueBoardSyncSheet.h>
#include <ui/issues/IssueCreateSheet.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueGraphPaneView.h>
#include <ui/issues/IssueListPane.h>
#include <ui/issues/IssueSetupSheet.h>
#include <ui/issues/IssueTrackerHeader.h>
#include <ui/issues/ReferenceDocView.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/markdown/ChatResponseView.h>
#include <ui/markdown/MarkdownEditorBody.h>
#include <ui/markdown/SelectableMarkdownText.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/ShellSeams.h>
#include <ui/shell/WindowId.h>

#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void save(QWidget* widget, const QString& name)
{
    // The widget is rendered even when no directory is set, so the null check runs each time; the
    // variable only decides whether the picture is also written, into a directory that must
    // already exist.
    const QImage picture = widget->grab().toImage();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
    }
}

// About forty issues in three milestones, with the statuses, badges, relations and checklists of a real
// folder.
void realisticFolder(IssueWindowFixture& f)
{
    const QStringList milestones = {u"M1 · 로그인과 가입"_s, u"M2 · 결제"_s, u"M3 · 리포트와 알림"_s};
    const QStringList statuses = {u"done"_s,    u"done"_s, u"doing"_s,     u"review"_s, u"todo"_s,
                                  u"blocked"_s, u"todo"_s, u"cancelled"_s, u"todo"_s,   u"검토대기"_s};
    const QStringList titles = {
        u"로그인 화면 다시 그리기"_s, u"비밀번호 재설정 메일"_s, u"소셜 로그인 (Google)"_s,
        u"가입 절차 단계 줄이기"_s,   u"세션 만료 처리"_s,       u"결제 수단 등록"_s,
        u"영수증 PDF 내보내기"_s,     u"환불 요청 흐름"_s,       u"정기 결제 갱신 알림"_s,
        u"주간 리포트 메일"_s,        u"대시보드 차트 성능"_s,   u"푸시 알림 설정 화면"_s,
        u"Slack 알림 연동"_s,         u"CSV 내보내기"_s};
    const QStringList areas = {u"web"_s, u"api"_s, u"infra"_s, u"design"_s};
    QList<std::pair<QString, QStringList>> board;
    for (int m = 0; m < milestones.size(); ++m)
        board.append({milestones[m], {}});
    for (int i = 1; i <= 40; ++i) {
        const QString id = u"WEB-%1"_s.arg(i, 3, 10, QChar(u'0'));
        // Integer division splits the 40 issues into runs of 14, 13 and 13: issue 14 gives 39 / 40
        // = 0, issue 15 gives 42 / 40 = 1, and issue 28 gives 81 / 40 = 2.
        const int m = (i - 1) * 3 / 40;
        QList<std::pair<QString, QString>> extra = {{u"영역"_s, areas[i % areas.size()]},
                                                    {u"우선순위"_s, u"P%1"_s.arg(i % 3)}};
        if (i % 4 == 0)
            extra.append({u"추정"_s, u"%1d"_s.arg(i % 5 + 1)});
        // The predecessor is the issue just before, so WEB-012 names WEB-011; the lower bound
        // leaves WEB-002 without one.
        if (i % 5 == 2 && i > 2)
            extra.append({u"선행"_s, u"`WEB-%1`"_s.arg(i - 1, 3, 10, QChar(u'0'))});
        // A struck predecessor two numbers back: WEB-010 names WEB-008. Issue 17 meets both
        // conditions (17 % 5 = 2 and 17 % 7 = 3), so it gets two 선행 rows, one open and one struck.
        if (i % 7 == 3 && i > 3)
            extra.append({u"선행"_s, u"~~`WEB-%1`~~"_s.arg(i - 2, 3, 10, QChar(u'0'))});
        const QString status = statuses[i % statuses.size()];
        f.write(id + u"-issue.md"_s,
                IssueWindowFixture::issue(id, titles[i % titles.size()], status, milestones[m], extra,
                                          status == u"done"_s ? 3 : i % 3, 3));
        // Every sixth issue, such as WEB-012, has a file but no board entry, while WEB-050 and
        // WEB-051 below have board entries but no file. Board and files therefore differ in both
        // directions when the board sync sheet is opened.
        if (i % 6 != 0)
            board[m].second.append(id);
    }
    board[2].second.append({u"WEB-050"_s, u"WEB-051"_s});
    f.write(u"BOARD.md"_s, IssueWindowFixture::board(board));
    // The fenced template looks like an issue numbered WEB-000, yet neither this file nor BOARD.md
    // may count as one: the gallery test expects exactly 40 items.
    f.write(u"README.md"_s,
            u"# 이슈 규칙\n\n- 파일 1개 = 이슈 1건\n- 번호는 재사용하지 않습니다\n\n```markdown\n# "
            u"WEB-000 · 제목\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n| 마일스톤 | — |\n| 선행 | — "
            u"|\n| 영역 | — |\n\n## 할 일\n\n- [ ] \n```\n"_s);
    f.chooseIssueFolder();
}

// The recorded reply of the real CLI (init, streamed text, the whole message, result) with `text` as the
// answer.
QStringList recordedReply(const QString& text)
{
    const QStringList recorded = FakeClaude::outLines(qEnvironmentVariable("VORN_TEST_DATA") +
                                                      u"/claude-cli-2.1.346/01-text-string.stdout.jsonl"_s);
    // As JSON string contents, without the quotes.
    QString escaped = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // For the text hi the compact array is ["hi"], 6 characters; skipping 2 and keeping 6 - 4 = 2
    // leaves hi. Quotes and newlines inside the text stay escaped, so the result can be put into a
    // recorded JSON line.
    escaped = escaped.mid(2, escaped.size() - 4);
    QStringList lines;
    for (QString line : recorded) {
        // The recording streams its answer in two pieces; here the first carries all of it.
        if (line.contains(u"\"text\":\"ages API.\""_s))
            continue;
        // The whole sentence goes first because it begins with the shorter piece replaced next; in
        // the other order it would become the answer followed by a stray "ages API."
        line.replace(u"Hello from the fake Messages API."_s, escaped);
        line.replace(u"Hello from the fake Mess"_s, escaped);
        lines.append(line);
    }
    EXPECT_GT(lines.size(), 5);
    return lines;
}

} // namespace

TEST(IssueTrackerWindow, GalleryPictures)
{
    IssueWindowFixture f;
    realisticFolder(f);
    IssueTrackerBody& body = f.open({1200, 760});
    ASSERT_EQ(body.store().items().size(), 40);
    body.listPane()->activate(2);
    ASSERT_TRUE(body.detailView());
    // The pane and the header's chips lay themselves out in the events that follow.
    QApplication::processEvents();
    save(f.window.get(), u"issues-window.png"_s);

    // The pane under a conflict: edits in the buffer, the agent's change on disk.
    IssueDetailView* pane = body.detailView();
    MarkdownDocumentModel* doc = pane->document();
    // The buffer is edited first and the disk version is then built from savedText(), so each side
    // holds a line the other lacks. No reload() is called; the document has to notice the write,
    // hence the wait.
    doc->setText(doc->text() + u"\n메모: 로그아웃 뒤 토큰 정리도 확인\n"_s);
    f.write(QFileInfo(pane->issuePath()).fileName(),
            doc->savedText() + u"\n에이전트가 체크리스트를 갱신함\n"_s);
    ASSERT_TRUE(TestWait::until([&] { return doc->conflict().has_value(); }));
    pane->modeButton()->click();
    save(f.window.get(), u"issues-detail-conflict.png"_s);
    doc->load();

    body.header()->searchField()->setText(u"결제"_s);
    save(f.window.get(), u"issues-window-search.png"_s);
    body.header()->searchField()->clear();

    body.setMode(IssueViewMode::graph);
    body.selectIssue(u"WEB-012"_s);
    QApplication::processEvents();
    save(f.window.get(), u"issues-window-graph.png"_s);
    // A title too long for the detail column beside the graph.
    f.write(
        u"WEB-041-issue.md"_s,
        IssueWindowFixture::issue(u"WEB-041"_s,
                                  u"결제 화면에서 카드 등록이 실패할 때 보여 줄 안내 문구와 다시 시도 흐름을 "
                                  "정리하고 고객센터로 넘기는 경로까지 손보기"_s,
                                  u"todo"_s, u"M2 · 결제"_s, {{u"선행"_s, u"`WEB-012`"_s}}));
    body.reload();
    ASSERT_TRUE(f.settle());
    body.selectIssue(u"WEB-041"_s);
    QApplication::processEvents();
    save(f.window.get(), u"issues-window-graph-long-title.png"_s);
    body.setMode(IssueViewMode::list);

    body.openCreateSheet();
    ASSERT_TRUE(body.createSheet());
    body.createSheet()->titleField()->setText(u"알림 묶음 보내기"_s);
    body.createSheet()->fieldEditor(u"선행"_s)->setText(u"`WEB-040` · `WEB-077`"_s);
    // Setting a line edit's text from code does not emit textEdited, the signal for typing, so it
    // is sent by hand. WEB-040 has a file and WEB-077 has none, which gives the sheet one known
    // and one unknown number.
    body.createSheet()->fieldEditor(u"선행"_s)->textEdited(u"`WEB-040` · `WEB-077`"_s);
    save(body.createSheet(), u"issues-sheet-new.png"_s);
    body.createSheet()->reject();

    body.openBoardSync();
    ASSERT_TRUE(TestWait::until([&] { return body.boardSyncSheet() != nullptr; }));
    save(body.boardSyncSheet(), u"issues-sheet-board-sync.png"_s);
    body.boardSyncSheet()->reject();

    body.header()->rulesButton()->click();
    ASSERT_TRUE(TestWait::until([&] { return body.referenceView() && body.referenceView()->isLoaded(); }));
    save(f.window.get(), u"issues-reference.png"_s);

    // An issue too large to read whole: its head, the strip over it and the cut marker.
    QByteArray large =
        IssueWindowFixture::issue(u"WEB-090"_s, u"야간 배치 로그 전부"_s, u"doing"_s, u"M3 · 운영"_s)
            .toUtf8();
    // The size counts UTF-8 bytes, not characters, and a Hangul syllable takes three; the loop
    // stops with the first line that passes 9,000,000.
    while (large.size() <= 9'000'000)
        large += "- [ ] 02:14:07 배치 항목 처리 확인 — 재시도 0회, 지연 12 ms, 결과 정상\n";
    f.home.writeFile(u"web/issues/WEB-090-batch-log.md"_s, large);
    body.reload();
    ASSERT_TRUE(f.settle());
    body.selectIssue(u"WEB-090"_s);
    ASSERT_TRUE(body.detailView());
    // In the preview, as the pane opens by default.
    if (!body.detailView()->body()->previewMode())
        body.detailView()->modeButton()->click();
    QApplication::processEvents();
    save(f.window.get(), u"issues-detail-large.png"_s);

    // Nothing in this test creates docs/issues, while the empty folder further down is made with
    // mkpath() first: one picture is of a missing folder, the other of a folder without files.
    f.chooseIssueFolder(f.project + u"/docs/issues"_s);
    body.reload();
    ASSERT_TRUE(f.settle());
    save(f.window.get(), u"issues-folder-missing.png"_s);

    body.clearFolder();
    ASSERT_TRUE(f.settle());
    save(f.window.get(), u"issues-folder-unset.png"_s);
    body.showSetup();
    ASSERT_TRUE(body.setupSheet());
    save(body.setupSheet(), u"issues-sheet-setup.png"_s);
    body.setupSheet()->reject();

    QDir().mkpath(f.project + u"/empty"_s);
    f.chooseIssueFolder(f.project + u"/empty"_s);
    body.reload();
    ASSERT_TRUE(f.settle());
    save(f.window.get(), u"issues-folder-empty.png"_s);

    // The project folder moved away while the window is open.
    f.chooseIssueFolder();
    body.reload();
    ASSERT_TRUE(f.settle());
    // No reload() follows the rename: the window has to find out by itself. The settle() before it
    // keeps the wait from starting in the empty folder's state.
    ASSERT_TRUE(QDir().rename(f.project, f.project + u" (옮김)"_s));
    // The content may be null, hence the check; the title tells this notice from others shown with
    // the same widget type.
    ASSERT_TRUE(TestWait::until([&] {
        auto* notice =
            body.currentContent() ? body.currentContent()->findChild<ContentUnavailableView*>() : nullptr;
        return notice && notice->title() == u"프로젝트 폴더를 찾을 수 없어요"_s;
    }));
    save(f.window.get(), u"issues-project-folder-missing.png"_s);
    // Puts the project back at the path the fixture holds before the fixture is destroyed.
    QDir().rename(f.project + u" (옮김)"_s, f.project);
}

// The window at its default size: the header's chips, a detail pane with a long English title, relation
// chips, a soft line break in the preview; the graph with a finished cycle; the kanban with its note.
TEST(IssueTrackerWindow, GalleryPicturesAtTheDefaultSize)
{
    IssueWindowFixture f;
    realisticFolder(f);
    // The three predecessors differ: WEB-059 has no file, WEB-040 is done (40 % 10 = 0, the first
    // status), and WEB-012 is struck through.
    f.write(u"WEB-060-release.md"_s,
            IssueWindowFixture::issue(u"WEB-060"_s, u"Release notes for the spring update of the website"_s,
                                      u"todo"_s, u"M3 · 리포트와 알림"_s,
                                      {{u"선행"_s, u"`WEB-059` · `WEB-040` · ~~`WEB-012`~~"_s}}) +
                u"\n## 메모\n\n공개 일정은 마일스톤을 M0\n정하기 전에 R&D 팀과 확인한다.\n"_s);
    // Each predecessor is matched by a successor at the other end: 070 leads to 071, 071 to 072,
    // and 072 back to 070. Two are done and one is cancelled, so no open issue remains in the
    // loop.
    f.write(u"WEB-070-cycle-a.md"_s,
            IssueWindowFixture::issue(u"WEB-070"_s, u"캐시 키 정리"_s, u"done"_s, u"M3 · 리포트와 알림"_s,
                                      {{u"선행"_s, u"`WEB-072`"_s}, {u"후행"_s, u"`WEB-071`"_s}}));
    f.write(u"WEB-071-cycle-b.md"_s,
            IssueWindowFixture::issue(u"WEB-071"_s, u"캐시 무효화"_s, u"done"_s, u"M3 · 리포트와 알림"_s,
                                      {{u"선행"_s, u"`WEB-070`"_s}, {u"후행"_s, u"`WEB-072`"_s}}));
    f.write(u"WEB-072-cycle-c.md"_s,
            IssueWindowFixture::issue(u"WEB-072"_s, u"캐시 지표"_s, u"cancelled"_s, u"M3 · 리포트와 알림"_s,
                                      {{u"선행"_s, u"`WEB-071`"_s}, {u"후행"_s, u"`WEB-070`"_s}}));
    IssueTrackerBody& body = f.open({900, 640});
    body.selectIssue(u"WEB-060"_s);
    ASSERT_TRUE(body.detailView());
    QApplication::processEvents();
    save(f.window.get(), u"issues-window-900.png"_s);

    // A window narrowed until the meta row wraps at its spacer: the checklist counts end the next line.
    f.write(u"WEB-061-digest.md"_s,
            IssueWindowFixture::issue(u"WEB-061"_s, u"주간 요약 메일"_s, u"doing"_s,
                                      u"M3 · 리포트와 알림 · 주간 요약과 월간 청구서 메일 발송"_s, {}));
    body.reload();
    ASSERT_TRUE(f.settle());
    body.selectIssue(u"WEB-061"_s);
    QApplication::processEvents();
    IssueDetailView* pane = body.detailView();
    QLabel* counts = nullptr;
    for (QLabel* label : pane->findChildren<QLabel*>())
        if (label->text().startsWith(u"할 일 "_s))
            counts = label;
    ASSERT_NE(counts, nullptr);
    QWidget* row = counts->parentWidget();
    // True once the label's top is at or below the status button's bottom, both measured in the
    // row's coordinates; while they share a line the label's top lies higher.
    const auto wrapped = [&] {
        return counts->mapTo(row, QPoint(0, 0)).y() >=
               pane->statusButton()->mapTo(row, QPoint(0, pane->statusButton()->height())).y();
    };
    // Narrows in steps of 10, to 510 at the least, and stops at the first width that wraps, so the
    // window keeps that width for the picture. Events are processed after each resize so that
    // wrapped() reads the new layout.
    for (int width = 900; width > 500 && !wrapped(); width -= 10) {
        f.window->resize(width, 640);
        QApplication::processEvents();
    }
    ASSERT_TRUE(wrapped());
    // The label's right edge may end up to 12 pixels short of the row's; a larger gap would mean
    // that the spacer no longer pushes it to the end of its line.
    EXPECT_GE(counts->mapTo(row, QPoint(counts->width(), 0)).x() + 12, row->contentsRect().right());
    save(f.window.get(), u"issues-window-meta-wrapped.png"_s);
    f.window->resize(900, 640);
    QApplication::processEvents();

    body.setMode(IssueViewMode::graph);
    body.selectIssue(u"WEB-071"_s);
    body.graphPane()->setScope(u"M3"_s);
    QApplication::processEvents();
    save(f.window.get(), u"issues-window-graph-cycle.png"_s);

    body.graphPane()->setIsolatedOnly(true);
    QApplication::processEvents();
    save(f.window.get(), u"issues-window-kanban.png"_s);
}

// Follows the link from end to end: a scripted reply is drawn in the session screen, the link's
// signal is raised, and the project's window must come up on the named file.
TEST(IssueTrackerWindow, AnIssueLinkInAChatReplyOpensTheWindowOnThatIssue)
{
    IssueWindowFixture f;
    realisticFolder(f);
    // The scene's windows and the chat screen read the application's preferences.
    PreferencesIssuePrefsStore shared(Preferences::shared());
    IssueFolderPreference::setFolder(f.folder, f.project, shared);
    DrovikScenes scenes(*f.runtime);

    ProjectChat* chat =
        f.runtime->agentStore()->newSession(f.runtime->projectService().catalogEntries().first(), true);
    // This home's stand-in: the run's one lookup of `claude` may have been made under an earlier test's home.
    chat->locateExecutable = [executable = f.fake.executable()] {
        return std::optional<QString>(executable);
    };
    // The session's screen as a pane of the main window shows it.
    ShellSeams::SessionScreen screen = ShellSeams::sessionScreen()(*f.runtime, *chat, {}, nullptr);
    // The screen comes back with a bare widget pointer. Its owner is declared after the scenes and
    // the fixture, so the widget is deleted before either of them.
    std::unique_ptr<QWidget> owner(screen.widget);
    screen.setActive(true);
    screen.widget->resize(900, 640);
    screen.widget->show();

    const QString reply = u"다음은 [WEB-012](issues/WEB-012-issue.md) 입니다."_s;
    // The script has to be in place before send(). Its first step waits for the user's message, so
    // the reply cannot come ahead of the question.
    f.fake.setScript(QStringList{u"wait \"type\":\"user\""_s} + recordedReply(reply) +
                     QStringList{u"wait never"_s});
    chat->send(u"다음 이슈가 뭐야?"_s);
    // The reply is drawn in the screen's timeline with its link.
    ChatResponseView* shown = nullptr;
    ASSERT_TRUE(TestWait::until([&] {
        for (ChatResponseView* view : screen.widget->findChildren<ChatResponseView*>())
            if (view->isVisible() && view->text().contains(u"WEB-012"_s))
                shown = view;
        return shown != nullptr;
    }));
    auto* text = shown->findChild<SelectableMarkdownText*>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->toHtml().contains(u"issues/WEB-012-issue.md"_s)) << "drawn as a link";
    // The signal is raised directly, with no mouse click, so it would fire even if no link were
    // drawn; the HTML check above covers that part.
    emit text->anchorClicked(QUrl(u"issues/WEB-012-issue.md"_s));

    const QString path = f.folder + u"/WEB-012-issue.md"_s;
    IssueTrackerView* window = nullptr;
    ASSERT_TRUE(TestWait::until([&] {
        window = qobject_cast<IssueTrackerView*>(scenes.windows().window(WindowId::issues(), u"web"_s));
        return window && window->body() && window->body()->detailView() != nullptr;
    }));
    // The path shows that the right issue was chosen, and the parsed id that its file was read.
    EXPECT_EQ(window->body()->detail(), IssueDetail::issue(path));
    EXPECT_EQ(window->body()->detailView()->parsed().id, u"WEB-012"_s);
    EXPECT_EQ(f.runtime->windowTracker().issueSelectionRequest(), std::nullopt)
        << "taken by the window of its project";
    EXPECT_TRUE(f.auditLines().contains(u"info\tchat link → issue 'WEB-012-issue.md' (web)"_s));
    chat->stop();
    scenes.windows().dismissWindow(WindowId::issues(), u"web"_s);
}
