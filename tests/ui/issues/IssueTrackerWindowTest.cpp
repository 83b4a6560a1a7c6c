/*
 * Drives the whole issue window through its widgets and checks the result against the files on
 * disk, the board, the audit lines and the texts shown. A test writes its issue files first,
 * points the project at the folder, opens the window, acts, and then waits, because reads, edits
 * and board syncs run off the main thread and their results arrive through the event loop. Small
 * helpers find list rows, menu entries, relation chips and graph cards by what they show.
 * Process-wide settings, such as the folder watch's starting interval and the hook before a
 * write-back, are put back by the test that changes them.
 */
#include "IssueWindowFixture.h"
#include "ui/PointerWheel.h"
#include "ui/ProjectFolderFaults.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/audit/AuditEvent.h>
#include <issues/IssueStore.h>
#include <issues/IssueTemplate.h>
#include <issues/IssueWrite.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/UnsavedEdits.h>
#include <ui/issues/ClearsInitialFocus.h>
#include <ui/issues/FilterChip.h>
#include <ui/issues/IssueBoardSyncSheet.h>
#include <ui/issues/IssueCreateSheet.h>
#include <ui/issues/IssueDetail.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueGraphCanvasView.h>
#include <ui/issues/IssueGraphPaneView.h>
#include <ui/issues/IssueGraphProblemsView.h>
#include <ui/issues/IssueGraphStageView.h>
#include <ui/issues/IssueKanbanBoardView.h>
#include <ui/issues/IssueListPane.h>
#include <ui/issues/IssueSetupSheet.h>
#include <ui/issues/IssueTrackerHeader.h>
#include <ui/issues/ReferenceDocView.h>
#include <ui/issues/WrappedTitle.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/kit/MetaBadge.h>
#include <ui/kit/NoticeDetailText.h>
#include <ui/kit/UnopenedNote.h>
#include <ui/kit/ViewStyle.h>
#include <ui/markdown/DocumentConflictBadge.h>
#include <ui/markdown/DocumentRescueStrip.h>
#include <ui/markdown/DocumentSaveControls.h>
#include <ui/markdown/FileHeadNotice.h>
#include <ui/markdown/MarkdownEditorBody.h>
#include <ui/markdown/MarkdownText.h>

#include "support/LoopWorkProbe.h"
#include "support/Wait.h"
#include "support/WithoutFileOverride.h"
#include "ui/ShownPopover.h"
#include "ui/messenger/ShowsText.h"

#include <core/projects/ProjectFolder.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Row = IssueListModel::Row;

namespace {

// Flattens the list into strings so that a test can compare order, grouping and row kind in one
// step. An issue gives its bare ID, a board row with no file gives "board:" and its ID, and the
// remaining kind, a heading, gives "# " and its title. The rows of the three-issue folder read "#
// M1 · 로그인", "WEB-001", "WEB-002", "# M2 · 리포트", "WEB-003", "board:WEB-009".
QStringList shownIDs(IssueTrackerBody& body)
{
    QStringList ids;
    IssueListModel* model = body.listPane()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const Row& row = model->rowAt(i);
        if (row.kind == Row::Kind::issue)
            ids.append(row.item.doc.id);
        else if (row.kind == Row::Kind::boardOnly)
            ids.append(u"board:"_s + row.boardRow.id);
        else
            ids.append(u"# "_s + row.title);
    }
    return ids;
}

// Finds the row among those shown now, so the number goes stale with the next filter, collapse or
// reload and is looked up again for each use. It gives -1 for an issue that is filtered away or
// under a collapsed heading, and for an ID that has only a board row.
int rowOf(IssueTrackerBody& body, const QString& id)
{
    IssueListModel* model = body.listPane()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->rowAt(i).kind == Row::Kind::issue && model->rowAt(i).item.doc.id == id)
            return i;
    }
    return -1;
}

// Picks the issue's row in the list, as a click on it does, and returns the detail pane that shows it.
IssueDetailView* openIssue(IssueTrackerBody& body, const QString& id)
{
    // The row must be in the list at this moment: an issue hidden by a filter would hand -1 to the
    // pane's activation.
    body.listPane()->activate(rowOf(body, id));
    // The pane shows the issue once its file is read, off the main thread.
    EXPECT_TRUE(TestWait::until([&] {
        // The pane is asked for again at each poll and may not be there yet. The wait uses EXPECT
        // because an ASSERT cannot leave a function that returns a value, so a failed wait still
        // returns and callers check the pointer themselves.
        const IssueDetailView* pane = body.detailView();
        return pane && pane->document()->everReadFromDisk();
    })) << id.toStdString()
        << " was never read";
    return body.detailView();
}

// Turns the pane to its editor and puts the cursor at the end of the text, as a click there does.
QPlainTextEdit* editAtTheEnd(IssueDetailView* pane)
{
    // The button is a toggle, so the pane has to be in its preview when this is called; on an open
    // editor the click would turn it back.
    pane->modeButton()->click();
    QPlainTextEdit* editor = pane->body()->editor();
    if (editor) {
        editor->setFocus();
        // With the cursor at the end, what a test types next is the last text of the document,
        // which the checks with endsWith rely on.
        editor->moveCursor(QTextCursor::End);
    }
    return editor;
}

// Searches depth first and returns the first entry whose text matches exactly, or null. A
// submenu's own entry is compared before what is inside it, so "상태" gives the entry that opens the
// status menu, while "done" is found within it. The raw text is compared, so an ampersand doubled
// for display would have to be doubled in the argument too.
QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = action(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// What a button or menu item shows for its text: "&&" is one "&", and no "&" may mark an Alt shortcut.
QString shown(const QString& text)
{
    // A lone "&" before a letter would be taken by Qt as a shortcut mark and vanish from the
    // label, so finding a mnemonic here means that a text from a file was not escaped.
    EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the first "&" of a pair and copies the character after it: "R&&D" gives "R", then
        // the second "&", then "D", which is "R&D". An "&" at the very end has nothing after it
        // and is kept.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

// Collects the labels of a menu and its submenus in order, leaving separators out. Each label
// passes through the unescaping helper, so one call also checks that no entry at any depth carries
// an accidental shortcut mark.
QStringList shownActions(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator())
            texts.append(shown(a->text()));
        if (a->menu())
            texts += shownActions(a->menu());
    }
    return texts;
}

// Three issues of the web project, two milestones, a README without template and a BOARD.md.
void threeIssues(IssueWindowFixture& f)
{
    f.write(u"WEB-001-login.md"_s,
            IssueWindowFixture::issue(u"WEB-001"_s, u"로그인 화면"_s, u"doing"_s, u"M1 · 로그인"_s,
                                      {{u"영역"_s, u"web"_s}}, 1, 3));
    f.write(u"WEB-002-signup.md"_s,
            IssueWindowFixture::issue(u"WEB-002"_s, u"가입 절차"_s, u"todo"_s, u"M1 · 로그인"_s,
                                      {{u"선행"_s, u"`WEB-001`"_s}}));
    f.write(u"WEB-003-report.md"_s,
            IssueWindowFixture::issue(u"WEB-003"_s, u"주간 리포트"_s, u"todo"_s, u"M2 · 리포트"_s));
    f.write(u"README.md"_s, u"# 이슈 규칙\n\n파일 1개 = 이슈 1건.\n"_s);
    // WEB-009 is on the board only. It gives a "board:" row in the list, pushes the next free
    // number to 010, and belongs to the rows a sync leaves alone because there is no file to take
    // a status from.
    f.write(u"BOARD.md"_s, IssueWindowFixture::board({{u"M1 · 로그인"_s, {u"WEB-001"_s, u"WEB-002"_s}},
                                                      {u"M2 · 리포트"_s, {u"WEB-003"_s, u"WEB-009"_s}}}));
    f.chooseIssueFolder();
}

// An issue of `bytes` bytes: its header table, then one long checklist of lines of 128 bytes.
QByteArray checklistIssue(const QString& id, qint64 bytes)
{
    QByteArray md = (u"# "_s + id +
                     u" · 긴 체크리스트\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n\n## 할 "
                     u"일\n\n"_s)
                        .toUtf8();
    // The Hangul takes three bytes a letter, so this prefix is 24 bytes long, not its 14
    // characters. The padding adds 103 letters to make 127, and the line break makes 128.
    QByteArray line = "- [ ] 반복 항목 줄 ";
    line += QByteArray(127 - line.size(), 'x') + '\n';
    md.reserve(qsizetype(bytes));
    while (md.size() + line.size() <= bytes)
        md += line;
    // Blank lines fill what is left, fewer than 128 bytes, so the size is exactly what was asked
    // for and can be compared with the size the window reports. The request must be at least as
    // long as the header.
    return md + QByteArray(bytes - md.size(), '\n');
}

// Reads one figure of this process from Linux's status file. A line such as "VmRSS:   123456 kB"
// loses its name and colon, is trimmed and split at the space, and gives 123456. The result is -1
// when the file does not open or has no such field.
qint64 statusKilobytes(const QByteArray& field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Whether a widget's picture holds text pixels close to `ink`.
bool drawnIn(QWidget* widget, const QColor& ink)
{
    // The grab paints the widget by itself, so the picture does not depend on other windows lying
    // over it.
    const QImage picture = widget->grab().toImage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Adds up the differences of the three channels instead of asking for an exact match,
            // because glyph edges are blended with the background. A pixel off by 15, 11 and 10
            // gives 36 and counts as the ink, while one off by 20 in each channel gives 60 and
            // does not.
            if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                    std::abs(c.blue() - ink.blue()) <
                60)
                return true;
        }
    return false;
}

// The most CPU time the main thread spent on one event while `act` ran and until `done` held, and on what
// that set off: the work of the longest stall, which a loaded machine does not stretch.
qint64 longestStall(const std::function<void()>& act, const std::function<bool()>& done)
{
    // Made before the action so that the work done inside it, such as a click handler reading a
    // file, is measured along with the later events.
    const LoopWorkProbe probe;
    act();
    EXPECT_TRUE(TestWait::until(done));
    // Keeps the loop turning a little longer, since layout and painting set off by the last event
    // may come only after the condition already holds.
    TestWait::spin(300);
    return probe.longestMs();
}

} // namespace

// Opens two issues built the same way, one of 50 KB and one of 50 MB, and uses the small one as
// the yardstick for the large one. The rest goes through the ways the window has of writing an
// issue and checks at the end that the large file kept its bytes and its time.
TEST(IssueTrackerWindow, AFiftyMegabyteIssueOpensByItsRowAsItsHeadAndIsNeverWrittenBack)
{
    IssueWindowFixture f;
    const QString huge =
        f.home.writeFile(u"web/issues/WEB-002-huge.md"_s, checklistIssue(u"WEB-002"_s, 50'000'000));
    const QString ordinary =
        f.home.writeFile(u"web/issues/WEB-001-ordinary.md"_s, checklistIssue(u"WEB-001"_s, 50'000));
    // Taken before the window exists, so that a write at any later point, including the opening
    // itself, shows in the comparison at the end.
    const QByteArray before = TempHome::readFile(huge);
    const QDateTime modified = QFileInfo(huge).lastModified();
    f.chooseIssueFolder();
    IssueTrackerBody& body = f.open();
    // Neither file names a milestone, so both stand under the one heading for that, ordered by ID
    // although the large file was written first.
    ASSERT_EQ(shownIDs(body), (QStringList{u"# 마일스톤 없음"_s, u"WEB-001"_s, u"WEB-002"_s}));
    QListView* list = body.listPane()->view();
    // Clicks the middle of the row with a real mouse event, so the measured stall includes the
    // list's own handling of the press. The row is looked up at each click because a reload may
    // have moved it.
    const auto click = [&](const QString& id) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(body.listPane()->model()->index(rowOf(body, id))).center());
    };
    // The issue's pane is up with what was read of its file.
    const auto shown = [&](const QString& path) {
        // The path is copied into the returned check, which runs after this call has ended. It is
        // compared with the pane's own path because the previous issue's pane may still be up,
        // already read, when the wait begins.
        return [&body, path] {
            const IssueDetailView* pane = body.detailView();
            return pane && pane->issuePath() == path && pane->document()->everReadFromDisk();
        };
    };

    // Opening the 50 MB issue stalls the window about as long as opening a 50 KB one, and takes little
    // memory. The bound is loose for the sanitizer build: reading the whole file here takes minutes; the
    // benchmark holds the wall-clock figure.
    const qint64 ordinaryStall = longestStall([&] { click(u"WEB-001"_s); }, shown(ordinary));
    ASSERT_TRUE(body.detailView());
    QFile clear(u"/proc/self/clear_refs"_s);
    ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
    clear.write("5"); // the peak resident size starts again from now
    clear.close();
    // Read after the peak was reset. The difference taken below is then what opening this one
    // issue added, not what earlier work had once used.
    const qint64 residentBefore = statusKilobytes("VmRSS");
    const qint64 hugeStall = longestStall([&] { click(u"WEB-002"_s); }, shown(huge));
    const qint64 peakGrowth = statusKilobytes("VmHWM") - residentBefore;
    // The factor lets a slow build stretch both sides alike, and the fixed two seconds keep a very
    // short first measurement from making the bound tight: 40 ms for the small issue allows 2160
    // ms for the large one.
    EXPECT_LT(hugeStall, 4 * ordinaryStall + 2000) << "50 KB: " << ordinaryStall << " ms";
    // Reading all of it would not fit in this. The bytes alone are 50 MB, and 390,625 lines of 118
    // characters at two bytes each add about 92 MB of UTF-16 text, against a bound of roughly 105
    // MB.
    EXPECT_LT(peakGrowth, 100 * 1024) << "kB";

    IssueDetailView* pane = body.detailView();
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->issuePath(), huge);
    EXPECT_EQ(pane->titleLabel()->fullText(), u"긴 체크리스트"_s);
    EXPECT_EQ(pane->statusButton()->text(), u"todo"_s);
    // What was read is a small head, told in the strip over the body and at the end of the preview.
    const std::optional<MarkdownDocumentModel::Cut> cut = pane->document()->cut();
    // The cut is set only for a file that was read in part, so its presence is what marks the
    // document as a head. Its total must be the size of the whole file and not of what was read.
    ASSERT_TRUE(cut);
    EXPECT_LE(cut->shownBytes, MarkdownDocumentModel::defaultHeadLimit);
    EXPECT_EQ(cut->totalBytes, 50'000'000);
    FileHeadNotice* notice = pane->body()->headNotice();
    ASSERT_TRUE(notice->isVisible());
    // The sizes are told in decimal units: 50,000,000 bytes read as 50 MB.
    EXPECT_EQ(notice->label()->text(),
              u"파일이 커서 앞 66 KB만 읽었습니다(전체 50 MB). 나머지는 편집기에서 확인하세요"_s);
    EXPECT_TRUE(pane->body()->endMarker()->isVisible());
    EXPECT_EQ(pane->body()->endMarker()->text(), u"… 여기서 잘렸습니다"_s);
    // Both in orange on the pane's base colour, not in its text colour.
    const QColor orange = ViewStyle::tint(ViewStyle::TintRole::orange);
    EXPECT_TRUE(drawnIn(notice->label(), orange));
    EXPECT_TRUE(drawnIn(pane->body()->endMarker(), orange));
    QTest::mouseClick(notice->openButton(), Qt::LeftButton);
    // The fixture stands in for the outside editor and keeps the paths handed to it, so this shows
    // that the button passes on the whole file's path, exactly once.
    EXPECT_EQ(f.openedInEditor, QStringList{huge});

    // Neither the editor nor the status menu can write the head over the file; Ctrl+S does nothing.
    pane->modeButton()->click();
    // For a document read in part the mode button leads to a locked form in place of the editor.
    // Were it editable, a save would replace 50 MB with the few KB in memory.
    EXPECT_EQ(pane->body()->form(), MarkdownEditorBody::Form::locked);
    EXPECT_EQ(pane->body()->lockedNoticeView()->text(), MarkdownEditorBody::cutLockedNotice());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(pane->statusButton()->isEnabled());
    EXPECT_EQ(pane->statusButton()->toolTip(),
              u"파일이 커서 앞부분만 읽어 잠갔습니다 — 상태는 편집기에서 파일 전체를 열어 바꾸세요"_s);
    // Sent straight to the locked text, the widget that takes the editor's place in this form, so
    // the key goes the way it would for a user working there.
    QTest::keyClick(pane->body()->lockedText(), Qt::Key_S, Qt::ControlModifier);
    pane->modeButton()->click();
    // Choosing another issue makes the window leave the large one. If leaving wrote the pane's
    // text back, the comparison at the end would show it.
    click(u"WEB-001"_s);
    ASSERT_TRUE(f.settle());

    // The list row's menu refuses as the pane does: its status menu is off, and a status asked for anyway
    // is refused with the reason.
    std::unique_ptr<QMenu> menu(body.listPane()->contextMenu(rowOf(body, u"WEB-002"_s)));
    ASSERT_TRUE(menu);
    QAction* statuses = action(menu.get(), u"상태"_s);
    ASSERT_TRUE(statuses);
    EXPECT_FALSE(statuses->isEnabled());
    EXPECT_EQ(statuses->toolTip(),
              u"파일이 커서 앞부분만 읽어 잠갔습니다 — 상태는 편집기에서 파일 전체를 열어 바꾸세요"_s);
    // Calls the window directly because the disabled menu entry can no longer be triggered. The
    // refusal has to hold in the write path itself and not only in the menu.
    body.setStatus(*body.store().itemWithID(u"WEB-002"_s), IssueStatus::done());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(body.writeError(),
              u"파일이 커서 앞부분만 읽어 상태를 바꾸지 않았습니다 — 상태는 편집기에서 파일 전체를 열어 "
              u"바꾸세요: WEB-002-huge.md"_s);
    // The time is compared as well as the bytes, since a rewrite with the same content would pass
    // the byte comparison alone.
    EXPECT_EQ(QFileInfo(huge).lastModified(), modified);
    // Written as a plain truth test because EXPECT_EQ would print both 50 MB texts on a failure.
    EXPECT_TRUE(TempHome::readFile(huge) == before);
    EXPECT_EQ(QDir(f.folder).entryList(QDir::Files).size(), 2) << "no side file";
}

// Goes from a project with no issue folder through the setup sheet to a folder with rules and a
// board. It also checks that a triage session is left waiting for the main window, since the issue
// window only prepares it.
TEST(IssueTrackerWindow, SettingUpAProjectWritesItsFilesAndStartsTheTriageSession)
{
    IssueWindowFixture f;
    IssueTrackerBody& body = f.open();
    EXPECT_EQ(body.store().folderState(), IssueFolderState::unset());
    EXPECT_EQ(body.header()->folderLabel(), u"이슈"_s);
    EXPECT_FALSE(body.header()->newIssueButton()->isVisible());
    auto* notice = body.currentContent()->findChild<ContentUnavailableView*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title(), u"이슈 폴더를 지정하세요"_s);

    QPushButton* start = nullptr;
    // The notice offers more than one button, so the one wanted is picked by its label.
    for (QPushButton* b : notice->findChildren<QPushButton*>())
        if (b->text() == u"이슈 관리 시작하기"_s)
            start = b;
    ASSERT_TRUE(start);
    start->click();
    IssueSetupSheet* sheet = body.setupSheet();
    ASSERT_TRUE(sheet);
    // The sheet proposes the project's name, web, in upper case as the key.
    EXPECT_EQ(sheet->keyField()->text(), u"WEB"_s);
    // Typing keeps only ASCII letters and digits, upper-cased.
    sheet->keyField()->setText(u"ab-12"_s);
    EXPECT_EQ(sheet->keyField()->text(), u"AB12"_s);
    // Each character is allowed, yet the key is refused because it begins with a digit. The button
    // goes off, and the example line gives way to the rule.
    sheet->keyField()->setText(u"1ABC"_s);
    EXPECT_FALSE(sheet->startButton()->isEnabled());
    EXPECT_EQ(sheet->example()->text(), u"영문 2~6자"_s);
    sheet->keyField()->setText(u"web"_s);
    EXPECT_EQ(sheet->example()->text(), u"예) WEB-001-first-thing-to-do.md"_s);
    sheet->startButton()->click();
    // The sheet's work runs in the background, so the files, the folder state and the audit lines
    // below are complete only once the window has settled.
    ASSERT_TRUE(f.settle());

    EXPECT_TRUE(QFile::exists(f.folder + u"/README.md"_s));
    EXPECT_TRUE(QFile::exists(f.folder + u"/BOARD.md"_s));
    EXPECT_EQ(body.store().folderState(), IssueFolderState::ready(f.folder));
    // After the setup the pane shows the rules just written, so the user sees what was created
    // without looking for it.
    EXPECT_EQ(body.detail(), IssueDetail::reference(f.folder + u"/README.md"_s));
    EXPECT_EQ(body.header()->folderLabel(), u"web/issues"_s);
    EXPECT_TRUE(f.auditLines().contains(u"info\tissue setup for web: "_s + f.folder +
                                        u" key=WEB readme=true board=true"_s));
    EXPECT_TRUE(
        f.auditLines().contains(u"info\tissue triage session for web ("_s + f.folder + u", key=WEB)"_s));
    // The session is made in the controller, its instruction waiting in the composer for the main window.
    const QList<ProjectChat*> sessions = f.runtime->agentStore()->sessions(u"web"_s);
    // One press must make one session. Its text is checked in the composer because the instruction
    // is left there unsent, and its ID is what the main window is asked to present.
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_TRUE(sessions[0]->composerInput().startsWith(u"issues/README.md의 이슈 관리 규칙을 먼저 읽어."_s));
    EXPECT_EQ(f.runtime->windowTracker().pendingPresentSessionId(), sessions[0]->id());
    EXPECT_GE(f.mainWindowRequests, 1);
}

// Walks through three states of the folder: chosen but not there, there but empty, and cleared.
// The missing folder's path has to be shown, so that the user can tell which one is meant.
TEST(IssueTrackerWindow, FolderStatesShowTheirNoticeAndWayOut)
{
    IssueWindowFixture f;
    f.chooseIssueFolder(f.project + u"/nowhere"_s);
    IssueTrackerBody& body = f.open();
    auto* notice = body.currentContent()->findChild<ContentUnavailableView*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title(), u"폴더를 찾을 수 없습니다"_s);
    EXPECT_EQ(notice->description(), f.project + u"/nowhere"_s);
    EXPECT_EQ(body.header()->folderHelp(), u"이슈 폴더: "_s + f.project + u"/nowhere"_s);

    // Choosing a folder in the panel makes it the project's folder.
    QDir().mkpath(f.folder);
    // The answer is laid down before the dialog is asked for, because the call below opens the
    // folder panel and takes the answer from the fixture.
    f.dialogs.answerFolder(f.folder);
    body.chooseFolder();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(body.store().folderState(), IssueFolderState::ready(f.folder));
    // The folder exists and was read but holds no issue, which is a content of its own, apart from
    // the one for a search without a match.
    EXPECT_EQ(body.listPane()->content(), IssueListPane::Content::emptyFolder);
    EXPECT_EQ(f.auditLines().last(), u"info\tissue folder set for web: "_s + f.folder);

    body.clearFolder();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(body.store().folderState(), IssueFolderState::unset());
    // The last line is still the one from choosing the folder: clearing changes the state and adds
    // nothing to the log.
    EXPECT_EQ(f.auditLines().last(), u"info\tissue folder set for web: "_s + f.folder)
        << "clearing is not logged";
}

// Breaks the project folder in each way the fixture knows and repairs it again, without ever
// asking for a reload. Both the notice and the return of the list have to come from the folder
// watch.
TEST(IssueTrackerWindow, AProjectFolderMovedDeletedOrLockedIsToldAndTheListComesBackWithIt)
{
    IssueWindowFixture f;
    threeIssues(f);
    const QString aside = f.home.path() + u"/옮긴 곳"_s;
    // The value is read as a watch starts, so it is lowered just before the window opens and put
    // back right after. The watch made in between keeps checking every 50 ms, and those of later
    // tests start at the normal pace.
    ProjectFolderWatch::startingIntervalMs() = 50;
    IssueTrackerBody& body = f.open();
    ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs;
    ASSERT_EQ(rowOf(body, u"WEB-001"_s) >= 0, true);
    // Root obeys the mode bits here and on the threads that check the project folder.
    const WithoutFileOverride guard;
    // Each fault is undone at the end of its turn and the list must be back before the next
    // begins, so the cases share one window without one fault hiding another.
    for (const ProjectFolderFault& c : projectFolderFaults(f.project, aside)) {
        c.go();
        ContentUnavailableView* notice = nullptr;
        ASSERT_TRUE(TestWait::until([&] {
            // Looked up anew at each poll, as the content is replaced whenever the state changes
            // and may be absent for a moment. A pointer kept from an earlier poll could belong to
            // a notice already gone.
            notice =
                body.currentContent() ? body.currentContent()->findChild<ContentUnavailableView*>() : nullptr;
            return notice && notice->title() == c.title;
        })) << c.name;
        EXPECT_EQ(notice->description(), f.project + u'\n' + c.advice) << c.name;
        c.back();
        ASSERT_TRUE(TestWait::until([&] {
            return body.listPane()->isVisible() && rowOf(body, u"WEB-001"_s) >= 0;
        })) << c.name;
    }
}

// The issue folder itself moved away (the project still there): the window says it cannot find it, and reads
// it again by itself once it is back, without 새로고침.
TEST(IssueTrackerWindow, AnIssueFolderThatComesBackIsReadAgainByItself)
{
    IssueWindowFixture f;
    threeIssues(f);
    const QString aside = f.home.path() + u"/옮긴 이슈"_s;
    ProjectFolderWatch::startingIntervalMs() = 50;
    // A guard puts the interval back here because a failed ASSERT leaves the test early, and the
    // setting would otherwise stay at 50 ms for the tests that follow.
    const auto interval =
        qScopeGuard([] { ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs; });
    IssueTrackerBody& body = f.open();
    ASSERT_GE(rowOf(body, u"WEB-001"_s), 0);
    ASSERT_TRUE(QDir().rename(f.folder, aside));
    // The reload makes the window notice that the folder is gone. No second one follows once the
    // folder is back, so the return can only come from the window's own checking.
    body.reload();
    ContentUnavailableView* notice = nullptr;
    ASSERT_TRUE(TestWait::until([&] {
        notice =
            body.currentContent() ? body.currentContent()->findChild<ContentUnavailableView*>() : nullptr;
        return notice && notice->title() == u"폴더를 찾을 수 없습니다"_s;
    }));
    ASSERT_TRUE(QDir().rename(aside, f.folder));
    EXPECT_TRUE(TestWait::until([&] {
        return body.listPane()->isVisible() && rowOf(body, u"WEB-001"_s) >= 0;
    })) << "the window still says it cannot find the folder";
}

// Checks the number the sheet proposes, its refusal of a used one, the file it makes, and that a
// file which turned up in the meantime is kept.
TEST(IssueTrackerWindow, ANewIssueTakesTheNextNumberAndTheFoldersTemplate)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    body.openCreateSheet();
    IssueCreateSheet* sheet = body.createSheet();
    ASSERT_TRUE(sheet);
    // The files end at WEB-003, but the board has a row for WEB-009, so the highest number in use
    // is 9 and the next is 10. Going by the files alone would propose 4 and in time collide with
    // the board's row.
    EXPECT_EQ(sheet->numberField()->value(), 10) << "the board's WEB-009 counts";
    EXPECT_EQ(sheet->rationaleLabel()->text(), u"보드 행의 WEB-009 다음"_s);
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    EXPECT_EQ(sheet->blocker(), u"제목을 입력하세요"_s);
    sheet->titleField()->setText(u"Password Reset"_s);
    // The file name is the ID padded to three digits, then the title in lower case with its space
    // turned into a hyphen.
    EXPECT_EQ(sheet->fileNamePreview()->text(), u"WEB-010-password-reset.md"_s);
    sheet->numberField()->setValue(2);
    EXPECT_EQ(sheet->blocker(), u"WEB-002는 이미 쓰인 번호입니다 — 번호는 재사용하지 않습니다"_s);
    // Going back to a free number has to lift the block again, since the number was the only thing
    // wrong after the title was filled in.
    sheet->numberField()->setValue(10);
    ASSERT_TRUE(sheet->createButton()->isEnabled());
    sheet->createButton()->click();
    ASSERT_TRUE(f.settle());

    const QString path = f.folder + u"/WEB-010-password-reset.md"_s;
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(f.read(u"WEB-010-password-reset.md"_s).startsWith(u"# WEB-010 · Password Reset\n"_s));
    EXPECT_EQ(body.detail(), IssueDetail::issue(path));
    ASSERT_TRUE(body.detailView());
    EXPECT_EQ(body.detailView()->parsed().id, u"WEB-010"_s);
    EXPECT_TRUE(f.auditLines().contains(u"info\tissue created: WEB-010-password-reset.md (web)"_s));

    // A file that appeared since the sheet opened is never written over.
    body.createIssue(u"WEB-010-password-reset.md"_s, u"# x\n"_s, false);
    // The refusal is told in a sheet, so the test waits for that one sheet to be open before it
    // looks at the text.
    ASSERT_TRUE(TestWait::until([&] { return f.dialogs.openSheets() == 1; }));
    EXPECT_EQ(body.writeError(),
              u"같은 이름의 파일이 이미 있어 만들지 않았습니다: WEB-010-password-reset.md"_s);
    // The file still begins with the heading of the first creation and not with the "# x" the
    // second call carried.
    EXPECT_TRUE(f.read(u"WEB-010-password-reset.md"_s).startsWith(u"# WEB-010"_s));
}

// One pick from a row's menu must reach two files: the issue's own table and, after it, the
// board's row and summary. The audit log gets a line for each of the two writes.
TEST(IssueTrackerWindow, AStatusChangedFromTheListRewritesTheFileAndTheBoard)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    const int row = rowOf(body, u"WEB-002"_s);
    ASSERT_GE(row, 0);
    // The caller owns the menu it is handed, so the pointer frees it at the end of the test. It is
    // never popped up; its entries are found by their text and triggered.
    std::unique_ptr<QMenu> menu(body.listPane()->contextMenu(row));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(action(menu.get(), u"에이전트에게 넘기기"_s));
    QAction* done = action(menu.get(), u"done"_s);
    ASSERT_TRUE(done);
    EXPECT_FALSE(action(menu.get(), u"상태 없음"_s)) << "no status is never offered";
    done->trigger();
    // The board is written after the issue file and by a separate step, so waiting for its row
    // implies that the edit before it is done.
    ASSERT_TRUE(TestWait::until(
        [&] { return f.read(u"BOARD.md"_s).contains(u"| WEB-002 | WEB-002 작업 | `done` |"_s); }));
    ASSERT_TRUE(f.settle());

    EXPECT_TRUE(f.read(u"WEB-002-signup.md"_s).contains(u"| 상태 | `done` |"_s));
    const QString board = f.read(u"BOARD.md"_s);
    EXPECT_TRUE(board.contains(u"| `todo` | 1 |"_s)) << board.toStdString();
    EXPECT_TRUE(board.contains(u"| `doing` | 1 |"_s));
    EXPECT_TRUE(board.contains(u"| `done` | 1 |"_s));
    EXPECT_TRUE(board.contains(u"| 합계 | 4 |"_s)) << "a total names no status and keeps its figure";
    const QStringList lines = f.auditLines();
    EXPECT_TRUE(lines.contains(u"info\tissue status=done from list: WEB-002-signup.md (web)"_s));
    EXPECT_TRUE(lines.contains(u"info\tboard synced (auto) (web): status=2 added=0 summary=3"_s))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(body.store().itemWithID(u"WEB-002"_s)->doc.status(), u"done"_s);
}

// The edit and the board sync run off the main thread; two picks in a row, the second before the first is
// written, both reach the files and the board, and the last board sync sees both.
TEST(IssueTrackerWindow, TwoStatusPicksInARowBothReachTheBoard)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    // The item found in the store is passed on as it is now; the second pick below is made from
    // the same reading, before the first one's result has come back.
    body.setStatus(*body.store().itemWithID(u"WEB-001"_s), IssueStatus::done());
    EXPECT_TRUE(body.isWriting()) << "the edit runs on the pool";
    // No event loop runs between the two picks, so the second is certain to be asked for while the
    // first is unfinished.
    body.setStatus(*body.store().itemWithID(u"WEB-002"_s), IssueStatus::review());
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.read(u"WEB-001-login.md"_s).contains(u"| 상태 | `done` |"_s));
    EXPECT_TRUE(f.read(u"WEB-002-signup.md"_s).contains(u"| 상태 | `review` |"_s));
    // Read only after the window settled: a board sync working from the folder as it was before
    // the second edit would leave WEB-002 at its old status.
    const QString board = f.read(u"BOARD.md"_s);
    EXPECT_TRUE(board.contains(u"| WEB-001 | WEB-001 작업 | `done` |"_s)) << board.toStdString();
    EXPECT_TRUE(board.contains(u"| WEB-002 | WEB-002 작업 | `review` |"_s)) << board.toStdString();
    EXPECT_EQ(body.store().itemWithID(u"WEB-002"_s)->doc.status(), u"review"_s);
    EXPECT_EQ(body.writeError(), std::nullopt);
}

// Covers the ways the list can be narrowed: the search text, the status chips and a collapsed
// heading. Board rows without a file drop out as soon as a search or a chip is active, but stay
// when another heading is collapsed.
TEST(IssueTrackerWindow, SearchAndStatusChipsNarrowTheList)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    EXPECT_EQ(shownIDs(body), (QStringList{u"# M1 · 로그인"_s, u"WEB-001"_s, u"WEB-002"_s, u"# M2 · 리포트"_s,
                                           u"WEB-003"_s, u"board:WEB-009"_s}));
    // The spaces around the word are ignored. Were they matched, nothing in the folder would
    // contain them and the list would be empty.
    body.header()->searchField()->setText(u"  리포트 "_s);
    EXPECT_EQ(shownIDs(body), (QStringList{u"# M2 · 리포트"_s, u"WEB-003"_s}));
    body.header()->searchField()->setText(u"zzz"_s);
    EXPECT_EQ(body.listPane()->content(), IssueListPane::Content::noMatch);
    body.header()->searchField()->clear();

    const QList<FilterChip*> chips = body.header()->chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0]->title(), u"전체"_s);
    EXPECT_EQ(chips[1]->title(), u"todo"_s);
    EXPECT_EQ(chips[1]->count(), 2);
    chips[2]->click(); // doing
    EXPECT_EQ(shownIDs(body), (QStringList{u"# M1 · 로그인"_s, u"WEB-001"_s}))
        << "board rows go with any filter";
    // Chips add up, so with doing already on this shows both statuses. The chips are fetched again
    // rather than taken from the list above, as a changed filter may have had them made anew.
    body.header()->chips()[1]->click(); // and todo
    EXPECT_EQ(shownIDs(body), (QStringList{u"# M1 · 로그인"_s, u"WEB-001"_s, u"WEB-002"_s, u"# M2 · 리포트"_s,
                                           u"WEB-003"_s}));
    body.header()->chips()[0]->click();
    EXPECT_TRUE(body.statusFilter().isEmpty());

    // Row 0 is the first milestone's heading, and activating a heading folds its issues away but
    // keeps the heading itself. WEB-009 is back because no filter is active any more.
    body.listPane()->activate(0); // collapse M1
    EXPECT_EQ(shownIDs(body),
              (QStringList{u"# M1 · 로그인"_s, u"# M2 · 리포트"_s, u"WEB-003"_s, u"board:WEB-009"_s}));
}

// Follows one pane through a typed edit that is saved, a status change that the disk refuses, and
// the same change once the disk allows it. Only the writes that took place may leave an audit
// line.
TEST(IssueTrackerWindow, TheDetailPaneSavesEditsAndChangesStatusOnlyWhenWritten)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    IssueDetailView* pane = openIssue(body, u"WEB-001"_s);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->statusButton()->text(), u"doing"_s);
    pane->modeButton()->click();
    EXPECT_FALSE(pane->body()->previewMode());
    QPlainTextEdit* editor = pane->body()->editor();
    editor->moveCursor(QTextCursor::End);
    // Hangul arrives as an input method's commit, as a Korean keyboard sends it (key events carry Latin
    // only).
    QInputMethodEvent commit;
    commit.setCommitString(u"- [ ] 새 단계"_s);
    // Delivered directly to the editor, so the commit reaches its input-method handling without a
    // real input method running on the test machine.
    QCoreApplication::sendEvent(editor, &commit);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(pane->document()->isDirty());
    ASSERT_TRUE(TestWait::until([&] { return pane->saveControls()->saveButton()->isEnabled(); }));
    pane->saveControls()->saveButton()->click();
    // Each step runs on the folder's lane; the pane is settled when its document is.
    const auto settled = [&] { return TestWait::until([&] { return !pane->document()->isBusy(); }); };
    ASSERT_TRUE(settled());
    EXPECT_TRUE(f.read(u"WEB-001-login.md"_s).endsWith(u"- [ ] 새 단계\n"_s));

    // A write that cannot happen is neither audited nor reported.
    const QString path = f.folder + u"/WEB-001-login.md"_s;
    // Both are closed on purpose. A save that writes a new file and renames it needs only the
    // folder to be writable, and one that writes in place needs only the file.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    QFile::setPermissions(f.folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        // Root ignores the mode bits, so that power is put aside while the write is tried. The
        // block ends before the permissions are restored.
        const WithoutFileOverride guard;
        pane->setStatus(IssueStatus::review());
        ASSERT_TRUE(settled());
    }
    // Opened up again so that the second try can write, and so that the folder does not stay
    // locked after the test.
    QFile::setPermissions(f.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(f.auditLines().contains(u"info\tissue 상태=review: WEB-001-login.md (web)"_s));
    // The refused change must leave no half-written file: the status cell still has the word it
    // had.
    EXPECT_TRUE(f.read(u"WEB-001-login.md"_s).contains(u"`doing`"_s));

    // Reads the file once more, so that the second pick starts from what is on the disk and not
    // from whatever the refused write left in the document.
    pane->document()->load();
    pane->setStatus(IssueStatus::review());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(f.read(u"WEB-001-login.md"_s).contains(u"| 상태 | `review` |"_s));
    EXPECT_TRUE(f.auditLines().contains(u"info\tissue 상태=review: WEB-001-login.md (web)"_s));
}

// The agent's write and the pick follow each other directly, so the pane cannot have heard of the
// change. Picking has to compare with the disk first. With unsaved edits it stops and raises a
// conflict, and with none it takes the agent's text and sets the status on that.
TEST(IssueTrackerWindow, APanesStatusPickLooksAtTheDiskBeforeItWrites)
{
    // One run of the same steps, with or without edits waiting in the pane, and what must be found
    // in the file afterwards.
    struct Case {
        const char* name;
        bool edits;     // unsaved edits in the pane when the agent writes
        QString status; // the status cell the file holds afterwards
        bool conflict;
    };
    const Case cases[] = {
        {"edits under the agent's write stay unsaved", true, u"`doing`"_s, true},
        {"a clean pane rewrites the agent's text", false, u"`review`"_s, false},
    };
    for (const Case& c : cases) {
        IssueWindowFixture f;
        threeIssues(f);
        IssueTrackerBody& body = f.open();
        IssueDetailView* pane = openIssue(body, u"WEB-003"_s);
        ASSERT_TRUE(pane) << c.name;
        MarkdownDocumentModel* doc = pane->document();
        if (c.edits)
            doc->setText(doc->text() + u"내 메모\n"_s);
        // The agent writes, and the pick comes before the watch has said so.
        const QString agent =
            IssueWindowFixture::issue(u"WEB-003"_s, u"주간 리포트"_s, u"doing"_s, u"M2 · 리포트"_s) +
            u"에이전트가 쓴 줄\n"_s;
        f.write(u"WEB-003-report.md"_s, agent);
        pane->setStatus(IssueStatus::review());
        ASSERT_TRUE(TestWait::until([&] { return !doc->isBusy(); })) << c.name;
        const QString now = f.read(u"WEB-003-report.md"_s);
        EXPECT_TRUE(now.contains(u"에이전트가 쓴 줄"_s)) << c.name;
        EXPECT_FALSE(now.contains(u"내 메모"_s)) << c.name;
        // With edits the cell keeps the agent's doing, since nothing was written. Without them it
        // reads review, while the agent's extra line is still there.
        EXPECT_TRUE(now.contains(u"| 상태 | "_s + c.status + u" |"_s)) << c.name << "\n" << now.toStdString();
        EXPECT_EQ(doc->conflict() == DocumentConflict::externalChange, c.conflict) << c.name;
    }
}

namespace {

// Finds a relation chip by the issue ID it shows, or gives null. Chips are made again after a
// reload, so the result is used at once and asked for again later.
QToolButton* chip(IssueDetailView* pane, const QString& id)
{
    for (QToolButton* each : pane->relationChips())
        if (each->text() == id)
            return each;
    return nullptr;
}

} // namespace

// The folder changes around an open issue while its own file stays as it was. The pane has to keep
// its document and still redraw what depends on the other files: the relation chips and the
// statuses on offer.
TEST(IssueTrackerWindow, TheOpenPaneFollowsWhatAReloadFindsAroundItsIssue)
{
    IssueWindowFixture f;
    threeIssues(f);
    f.write(u"WEB-004-export.md"_s,
            IssueWindowFixture::issue(u"WEB-004"_s, u"내보내기"_s, u"todo"_s, u"M2 · 리포트"_s,
                                      {{u"선행"_s, u"`WEB-003` · `WEB-404`"_s}}));
    IssueTrackerBody& body = f.open();
    IssueDetailView* pane = openIssue(body, u"WEB-004"_s);
    ASSERT_TRUE(pane);
    // Both names come from the 선행 cell of WEB-004. A chip is there even for an issue without a
    // file, and it is disabled because there is nothing to open.
    ASSERT_TRUE(chip(pane, u"WEB-003"_s) && chip(pane, u"WEB-404"_s));
    EXPECT_FALSE(chip(pane, u"WEB-003"_s)->icon().isNull()) << "one-sided: the ⚠ note";
    EXPECT_FALSE(chip(pane, u"WEB-404"_s)->isEnabled());

    // The agent fixes the other side, makes the missing issue, and uses a new status word.
    f.write(u"WEB-003-report.md"_s,
            IssueWindowFixture::issue(u"WEB-003"_s, u"주간 리포트"_s, u"todo"_s, u"M2 · 리포트"_s,
                                      {{u"후행"_s, u"`WEB-004`"_s}}));
    // This file makes the missing issue real, names WEB-004 back, and brings in a status word that
    // no other file in the folder uses.
    f.write(u"WEB-404-missing.md"_s, IssueWindowFixture::issue(u"WEB-404"_s, u"새 이슈"_s, u"parked"_s,
                                                               QString(), {{u"후행"_s, u"`WEB-004`"_s}}));
    body.reload();
    ASSERT_TRUE(f.settle());
    // The pointer is compared, not the content: a pane made anew would lose the text being edited,
    // the cursor and the undo steps.
    ASSERT_EQ(body.detailView(), pane) << "the same pane keeps its buffer";
    // The chips are made again from what the reload found.
    ASSERT_TRUE(TestWait::until([&] {
        // Waits for the one thing that has to differ, WEB-404 becoming clickable. The same chips
        // also exist for a while in their old form, so their presence alone would say nothing.
        return chip(pane, u"WEB-003"_s) && chip(pane, u"WEB-404"_s) && chip(pane, u"WEB-404"_s)->isEnabled();
    }));
    EXPECT_TRUE(chip(pane, u"WEB-003"_s)->icon().isNull());
    EXPECT_EQ(chip(pane, u"WEB-003"_s)->toolTip(), u"이 이슈로 이동"_s);
    EXPECT_TRUE(chip(pane, u"WEB-404"_s)->isEnabled());
    QStringList offered;
    for (QAction* a : pane->statusButton()->menu()->actions())
        offered.append(a->text());
    // The menu was filled before "parked" was known, so finding it here shows that the menu
    // follows the words in use and is not a fixed list.
    EXPECT_TRUE(offered.contains(u"parked"_s)) << offered.join(u", "_s).toStdString();
}

// Two ways for the editor's text to reach the disk, the timed save and Ctrl+S. After the first the
// list row has to show the new status without a reload being asked for.
TEST(IssueTrackerWindow, AnAutosaveUpdatesTheListAndCtrlSSaves)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    IssueDetailView* pane = openIssue(body, u"WEB-002"_s);
    ASSERT_TRUE(pane);
    MarkdownDocumentModel* doc = pane->document();

    // Typed in the editor and left to the autosave: the list follows without Ctrl+R.
    doc->setText(QString(doc->text()).replace(u"| 상태 | `todo` |"_s, u"| 상태 | `review` |"_s));
    // Starts the wait that typing would start, since the text above was set by code and not by
    // keys.
    doc->scheduleAutosave();
    ASSERT_TRUE(TestWait::until([&] { return !doc->isDirty(); }));
    const auto rowStatus = [&] {
        // The row is found again at each poll, because the reload that follows the save fills the
        // model anew. A row missing for a moment gives an empty text and not a failure.
        const int row = rowOf(body, u"WEB-002"_s);
        return row < 0 ? QString()
                       : body.listPane()->model()->rowAt(row).item.doc.status().value_or(QString());
    };
    EXPECT_TRUE(TestWait::until([&] { return rowStatus() == u"review"_s; })) << rowStatus().toStdString();

    // Ctrl+S in the editor writes at once, as the save button does.
    QPlainTextEdit* editor = editAtTheEnd(pane);
    QTest::keyClicks(editor, u"memo"_s);
    ASSERT_TRUE(doc->isDirty());
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    // Checked before the loop runs again: the key press itself must start the save, where the
    // autosave would still be waiting out its delay.
    EXPECT_TRUE(doc->isBusy()) << "the save starts at once";
    ASSERT_TRUE(TestWait::until([&] { return !doc->isBusy(); }));
    EXPECT_FALSE(doc->isDirty());
    EXPECT_TRUE(f.read(u"WEB-002-signup.md"_s).endsWith(u"memo"_s));
}

// A status picked from the list row's menu while the issue is open in its editor. The status edit reads,
// rewrites and writes the file on its folder's lane: a program outside vorn (the agent) can still write
// between the read and the write, and the typed text of the open editor waits behind it on the lane. The
// edit sees that the file is no longer what it read and sets the status on it again: neither is written
// over.
TEST(IssueTrackerWindow, WhatLandsWhileAListStatusEditIsHeldIsNotWrittenOver)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    IssueDetailView* pane = openIssue(body, u"WEB-002"_s);
    ASSERT_TRUE(pane);
    MarkdownDocumentModel* doc = pane->document();
    QPlainTextEdit* editor = editAtTheEnd(pane);
    ASSERT_TRUE(editor);

    // The two semaphores hold the edit at one exact point. The hook releases the first to say that
    // the file was read and then blocks on the second until the test has made its outside changes.
    QSemaphore read;
    QSemaphore release;
    int held = 0;
    // Set for the whole process and called from the thread that does the edit, so blocking here
    // stops that folder's lane while the main thread goes on.
    IssueWrite::beforeWriteBack() = [&](const QString& path) {
        // Only the first write-back of this one file is held. Because of the order of the two
        // tests, other files are not counted, and a second attempt raises the count but passes
        // straight through, otherwise it would wait for a release that never comes.
        if (!path.endsWith(u"WEB-002-signup.md"_s) || held++ > 0)
            return;
        read.release();
        release.acquire();
    };
    // The hook refers to local variables of this test, so it has to be gone before they are, also
    // when an ASSERT ends the test early.
    const auto unhook = qScopeGuard([] { IssueWrite::beforeWriteBack() = {}; });
    body.setStatus(*body.store().itemWithID(u"WEB-002"_s), IssueStatus::done());
    ASSERT_TRUE(TestWait::until([&] { return read.available() > 0; })) << "the edit read the file";
    read.acquire();
    // Both land while the edit holds what it read.
    f.write(u"WEB-002-signup.md"_s, f.read(u"WEB-002-signup.md"_s) + u"에이전트가 쓴 줄\n"_s);
    QTest::keyClicks(editor, u"typed while it ran"_s);
    doc->scheduleAutosave();
    // Gives the autosave time to come due and line up behind the held edit on the lane, so that
    // both really are pending when the edit goes on.
    QTest::qWait(300);
    release.release();
    ASSERT_TRUE(f.settle());
    // Either outcome ends the wait: the typed text was saved, or the document stopped with a
    // conflict. Which one comes depends on whether the pane heard of the outside change before its
    // save ran.
    ASSERT_TRUE(TestWait::until([&] { return !doc->isDirty() || doc->conflict().has_value(); }));

    const QString now = f.read(u"WEB-002-signup.md"_s);
    EXPECT_TRUE(now.contains(u"에이전트가 쓴 줄"_s)) << now.toStdString();
    EXPECT_TRUE(now.contains(u"| 상태 | `done` |"_s)) << now.toStdString();
    EXPECT_EQ(body.writeError(), std::nullopt);
    // The first call was the one held. A second can only come from the edit finding the file
    // changed, reading it again and reaching the write-back once more.
    EXPECT_GE(held, 2) << "the edit read the file again";
    // The typed text is on disk, or kept in the editor with the change from outside shown beside it.
    EXPECT_TRUE(now.contains(u"typed while it ran"_s) ||
                (doc->text().contains(u"typed while it ran"_s) &&
                 doc->conflict() == DocumentConflict::externalChange))
        << now.toStdString();
}

// Once the badge is up the pane's text is older than the file, so nothing that normally flushes
// the pane may write it. The edits are kept elsewhere, and a status picked from the list works on
// the file as it is.
TEST(IssueTrackerWindow, AnExternalChangeUnderEditsRaisesTheBadgeAndNoFlushWritesOverIt)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    IssueDetailView* pane = openIssue(body, u"WEB-003"_s);
    ASSERT_TRUE(pane);
    MarkdownDocumentModel* doc = pane->document();
    doc->setText(doc->text() + u"내 메모\n"_s);
    const QString agent =
        IssueWindowFixture::issue(u"WEB-003"_s, u"주간 리포트"_s, u"doing"_s, u"M2 · 리포트"_s) +
        u"에이전트가 쓴 줄\n"_s;
    f.write(u"WEB-003-report.md"_s, agent);
    // No reload is asked for; the document has to learn of the outside write by itself.
    ASSERT_TRUE(TestWait::until([&] { return doc->conflict() == DocumentConflict::externalChange; }));
    EXPECT_EQ(pane->conflictBadge()->title(), u"외부에서 변경됨"_s);
    EXPECT_FALSE(pane->statusButton()->isEnabled());

    // A hand-off flushes the pane: the agent's text stays, the edits go to a copy in the state folder.
    body.handOff(f.folder + u"/WEB-003-report.md"_s);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.read(u"WEB-003-report.md"_s), agent);
    // Hidden files are looked for too, so a side file under a dotted name in the issue folder
    // would not go unnoticed. The folder belongs to the project and must not collect such copies.
    EXPECT_TRUE(QDir(f.folder).entryList({u"*.unsaved*"_s}, QDir::Files | QDir::Hidden).isEmpty());
    const QString rescue = UnsavedEdits::folders().first();
    const QStringList sideFiles = QDir(rescue).entryList({u"*.unsaved*"_s}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(sideFiles.size(), 1);
    // The copy ends with the note that was typed, so the edits were set aside complete and not
    // merely announced.
    EXPECT_TRUE(QString::fromUtf8(TempHome::readFile(rescue + u'/' + sideFiles[0])).endsWith(u"내 메모\n"_s));
    EXPECT_TRUE(f.auditLines().contains(u"info\tissue session for 'WEB-003-report.md' (web)"_s));

    // A status change from the list writes on top of the agent's text, not the stale buffer.
    body.setStatus(*body.store().itemWithID(u"WEB-003"_s), IssueStatus::review());
    ASSERT_TRUE(f.settle());
    const QString now = f.read(u"WEB-003-report.md"_s);
    EXPECT_TRUE(now.contains(u"| 상태 | `review` |"_s));
    EXPECT_TRUE(now.contains(u"에이전트가 쓴 줄"_s));
    // The list's edit starts from the disk, so the pane's unsaved note cannot slip into the file
    // along with the new status.
    EXPECT_FALSE(now.contains(u"내 메모"_s));
}

// Opens the sync sheet, compares its summary texts with the plan, applies it and checks the board.
// Two of the five issues have no row yet, so the sheet has something to add as well as something
// to change.
TEST(IssueTrackerWindow, TheBoardSyncSheetShowsThePlanAndAppliesIt)
{
    IssueWindowFixture f;
    threeIssues(f);
    f.write(u"WEB-004-export.md"_s,
            IssueWindowFixture::issue(u"WEB-004"_s, u"내보내기"_s, u"todo"_s, u"M2 · 리포트"_s));
    f.write(u"WEB-005-import.md"_s,
            IssueWindowFixture::issue(u"WEB-005"_s, u"가져오기"_s, u"todo"_s, u"M2 · 리포트"_s));
    IssueTrackerBody& body = f.open();
    body.header()->boardSyncButton()->click();
    ASSERT_TRUE(TestWait::until([&] { return body.boardSyncSheet() != nullptr; }));
    IssueBoardSyncSheet* sheet = body.boardSyncSheet();
    ASSERT_TRUE(sheet->applyButton()->isEnabled());
    QStringList texts;
    // Gathers the text of all labels in the sheet, so the checks ask for the wording and do not
    // depend on where in the sheet it stands.
    for (QLabel* label : sheet->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"상태 1건"_s));
    EXPECT_TRUE(texts.contains(u"보드에 없던 이슈 2건을 추가"_s));
    EXPECT_TRUE(texts.contains(u"WEB-004 · WEB-005"_s));
    // Asked relative to the sheet, so the answer is about the note itself and does not depend on
    // the sheet being on the screen.
    EXPECT_FALSE(sheet->replannedNotice()->isVisibleTo(sheet));
    sheet->applyButton()->click();
    ASSERT_TRUE(f.settle());
    // The sheet goes away through the event loop after the board was written, so its end is waited
    // for and not expected at once.
    EXPECT_TRUE(TestWait::until([&] { return !body.boardSyncSheet(); })) << "the sheet closes";
    const QString board = f.read(u"BOARD.md"_s);
    EXPECT_TRUE(board.contains(u"| WEB-001 | WEB-001 작업 | `doing` |"_s));
    // The new rows follow the table's last row in the order of their issues.
    EXPECT_TRUE(board.contains(u"| WEB-009 | WEB-009 작업 | `todo` |\n"
                               u"| [WEB-004](WEB-004-export.md) | 내보내기 | `todo` |\n"
                               u"| [WEB-005](WEB-005-import.md) | 가져오기 | `todo` |\n"_s))
        << board.toStdString();
    // The wording differs from the sync that follows a status pick, which has "(auto)" in its
    // line, so the log tells a sync the user pressed from one that ran by itself.
    EXPECT_TRUE(f.auditLines().contains(u"info\tboard synced (web): status=1 added=2 summary=1"_s))
        << f.auditLines().join(u'\n').toStdString();
}

// "보드 맞추기…" over a board whose milestone section holds its table without the separator row: the sheet
// says the issue could not go in for want of a table in that section, naming it, not that the section is
// missing; an issue whose milestone has no section is told as before.
TEST(IssueTrackerWindow, TheBoardSyncSheetTellsASectionWithoutATableFromAMissingSection)
{
    IssueWindowFixture f;
    f.write(u"WEB-001-login.md"_s, IssueWindowFixture::issue(u"WEB-001"_s, u"로그인"_s, u"todo"_s, u"M0"_s));
    f.write(u"WEB-002-signup.md"_s, IssueWindowFixture::issue(u"WEB-002"_s, u"가입"_s, u"todo"_s, u"M7"_s));
    // The row of headings is followed directly by a data row. Without the line of dashes Markdown
    // does not see a table, so WEB-001 cannot be placed although its section exists, while WEB-002
    // names a milestone that has no section at all.
    f.write(u"BOARD.md"_s,
            u"# 이슈 보드\n\n## M0\n\n| ID | 제목 | 상태 |\n| WEB-001 | 로그인 | `todo` |\n"_s);
    f.chooseIssueFolder();
    IssueTrackerBody& body = f.open();
    body.header()->boardSyncButton()->click();
    ASSERT_TRUE(TestWait::until([&] { return body.boardSyncSheet() != nullptr; }));
    QStringList texts;
    for (QLabel* label : body.boardSyncSheet()->findChildren<QLabel*>())
        texts.append(label->text());
    // The full sentence is compared because the two causes need different repairs: a missing
    // separator line here, a missing section in the next check.
    EXPECT_TRUE(texts.contains(u"마일스톤 섹션에 이슈 표가 없어 못 넣은 이슈: WEB-001 — 표는 앱이 만들지 "
                               u"않습니다. ‘M0’ 섹션의 표에는 구분 줄(|---|)이 없어 표로 읽지 않았습니다."_s))
        << texts.join(u'\n').toStdString();
    EXPECT_TRUE(
        texts.contains(u"마일스톤 섹션이 없어 못 넣은 이슈: WEB-002 — 섹션은 앱이 만들지 않습니다."_s))
        << texts.join(u'\n').toStdString();
}

// The unsaved dot promises an automatic save only while one is coming: under an outside change it says that
// the automatic save has stopped.
TEST(IssueTrackerWindow, TheUnsavedDotSaysTheAutomaticSaveStoppedUnderAnOutsideChange)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    body.selectIssue(u"WEB-002"_s);
    IssueDetailView* pane = body.detailView();
    ASSERT_TRUE(pane);
    MarkdownDocumentModel* doc = pane->document();
    // The pane exists as soon as the issue is chosen but is filled only after its file was read.
    // Text set before that would be lost to, or clash with, the first reading.
    ASSERT_TRUE(TestWait::until([&] { return doc->everReadFromDisk() && !doc->isBusy(); }));
    // A whole minute, counted in seconds, so the autosave cannot run before the outside change
    // arrives. A save in between would clear the unsaved state this test looks at.
    doc->autosaveDebounce = 60;
    doc->setText(doc->text() + u"내 메모\n"_s);
    EXPECT_EQ(pane->dirtyDot()->toolTip(), u"저장되지 않은 변경 (곧 자동 저장)"_s);
    f.write(u"WEB-002-signup.md"_s,
            IssueWindowFixture::issue(u"WEB-002"_s, u"가입 절차"_s, u"doing"_s, u"M1 · 로그인"_s));
    ASSERT_TRUE(TestWait::until([&] { return doc->conflict() == DocumentConflict::externalChange; }));
    EXPECT_EQ(pane->dirtyDot()->toolTip(),
              u"저장되지 않은 변경 — 외부에서 변경되어 자동 저장을 멈췄습니다"_s);
    // A dot has no text of its own, so a screen reader has only the accessible name to go by. It
    // must change together with the tool tip.
    EXPECT_EQ(pane->dirtyDot()->accessibleName(), pane->dirtyDot()->toolTip());
    EXPECT_TRUE(pane->dirtyDot()->isVisible());
}

// A 20 MB BOARD.md, its tables before or after twenty megabytes of notes, or with a last line that is not
// UTF-8: a status picked from a list row's menu reaches the board, which the board's view shows, or the
// window says why it did not; "보드 맞추기…", asked at once, answers for the board as it is once that status
// is in it (never "it matches" about the board before), or says it could not read it.
TEST(IssueTrackerWindow, AStatusPickedBesideATwentyMegabyteBoardReachesItOrSaysWhyNot)
{
    const struct {
        const char* name;
        bool notesFirst;
        bool unreadable;
    } cases[] = {
        {"tables first", false, false},
        {"notes first", true, false},
        {"a last line that is not UTF-8", false, true},
    };
    // Each case has its own folder and window. The first two must end with the status on the
    // board, and the third with the reason why it is not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IssueWindowFixture f;
        for (const QString& id : {u"WEB-001"_s, u"WEB-002"_s})
            f.write(id + u"-x.md"_s, IssueWindowFixture::issue(id, id + u" 작업"_s, u"todo"_s, u"M1"_s));
        const QByteArray tables =
            IssueWindowFixture::board({{u"M1"_s, {u"WEB-001"_s, u"WEB-002"_s}}}).toUtf8();
        QByteArray notes = "\n## 기록\n\n";
        // Adds one line of notes at a time until the block has passed 20,000,000 bytes, so it ends
        // on a whole line.
        while (notes.size() < 20'000'000)
            notes += "- 회의에서 정한 것을 적어 둔 줄 "
                     "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n";
        // For notes first, the fixture's board is cut from its summary heading on and its title is
        // written again above the notes, so the title does not appear twice. In the unreadable
        // case the byte 0xff is added at the very end: it never occurs in UTF-8, and a check of
        // the head alone would miss it.
        const QByteArray board = c.notesFirst
                                     ? "# 이슈 보드\n" + notes + "\n" + tables.mid(tables.indexOf("## 요약"))
                                     : tables + notes + (c.unreadable ? "\xff\n" : "");
        const QString boardPath = f.home.writeFile(u"web/issues/BOARD.md"_s, board);
        f.chooseIssueFolder();
        IssueTrackerBody& body = f.open();
        // The board's view is opened before the status is picked, so that at the end it can be
        // seen to follow a write it did not make itself.
        body.header()->boardButton()->click();
        ASSERT_TRUE(
            TestWait::until([&] { return body.referenceView() && body.referenceView()->isLoaded(); }));

        std::unique_ptr<QMenu> menu(body.listPane()->contextMenu(rowOf(body, u"WEB-001"_s)));
        ASSERT_TRUE(menu);
        QAction* done = action(menu.get(), u"done"_s);
        ASSERT_TRUE(done);
        done->trigger();
        if (c.unreadable) {
            ASSERT_TRUE(f.settle());
            // The issue file itself was written. Only the second step, carrying the status over to
            // the board, failed, and the message says just that.
            EXPECT_TRUE(f.auditLines().contains(u"info\tissue status=done from list: WEB-001-x.md (web)"_s));
            EXPECT_EQ(body.writeError(),
                      u"BOARD.md를 읽지 못해 상태를 보드에 옮기지 못했습니다 — UTF-8 텍스트가 아닙니다: "_s +
                          boardPath);
            body.header()->boardSyncButton()->click();
            const QString unread = u"BOARD.md를 읽지 못했습니다 — UTF-8 텍스트가 아닙니다: "_s + boardPath;
            // The earlier message is still set when the button is pressed, so the wait is for the
            // new text and not for the presence of a message.
            EXPECT_TRUE(TestWait::until([&] { return body.writeError() == unread; }))
                << body.writeError()->toStdString();
            EXPECT_EQ(body.boardSyncSheet(), nullptr);
            continue;
        }
        // Pressed with no wait after the pick, so the status may still be on its way to the board.
        // The plan has to be made after that write, or the sheet would answer for a board that is
        // about to change.
        body.header()->boardSyncButton()->click();
        ASSERT_TRUE(TestWait::until([&] { return body.boardSyncSheet() != nullptr; }));
        // What the sheet answers is about the board as it is when it opens.
        const QByteArray now = TempHome::readFile(boardPath);
        EXPECT_TRUE(now.contains("| WEB-001 | WEB-001 작업 | `done` |")) << "the sheet answered first";
        EXPECT_FALSE(body.boardSyncSheet()->applyButton()->isEnabled());
        EXPECT_FALSE(IssueBoardSyncSheet::hasChanges(body.boardSyncSheet()->plan()));
        body.boardSyncSheet()->reject();
        // All of the notes must be found as one unbroken run, which shows that rewriting a row
        // left the other twenty megabytes as they were.
        EXPECT_TRUE(now.contains(notes)) << "the notes stay";
        EXPECT_TRUE(f.auditLines().join(u'\n').contains(u"info\tboard synced (auto) (web): status=1"_s));
        EXPECT_EQ(body.writeError(), std::nullopt);
        // Only with the tables first can the view show the row. A large document is shown by its
        // head alone, and with the notes first the tables lie twenty megabytes further down.
        if (!c.notesFirst) {
            EXPECT_TRUE(TestWait::until([&] {
                return body.referenceView() &&
                       body.referenceView()->text().contains(u"| WEB-001 | WEB-001 작업 | `done` |"_s);
            })) << "the board's view shows the board as written";
        }
    }
}

// The user agrees to the plan on the screen, so a board that changed since then must not be
// written by the same press. The first press only refreshes the plan and says so, and the second
// one applies it.
TEST(IssueTrackerWindow, ABoardChangedWhileTheSyncSheetWasOpenIsReplannedAndShownBeforeItIsWritten)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    body.header()->boardSyncButton()->click();
    ASSERT_TRUE(TestWait::until([&] { return body.boardSyncSheet() != nullptr; }));
    IssueBoardSyncSheet* sheet = body.boardSyncSheet();
    // The agent, told to keep the board current, writes a note and a row while the user reads the sheet.
    const QString edited =
        f.read(u"BOARD.md"_s)
            .replace(u"## M2 · 리포트\n"_s, u"## M2 · 리포트\n\n에이전트 메모: 리포트는 주 1회.\n"_s)
            .replace(u"| WEB-009 | WEB-009 작업 | `todo` |\n"_s,
                     u"| WEB-009 | WEB-009 작업 | `todo` |\n| WEB-010 | 새 백로그 | `todo` |\n"_s);
    f.write(u"BOARD.md"_s, edited);
    // A copy of the plan as the user saw it, taken before the press, because the sheet replaces
    // its own plan when it plans again.
    const IssueBoardSync::Plan shown = sheet->plan();
    sheet->applyButton()->click();
    ASSERT_TRUE(f.settle());
    // Not the plan the user read: nothing is written, and the sheet says so and shows the plan of now.
    EXPECT_EQ(f.read(u"BOARD.md"_s), edited);
    // The same sheet stays open. A closed or new one would take the user's place in the plan away,
    // and the note about the change with it.
    ASSERT_EQ(body.boardSyncSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->replannedNotice()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->replannedNotice()->text(),
              u"시트를 연 뒤 보드나 이슈 파일이 바뀌어 계획을 다시 세웠습니다 — "
              u"아래 내용을 확인하고 다시 누르세요."_s);
    EXPECT_NE(sheet->plan(), shown);
    // WEB-009 was the only such row before; WEB-010 came with the agent's edit. Neither has an
    // issue file, so the sync names them and leaves them alone.
    EXPECT_EQ(sheet->plan().untouchedBacklog, (QStringList{u"WEB-009"_s, u"WEB-010"_s}));
    bool backlogRule = false;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        backlogRule |= label->text().startsWith(u"파일이 없는 백로그 행 2건과"_s);
    EXPECT_TRUE(backlogRule) << "the rules follow the new plan";
    // The log must stay silent for the first press, since nothing was written.
    EXPECT_FALSE(f.auditLines().join(u'\n').contains(u"board synced"_s));

    // Read and pressed again: that plan is written.
    sheet->applyButton()->click();
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(TestWait::until([&] { return !body.boardSyncSheet(); })) << "the sheet closes";
    const QString board = f.read(u"BOARD.md"_s);
    // The agent's note and row stand beside the status that was carried over, so the second press
    // worked from the new board and not from the text read when the sheet opened.
    EXPECT_TRUE(board.contains(u"에이전트 메모: 리포트는 주 1회."_s)) << board.toStdString();
    EXPECT_TRUE(board.contains(u"| WEB-010 | 새 백로그 | `todo` |"_s)) << board.toStdString();
    EXPECT_TRUE(board.contains(u"| WEB-001 | WEB-001 작업 | `doing` |"_s)) << board.toStdString();
}

// Folder names, statuses and milestones come from files and may hold an ampersand, which Qt takes
// for a shortcut mark in buttons and menus. Each place that shows one is read back through the
// helper that undoes the doubling and reports a stray mark.
TEST(IssueTrackerWindow, AmpersandsFromFilesShowAsWrittenOnButtonsAndMenus)
{
    IssueWindowFixture f;
    // Changed before anything is written, as the folder's own name is one of the texts under test.
    f.folder = f.project + u"/R&D"_s;
    f.home.writeFile(u"web/R&D/RD-001-lab.md"_s,
                     IssueWindowFixture::issue(u"RD-001"_s, u"실험실"_s, u"R&D"_s, u"Q&A · 질의"_s,
                                               {{u"선행"_s, u"`RD-002`"_s}})
                         .toUtf8());
    f.home.writeFile(u"web/R&D/RD-002-faq.md"_s,
                     IssueWindowFixture::issue(u"RD-002"_s, u"자주 묻는 질문"_s, u"todo"_s, u"Q&A · 질의"_s,
                                               {{u"후행"_s, u"`RD-001`"_s}})
                         .toUtf8());
    f.chooseIssueFolder(f.folder);
    IssueTrackerBody& body = f.open();
    const int row = rowOf(body, u"RD-001"_s);
    ASSERT_GE(row, 0);

    EXPECT_EQ(shown(body.header()->folderMenuButton()->text()), u"web/R&D"_s);
    std::unique_ptr<QMenu> menu(body.listPane()->contextMenu(row));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(shownActions(menu.get()).contains(u"R&D"_s));

    body.listPane()->activate(row);
    IssueDetailView* pane = body.detailView();
    ASSERT_TRUE(pane);
    EXPECT_EQ(shown(pane->statusButton()->text()), u"R&D"_s);
    EXPECT_TRUE(shownActions(pane->statusButton()->menu()).contains(u"R&D"_s));

    body.header()->graphModeButton()->click();
    IssueGraphPaneView* graph = body.graphPane();
    ASSERT_TRUE(graph);
    // The scope menu shows the part of the milestone before its " · ", so "Q&A · 질의" appears as
    // "Q&A". The scope is then set by the unescaped name, which shows that the doubling belongs to
    // the label alone.
    EXPECT_TRUE(shownActions(graph->scopeMenuButton()->menu()).contains(u"Q&A"_s));
    graph->setScope(u"Q&A"_s);
    EXPECT_EQ(shown(graph->scopeMenuButton()->text()), u"Q&A"_s);

    // The window opened with no pop-up control holding the keyboard focus.
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    QApplication::processEvents();
    // There may be no focused widget at all. The cast below serves only to name the culprit in the
    // message when the check fails.
    QWidget* focus = QApplication::focusWidget();
    auto* tool = qobject_cast<QToolButton*>(focus);
    EXPECT_FALSE(ClearsInitialFocus::isPopupControl(focus))
        << (focus ? focus->metaObject()->className() : "none") << " "
        << (tool ? tool->text() : QString()).toStdString() << " "
        << (focus ? focus->accessibleName() : QString()).toStdString();
}

// Seven statuses and the chip for all of them are put into a window of 900 points. Chips may lie
// outside the visible part at first, but none may be squeezed, and an ordinary wheel has to reach
// the last one.
TEST(IssueTrackerWindow, AtTheDefaultWidthTheWheelBringsEveryStatusChipIntoView)
{
    IssueWindowFixture f;
    const QStringList statuses = {u"todo"_s, u"doing"_s,     u"blocked"_s, u"review"_s,
                                  u"done"_s, u"cancelled"_s, u"검토대기"_s};
    for (int i = 0; i < statuses.size(); ++i) {
        // Counts from one and pads to three digits: the first status goes into WEB-001 and the
        // seventh into WEB-007.
        const QString id = u"WEB-%1"_s.arg(i + 1, 3, 10, QChar(u'0'));
        f.write(id + u"-x.md"_s, IssueWindowFixture::issue(id, u"작업"_s, statuses[i]));
    }
    f.chooseIssueFolder();
    IssueTrackerBody& body = f.open({900, 640});
    QApplication::processEvents();
    const QList<FilterChip*> chips = body.header()->chips();
    ASSERT_EQ(chips.size(), statuses.size() + 1);
    // Two steps up from a chip: its parent is the strip that holds the chips, and the strip's
    // parent is the window through which it is seen.
    QWidget* viewport = chips.first()->parentWidget()->parentWidget();
    // Maps the chip into that window's coordinates and asks for the whole of it, so a chip cut at
    // the edge does not count as seen.
    const auto inView = [&](FilterChip* chip) {
        const QRect r(chip->mapTo(viewport, QPoint()), chip->size());
        return viewport->rect().contains(r);
    };
    for (FilterChip* chip : chips)
        EXPECT_GE(chip->width(), chip->sizeHint().width())
            << "whole: " << chip->accessibleName().toStdString();
    // Stops as soon as the last chip is in view. The limit of 40 turns makes a strip that does not
    // scroll fail the check below and not hang the test.
    for (int turn = 0; turn < 40 && !inView(chips.last()); ++turn) {
        // One notch of an ordinary wheel towards the user, 120 units of angle on the vertical
        // axis. The strip runs sideways, so it has to accept the vertical turn of a mouse that has
        // no other.
        QWheelEvent wheel(QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_TRUE(inView(chips.last())) << "the last chip can be reached";
}

TEST(IssueTrackerWindow, TheRulesAndTheBoardOpenReadOnly)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    body.header()->rulesButton()->click();
    ReferenceDocView* view = body.referenceView();
    ASSERT_TRUE(view);
    // The view is there at once and its text follows when the file was read, so the text must not
    // be compared before the view calls itself loaded.
    ASSERT_TRUE(TestWait::until([&] { return view->isLoaded(); }));
    EXPECT_EQ(view->text(), u"# 이슈 규칙\n\n파일 1개 = 이슈 1건.\n"_s);
    body.header()->boardButton()->click();
    ASSERT_TRUE(body.referenceView());
    // The path belongs to the view from the start and needs no wait, unlike the text checked after
    // it.
    EXPECT_EQ(body.referenceView()->path(), f.folder + u"/BOARD.md"_s);
    ASSERT_TRUE(TestWait::until([&] { return body.referenceView() && body.referenceView()->isLoaded(); }));
    EXPECT_TRUE(body.referenceView()->text().startsWith(u"# 이슈 보드"_s));
}

// Three readings of a reference document that do not end in the plain text: one that is not UTF-8,
// one whose file is gone, and one too long to be shown whole. Each has to say what happened in the
// place of the text.
TEST(IssueTrackerWindow, AReferenceDocumentThatCannotBeReadSaysWhyAndALargeOneShowsItsHead)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    QByteArray junk(4096, '\0');
    // The bytes all lie between 0x80 and 0xfe, and the first is 0x80, which can only continue a
    // character in UTF-8. The file is therefore invalid from its very first byte.
    for (qsizetype i = 0; i < junk.size(); ++i)
        junk[i] = char(0x80 + (i * 37) % 0x7f);
    const QString board = f.home.writeFile(u"web/issues/BOARD.md"_s, junk);
    body.header()->boardButton()->click();
    ASSERT_TRUE(TestWait::until([&] { return body.referenceView() && body.referenceView()->isLoaded(); }));
    ContentUnavailableView* failure = body.referenceView()->failure();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->title(), u"BOARD.md를 읽지 못했습니다"_s);
    EXPECT_EQ(failure->description(), u"UTF-8 텍스트가 아닙니다\n"_s + board);
    EXPECT_FALSE(body.referenceView()->markdown()->isVisible());
    // The board sync cannot plan over it and says why.
    body.header()->boardSyncButton()->click();
    EXPECT_TRUE(TestWait::until([&] { return body.writeError().has_value(); }));
    // The same cause as in the view, joined to the path in one line because this text goes into an
    // alert and not into a page with a title of its own.
    EXPECT_EQ(body.writeError(), u"BOARD.md를 읽지 못했습니다 — UTF-8 텍스트가 아닙니다: "_s + board);
    EXPECT_FALSE(body.boardSyncSheet());
    // The alert is titled for what failed and says it once: the title stays out of its text.
    ASSERT_FALSE(f.dialogs.asked.isEmpty());
    EXPECT_EQ(f.dialogs.asked.last().message.title, u"보드를 맞추지 못했습니다"_s);
    EXPECT_EQ(f.dialogs.asked.last().message.text, *body.writeError());
    // Closes the alert, so that it does not stand over the window during the steps that follow.
    f.dialogs.answerSheet(u"확인"_s);

    // A file gone since the listing says that instead.
    QFile::remove(f.folder + u"/README.md"_s);
    // The file was removed after the window had listed it, so the button is still there and the
    // view is the first to find out.
    body.header()->rulesButton()->click();
    ASSERT_TRUE(TestWait::until([&] { return body.referenceView() && body.referenceView()->isLoaded(); }));
    ASSERT_TRUE(body.referenceView()->failure());
    EXPECT_EQ(body.referenceView()->failure()->title(), u"README.md를 읽지 못했습니다"_s);
    EXPECT_EQ(body.referenceView()->failure()->description(),
              u"파일이 없습니다\n"_s + f.folder + u"/README.md"_s);

    // A board of 100 KB is read and drawn as its first lines, and says so.
    QByteArray rows = "# 이슈 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n";
    // A row is somewhat over 400 bytes and the last one starts below 99,000, so the rows end well
    // short of 100,000 and the padding after the loop brings the file to exactly that size.
    for (int i = 1; rows.size() < 99'000; ++i)
        rows += "| WEB-" + QByteArray::number(i).rightJustified(5, '0') + " | 작업 " + QByteArray::number(i) +
                ' ' + QByteArray(400, '-') + " | `todo` |\n";
    rows += QByteArray(100'000 - rows.size(), '\n');
    f.home.writeFile(u"web/issues/BOARD.md"_s, rows);
    // Empties the detail first, so the board is opened afresh and not as a change from the failed
    // document shown before.
    body.setDetail(IssueDetail::empty());
    body.header()->boardButton()->click();
    ReferenceDocView* view = body.referenceView();
    ASSERT_TRUE(TestWait::until([&] { return view->isLoaded(); }));
    EXPECT_FALSE(view->failure());
    EXPECT_LE(view->text().toUtf8().size(), MarkdownEditorBody::previewByteLimit);
    // The text shown must be the file's beginning byte for byte. A cut through the middle of a
    // Hangul letter would leave a replacement character at the end and break this.
    EXPECT_TRUE(rows.startsWith(view->text().toUtf8()));
    ASSERT_TRUE(view->headNotice()->isVisible());
    EXPECT_EQ(view->headNotice()->label()->text(),
              u"파일이 커서 앞 66 KB만 읽었습니다(전체 100 KB). 나머지는 편집기에서 확인하세요"_s);
    EXPECT_TRUE(view->endMarker()->isVisible());
    QTest::mouseClick(view->headNotice()->openButton(), Qt::LeftButton);
    EXPECT_EQ(f.openedInEditor, QStringList{f.folder + u"/BOARD.md"_s});
}

// The board shown while it is read again as the window reads its folder again (Ctrl+R): one that could not
// be read shows its text once it can, in place of the failure, and one read only in part and then short
// again loses the note that only its head is shown.
TEST(IssueTrackerWindow, AReferenceDocumentShowsWhatItsLatestReadingFound)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    const QByteArray good =
        "# 이슈 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n| WEB-001 | 로그인 | `todo` |\n";
    const QByteArray junk(4096, char(0x80));
    // Begins with the short board and grows past 100,000 bytes. The numbers in its rows are only
    // the size reached so far, which makes each row different from the others.
    QByteArray large = good;
    while (large.size() < 100'000)
        large +=
            "| WEB-" + QByteArray::number(large.size()) + " | 작업 " + QByteArray(400, '-') + " | `todo` |\n";
    const QString board = f.home.writeFile(u"web/issues/BOARD.md"_s, junk);
    body.header()->boardButton()->click();
    ReferenceDocView* view = body.referenceView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(TestWait::until([&] { return view->isLoaded(); }));
    ASSERT_TRUE(view->failure() && view->failure()->isVisible());

    // The readings build on each other in one view: the failure from above gives way to a long
    // text, and the long text to a short one. Reordering them would leave one of the two changes
    // untested.
    const struct {
        const char* name;
        QByteArray text;
        bool head;
    } readings[] = {{"readable again, and large", large, true}, {"short again", good, false}};
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.name);
        f.home.writeFile(u"web/issues/BOARD.md"_s, reading.text);
        QTest::keyClick(f.window.get(), Qt::Key_R, Qt::ControlModifier);
        // Waits until the view's text is a beginning of what was just written and is not empty.
        // The empty text of a failed reading would count as a beginning of anything, and the long
        // head left from the first reading is no beginning of the short board.
        ASSERT_TRUE(TestWait::until(
            [&] { return reading.text.startsWith(view->text().toUtf8()) && !view->text().isEmpty(); }));
        EXPECT_TRUE(TestWait::until([&] { return !view->failure(); }))
            << "the failure of the first reading stays";
        EXPECT_TRUE(view->markdown()->isVisible());
        // The note and the end mark go together: both there for the head of the long file, both
        // gone once the short one was read whole.
        EXPECT_EQ(view->headNotice()->isVisible(), reading.head);
        EXPECT_EQ(view->endMarker()->isVisible(), reading.head);
    }
    // The view was reused through all readings, so the changes above were made in place and do not
    // come from a new view that started clean.
    EXPECT_EQ(body.referenceView(), view);
    EXPECT_EQ(view->path(), board);
}

// A rendered document consists of many labels, some with links. If each took the focus, Tab would
// need dozens of presses to get past it, so the scroll area has to be the one stop for the whole
// text.
TEST(IssueTrackerWindow, ARenderedIssueOrReferenceDocumentIsOneTabStop)
{
    IssueWindowFixture f;
    threeIssues(f);
    // The built-in template's many headings, paragraphs, lists, a table and links.
    const IssueTemplate::Template tmpl = IssueTemplate::resolve(std::nullopt, {}, u"WEB"_s);
    f.write(u"WEB-004-template.md"_s,
            IssueTemplate::render(tmpl.markdown, u"WEB-004"_s, u"템플릿 그대로"_s, {}) +
                u"\n참고: [문서](https://example.invalid/a), [다른 문서](https://example.invalid/b)\n"_s);
    IssueTrackerBody& body = f.open();
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));

    // Starts at a given control and presses Tab until the focus is back there, noting each widget
    // in the area that had it on the way. The limit of 200 steps ends the walk when the focus
    // never returns.
    const auto stopsIn = [](QWidget* area, QWidget* start) {
        start->setFocus(Qt::TabFocusReason);
        QSet<QWidget*> stops;
        for (int step = 0; step < 200; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* at = QApplication::focusWidget();
            if (at == start)
                break;
            if (at && (at == area || area->isAncestorOf(at)))
                stops.insert(at);
        }
        return stops;
    };
    IssueDetailView* pane = openIssue(body, u"WEB-004"_s);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(TestWait::until([&] { return pane->modeButton()->isVisible(); }));
    ASSERT_EQ(pane->body()->form(), MarkdownEditorBody::Form::preview);
    // Makes sure that the preview holds enough labels for the next check to mean something; with
    // an empty preview one stop would be no achievement.
    ASSERT_GT(pane->body()->preview()->findChildren<QLabel*>().size(), 20);
    EXPECT_EQ(stopsIn(pane->body(), pane->modeButton()), QSet<QWidget*>{pane->body()->previewScroll()});

    body.header()->rulesButton()->click();
    ReferenceDocView* rules = body.referenceView();
    ASSERT_TRUE(TestWait::until([&] { return rules->isLoaded(); }));
    // From the text up: the widget that holds it, the scroll area's viewport, then the scroll
    // area. The check below confirms that the climb ended at the right kind of widget.
    QWidget* scroll = rules->markdown()->parentWidget()->parentWidget()->parentWidget();
    ASSERT_TRUE(qobject_cast<QScrollArea*>(scroll));
    EXPECT_EQ(stopsIn(scroll, body.header()->rulesButton()), QSet<QWidget*>{scroll});
}

// WEB-004 names a precedent that has no file, which makes the header's button for broken relations
// appear. The test follows it to the popover and from a row there to the issue.
TEST(IssueTrackerWindow, BrokenRelationsOpenInTheirPopoverAndARowOpensItsIssue)
{
    IssueWindowFixture f;
    threeIssues(f);
    f.write(u"WEB-004-export.md"_s,
            IssueWindowFixture::issue(u"WEB-004"_s, u"내보내기"_s, u"todo"_s, u"M2 · 리포트"_s,
                                      {{u"선행"_s, u"`WEB-404`"_s}}));
    IssueTrackerBody& body = f.open();
    ASSERT_TRUE(TestWait::until([&] { return body.header()->problemsButton()->isVisible(); }));

    body.header()->problemsButton()->click();
    IssueGraphProblemsView* problems = inShownPopover<IssueGraphProblemsView>();
    ASSERT_TRUE(problems) << "the button opens the problems popover";
    QPushButton* row = nullptr;
    // The rows are a mixture of widgets, and only those that lead somewhere are buttons. The tool
    // tip begins with the issue that the row would open, which is the one naming the missing issue
    // and not the missing one.
    for (QWidget* candidate : problems->rows())
        if (auto* button = qobject_cast<QPushButton*>(candidate);
            button && button->toolTip().startsWith(u"WEB-004"_s))
            row = button;
    ASSERT_TRUE(row) << "the missing precedent is listed as a button that opens the issue naming it";
    // Kept before the click, since the popover's content may no longer be reachable through the
    // view afterwards.
    QWidget* popup = problems->window();
    row->click();
    EXPECT_FALSE(popup->isVisible()) << "opening an issue closes the popover";
    EXPECT_EQ(body.detail(), IssueDetail::issue(f.folder + u"/WEB-004-export.md"_s));
}

// Return on a header button presses it as Space does: the window is no dialog, whose buttons would take it.
TEST(IssueTrackerWindow, ReturnOnAHeaderButtonPressesItAsSpaceDoes)
{
    // One header button, named by what it shows, with a way to fetch it from a fresh header and a
    // way to tell from the window that it was pressed.
    struct Case {
        const char* what;
        std::function<QAbstractButton*(IssueTrackerHeader&)> button;
        std::function<bool(IssueTrackerBody&)> pressed;
    };
    const auto problemsShown = [] { return inShownPopover<IssueGraphProblemsView>() != nullptr; };
    const auto showing = [](IssueTrackerBody& body, const QString& name) {
        return body.referenceView() && body.referenceView()->path().endsWith(name);
    };
    const Case cases[] = {
        {"⚠", [](IssueTrackerHeader& h) { return h.problemsButton(); },
         [&](IssueTrackerBody&) { return problemsShown(); }},
        {"규칙", [](IssueTrackerHeader& h) { return h.rulesButton(); },
         [&](IssueTrackerBody& body) { return showing(body, u"/README.md"_s); }},
        {"보드", [](IssueTrackerHeader& h) { return h.boardButton(); },
         [&](IssueTrackerBody& body) { return showing(body, u"/BOARD.md"_s); }},
        {"보드 맞추기…", [](IssueTrackerHeader& h) { return h.boardSyncButton(); },
         [](IssueTrackerBody& body) { return body.boardSyncSheet() != nullptr; }},
        {"＋", [](IssueTrackerHeader& h) { return h.newIssueButton(); },
         [](IssueTrackerBody& body) { return body.createSheet() != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IssueWindowFixture f;
        threeIssues(f);
        // The relation to an issue without a file is here for the sake of the ⚠ button, which is
        // not shown while there is nothing to report.
        f.write(u"WEB-004-export.md"_s,
                IssueWindowFixture::issue(u"WEB-004"_s, u"내보내기"_s, u"todo"_s, u"M2 · 리포트"_s,
                                          {{u"선행"_s, u"`WEB-404`"_s}}));
        IssueTrackerBody& body = f.open();
        QAbstractButton* button = c.button(*body.header());
        ASSERT_TRUE(TestWait::until([&] { return button->isVisible(); }));
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        // Makes sure that the effect is not there beforehand, so that finding it after the key can
        // only be due to the key.
        ASSERT_FALSE(c.pressed(body));
        QTest::keyClick(button, Qt::Key_Return);
        // Some effects are immediate, while the sync sheet opens only after the board was read, so
        // all of them are waited for in the same way.
        EXPECT_TRUE(TestWait::until([&] { return c.pressed(body); }));
    }
}

// With no file manager or editor to take the file, each button that opens it outside says so and offers
// the path to copy: beside the button where there is room, in a popover worked by keys for a menu entry.
TEST(IssueTrackerWindow, WithNoFileManagerOrEditorTheOpeningButtonsOfferThePath)
{
    IssueWindowFixture f;
    threeIssues(f);
    // Long enough to be shown as a head only, which brings up the notice with the editor button
    // that the third part of this test presses.
    QByteArray rows = "# 이슈 보드\n\n| ID | 제목 | 상태 |\n|---|---|---|\n";
    while (rows.size() < 99'000)
        rows += "| WEB-000 | 긴 보드 " + QByteArray(400, '-') + " | `todo` |\n";
    f.home.writeFile(u"web/issues/BOARD.md"_s, rows);
    // The fixture answers for the programs outside. Both now report that nothing took the file,
    // and the attempts are still recorded.
    f.fileManagerAnswers = false;
    f.editorAnswers = false;
    IssueTrackerBody& body = f.open();
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    const auto popoverNote = [] { return inShownPopover<UnopenedNote>(); };

    {
        SCOPED_TRACE("the folder menu's 파일 관리자에서 보기");
        QToolButton* folder = body.header()->folderMenuButton();
        QAction* reveal = action(folder->menu(), u"파일 관리자에서 보기"_s);
        ASSERT_NE(reveal, nullptr);
        reveal->trigger();
        UnopenedNote* note = nullptr;
        // The popover opens after the menu entry has run, so the pointer is fetched and tested in
        // the same step until it is there.
        ASSERT_TRUE(TestWait::until([&] { return (note = popoverNote()) != nullptr; }));
        EXPECT_EQ(note->target(), f.folder);
        EXPECT_TRUE(showsText(note, UnopenedNote::fileManager().message));
        ASSERT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == note->copyButton(); }))
            << "the popover takes the focus on its copy button";
        // Emptied first, so that the path found below comes from this key press and not from
        // something copied earlier.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(note->copyButton(), Qt::Key_Return);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), f.folder);
        QTest::keyClick(note->copyButton(), Qt::Key_Escape);
        EXPECT_TRUE(TestWait::until([&] { return popoverNote() == nullptr; }));
        // Closing by Escape has to give the focus back to the button whose menu started it, or a
        // keyboard user would be left nowhere.
        EXPECT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == folder; }));
    }
    {
        SCOPED_TRACE("a row's 파일 관리자에서 보기");
        const int row = rowOf(body, u"WEB-002"_s);
        // Makes the row current, as a click with the right button would, before its menu is asked
        // for.
        body.listPane()->view()->setCurrentIndex(body.listPane()->model()->index(row, 0));
        std::unique_ptr<QMenu> menu(body.listPane()->contextMenu(row));
        action(menu.get(), u"파일 관리자에서 보기"_s)->trigger();
        UnopenedNote* note = nullptr;
        ASSERT_TRUE(TestWait::until([&] { return (note = popoverNote()) != nullptr; }));
        EXPECT_TRUE(note->target().endsWith(u"/WEB-002-signup.md"_s)) << note->target().toStdString();
        note->window()->close();
    }
    {
        SCOPED_TRACE("the rules' 파일 관리자에서 보기 and the board's 편집기에서 열기");
        body.header()->rulesButton()->click();
        ReferenceDocView* view = body.referenceView();
        ASSERT_TRUE(TestWait::until([&] { return view->isLoaded(); }));
        // The note must not be there before the first failed attempt, otherwise finding it
        // afterwards would prove nothing.
        EXPECT_FALSE(view->unopenedNote()->isVisibleTo(view));
        QPushButton* reveal = nullptr;
        for (QPushButton* button : view->findChildren<QPushButton*>())
            if (button->text() == u"파일 관리자에서 보기"_s)
                reveal = button;
        ASSERT_NE(reveal, nullptr);
        QTest::mouseClick(reveal, Qt::LeftButton);
        EXPECT_TRUE(view->unopenedNote()->isVisibleTo(view));
        EXPECT_EQ(view->unopenedNote()->target(), f.folder + u"/README.md"_s);

        body.header()->boardButton()->click();
        // The button has put another document into the detail, so the view is fetched again and
        // the pointer to the rules' view is not used any more.
        view = body.referenceView();
        ASSERT_TRUE(TestWait::until([&] { return view->isLoaded() && view->headNotice()->isVisible(); }));
        QTest::mouseClick(view->headNotice()->openButton(), Qt::LeftButton);
        // The path is recorded although no editor took it: the attempt was made and only its
        // result was a refusal.
        EXPECT_EQ(f.openedInEditor, QStringList{f.folder + u"/BOARD.md"_s});
        UnopenedNote* note = view->headNotice()->unopenedNote();
        EXPECT_TRUE(note->isVisibleTo(view));
        EXPECT_TRUE(showsText(note, UnopenedNote::editor().message));
        EXPECT_EQ(note->target(), f.folder + u"/BOARD.md"_s);
        // Once an editor takes it, the note goes.
        f.editorAnswers = true;
        QTest::mouseClick(view->headNotice()->openButton(), Qt::LeftButton);
        // A note left standing after the file had opened would tell the user something no longer
        // true.
        EXPECT_FALSE(note->isVisibleTo(view));
    }
}

// List and graph share one detail pane. The test opens an issue from the list, switches to the
// graph, picks another card there, and goes back, following where the pane is placed at each step.
TEST(IssueTrackerWindow, GraphModeSelectsACardIntoTheSharedDetailPane)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    body.listPane()->activate(rowOf(body, u"WEB-003"_s));
    ASSERT_TRUE(body.detailView());
    body.header()->graphModeButton()->click();
    ASSERT_EQ(body.mode(), IssueViewMode::graph);
    IssueGraphPaneView* pane = body.graphPane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(body.currentContent(), pane->parentWidget());
    EXPECT_TRUE(body.currentContent()->isAncestorOf(body.detailView()))
        << "the detail pane moves beside the graph";
    // Lets the new layout take effect, because the positions of the cards on the stage depend on
    // the size it has by then.
    QApplication::processEvents();

    // WEB-002 follows WEB-001: both are cards; a click on WEB-002 opens it in the detail pane.
    IssueGraphStageView* stage = pane->stage();
    // The stage can show different pictures, so the cast also checks that the graph is up and not
    // the board of unrelated issues.
    const auto* canvas = dynamic_cast<const IssueGraphCanvasPicture*>(stage->picture());
    ASSERT_TRUE(canvas);
    QPointF at;
    // The layout gives card frames in the picture's own coordinates. The stage converts them,
    // since it may have shifted or scaled the picture to fit.
    for (const IssueGraph::Placement& p : canvas->layout().placements)
        if (p.node.id == u"WEB-002"_s)
            at = stage->toStage(p.frame.center());
    ASSERT_FALSE(at.isNull());
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Builds the press and the release by hand. In a release event the list of buttons still
        // held is empty, while the button that caused it is named separately.
        QMouseEvent event(type, at, stage->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(stage, &event);
    }
    EXPECT_EQ(body.detail(), IssueDetail::issue(f.folder + u"/WEB-002-signup.md"_s));
    ASSERT_TRUE(body.detailView());
    EXPECT_EQ(body.detailView()->parsed().id, u"WEB-002"_s);
    // Fetched again, because the selection may have given the stage a new picture.
    const auto* now = dynamic_cast<const IssueGraphCanvasPicture*>(stage->picture());
    ASSERT_TRUE(now && now->chain());
    // The chain is the selected card with the issues it is related to. Its IDs are kept in lower
    // case, unlike those in the files.
    EXPECT_EQ(*now->chain(), (QSet<QString>{u"web-001"_s, u"web-002"_s}));

    EXPECT_TRUE(body.detailArea()->isVisibleTo(body.currentContent()));

    // The focus chip's clear empties the detail and the graph takes the whole width, with no notice about a
    // list that graph mode does not show; back in list mode the pane stands beside the list again.
    pane->focusClearButton()->click();
    EXPECT_EQ(body.detail(), IssueDetail::empty());
    EXPECT_FALSE(body.detailArea()->isVisibleTo(body.currentContent()));
    // Forces the pending layout to run now, so that the width in the next line is the one after
    // the detail area was hidden.
    body.currentContent()->layout()->activate();
    EXPECT_EQ(pane->width(), body.currentContent()->width());
    body.header()->listModeButton()->click();
    EXPECT_EQ(body.detailArea()->parentWidget(), body.currentContent());
}

// The graph leaves the detail a narrow column, so a long title is cut to two lines with an
// ellipsis. The full text then has to be available in the tool tip.
TEST(IssueTrackerWindow, ALongTitleInTheGraphDetailColumnEndsInAnEllipsis)
{
    IssueWindowFixture f;
    threeIssues(f);
    const QString title =
        u"결제 화면에서 카드 등록이 실패할 때 사용자에게 보여 줄 안내 문구와 다시 시도 흐름을 "
        "정리하고 고객센터로 넘기는 경로까지 한 번에 손보기"_s;
    f.write(u"WEB-002-signup.md"_s,
            IssueWindowFixture::issue(u"WEB-002"_s, title, u"todo"_s, u"M1 · 로그인"_s,
                                      {{u"선행"_s, u"`WEB-001`"_s}}));
    IssueTrackerBody& body = f.open({1000, 640});
    body.header()->graphModeButton()->click();
    body.selectIssue(u"WEB-002"_s);
    QApplication::processEvents();
    ASSERT_TRUE(body.detailView());
    WrappedTitleLabel* label = body.detailView()->titleLabel();
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->fullText(), title);
    // The label breaks its lines itself and keeps the breaks in its text, so splitting there gives
    // exactly the lines drawn.
    const QStringList lines = label->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(u'…')) << lines[1].toStdString();
    const QFontMetrics metrics(label->font());
    // Measures the lines with the label's own font. An ellipsis put in too late would make the
    // second line wider than the label, and it would be clipped.
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
    // Two lines high at most; the one point more allows for rounding of the line height.
    EXPECT_LE(label->height(), 2 * metrics.lineSpacing() + 1);
    EXPECT_EQ(label->toolTip(), title);

    // A short title stands whole, with no tool tip.
    body.selectIssue(u"WEB-001"_s);
    QApplication::processEvents();
    // Even the short title may be broken over two lines in this column, so a break counts as a
    // space. What matters is that nothing is missing.
    EXPECT_EQ(body.detailView()->titleLabel()->text().replace(u'\n', u' '), u"로그인 화면"_s);
    EXPECT_TRUE(body.detailView()->titleLabel()->toolTip().isEmpty());
}

// In the graph's detail column the title keeps room to be read: with the buttons of the title row, and
// with the conflict badge and its two buttons as well, a title of a few words shows whole.
TEST(IssueTrackerWindow, TheDetailTitleShowsWholeInTheGraphColumnAlsoDuringAConflict)
{
    IssueWindowFixture f;
    threeIssues(f);
    // Contains an "&" and a "/" and is short enough for two lines, so it would lose characters
    // only through escaping or through too little room.
    const QString title = u"Release / & dependency upgrades"_s;
    f.write(u"WEB-002-signup.md"_s,
            IssueWindowFixture::issue(u"WEB-002"_s, title, u"todo"_s, u"M1 · 로그인"_s,
                                      {{u"선행"_s, u"`WEB-001`"_s}}));
    IssueTrackerBody& body = f.open({1000, 640});
    body.header()->graphModeButton()->click();
    body.selectIssue(u"WEB-002"_s);
    QApplication::processEvents();
    IssueDetailView* pane = body.detailView();
    ASSERT_TRUE(pane);
    // Whole means visible, with no tool tip, as one is set only for a shortened title, and with
    // the text unchanged apart from line breaks. It is asked twice, before and during the
    // conflict.
    auto shownWhole = [&] {
        QApplication::processEvents();
        WrappedTitleLabel* label = pane->titleLabel();
        return label->isVisible() && label->toolTip().isEmpty() &&
               label->text().replace(u'\n', u' ') == title;
    };
    EXPECT_TRUE(shownWhole()) << pane->titleLabel()->text().toStdString() << " in "
                              << pane->titleLabel()->width();

    MarkdownDocumentModel* doc = pane->document();
    // Unsaved text together with the outside write that follows raises the conflict, which brings
    // the badge and its buttons into the title's row.
    doc->setText(doc->text() + u"내 메모\n"_s);
    f.write(u"WEB-002-signup.md"_s,
            IssueWindowFixture::issue(u"WEB-002"_s, title, u"doing"_s, u"M1 · 로그인"_s,
                                      {{u"선행"_s, u"`WEB-001`"_s}}));
    ASSERT_TRUE(TestWait::until([&] { return doc->conflict() == DocumentConflict::externalChange; }));
    ASSERT_TRUE(pane->conflictBadge()->isVisible());
    EXPECT_TRUE(shownWhole()) << pane->titleLabel()->text().toStdString() << " in "
                              << pane->titleLabel()->width();
    // Every control of the row stays within the pane.
    for (QWidget* control : QList<QWidget*>{pane->conflictBadge(), pane->titleLabel()}) {
        // Without this a title could pass as whole while the row had grown past the edge of the
        // pane.
        const QRect inPane(control->mapTo(pane, QPoint(0, 0)), control->size());
        EXPECT_TRUE(pane->rect().contains(inPane)) << control->metaObject()->className();
    }
}

TEST(IssueTrackerWindow, OpeningReadsTheFolderOnceAndComingBackToTheWindowReadsItAgain)
{
    IssueWindowFixture f;
    threeIssues(f);
    // Builds the window by hand and not through the fixture's open, which would have shown it and
    // started the first read before the counter below could be attached.
    f.window = std::make_unique<IssueTrackerView>(f.runtime->projectService(), f.runtime->windowTracker(),
                                                  f.runtime->auditLogger(), u"web"_s, f.preferences.get());
    IssueTrackerBody& body = *f.window->body();
    QSignalSpy loads(&body.store(), &IssueStore::loaded);
    f.window->resize(1100, 720);
    f.window->show();
    f.window->activateWindow();
    ASSERT_TRUE(f.settle());
    // A read the activation had started would have ended by the time the window settles again.
    TestWait::spin(200);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(loads.size(), 1) << "the window's own activation as it opened read the folder again";
    // Two headings, three issues and the board's row without a file.
    EXPECT_EQ(shownIDs(body).size(), 6);

    // Work done in another window shows when this one comes back to the front.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    // The issue window has to lose the activation for certain, otherwise activating it below would
    // change nothing and no read would follow.
    ASSERT_TRUE(TestWait::until([&] { return QGuiApplication::focusWindow() == elsewhere.windowHandle(); }));
    f.write(u"WEB-004-new.md"_s, IssueWindowFixture::issue(u"WEB-004"_s, u"새 일감"_s, u"todo"_s, u"M2"_s));
    f.window->activateWindow();
    ASSERT_TRUE(TestWait::until([&] { return shownIDs(body).contains(u"WEB-004"_s); }));
    // At least two and not exactly two, as the written file may be noticed in more than one way.
    EXPECT_GE(loads.size(), 2);
}

// The rules written by the setup mention example numbers, DM-002 among them. Such mentions must
// neither shift the next number nor put a warning on it, while a number that only the board's
// prose reserves still gets its warning when typed.
TEST(IssueTrackerWindow, InANewFolderTheSecondIssueIsProposedWithoutTheRulesNote)
{
    IssueWindowFixture f;
    IssueTrackerBody& body = f.open();
    QPushButton* start = nullptr;
    for (QPushButton* b : body.currentContent()->findChildren<QPushButton*>())
        if (b->text() == u"이슈 관리 시작하기"_s)
            start = b;
    ASSERT_TRUE(start);
    start->click();
    IssueSetupSheet* setup = body.setupSheet();
    ASSERT_TRUE(setup);
    // The field comes filled with a proposed key, so its content is selected first and the typing
    // replaces it.
    setup->keyField()->selectAll();
    QTest::keyClicks(setup->keyField(), u"dm"_s);
    QTest::keyClick(setup->keyField(), Qt::Key_Return);
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(QFile::exists(f.folder + u"/README.md"_s));

    // Each new sheet is opened by the header's button and then fetched. The test waits for the
    // previous one to be gone, since the call could otherwise return the sheet that is closing.
    const auto newSheet = [&] {
        body.header()->newIssueButton()->click();
        return body.createSheet();
    };
    IssueCreateSheet* first = newSheet();
    ASSERT_TRUE(first);
    // An empty folder starts at 1.
    EXPECT_EQ(first->identifier(), u"DM-001"_s);
    QTest::keyClicks(first->titleField(), u"first thing"_s);
    first->createButton()->click();
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(QFile::exists(f.folder + u"/DM-001-first-thing.md"_s));
    ASSERT_TRUE(TestWait::until([&] { return !body.createSheet(); }));

    // The rules the setup wrote quote DM-002 in their prose; the proposal is still the next number and
    // carries no note.
    ASSERT_TRUE(f.read(u"README.md"_s).contains(u"`~~DM-002~~`"_s));
    IssueCreateSheet* second = newSheet();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->identifier(), u"DM-002"_s);
    // The reason given is the file DM-001 alone, which shows that the rules' example was not taken
    // for a used number.
    EXPECT_EQ(second->rationaleLabel()->text(), u"이슈 파일의 DM-001 다음"_s);
    EXPECT_FALSE(second->mentionedNote()->isVisibleTo(second));
    second->reject();
    ASSERT_TRUE(TestWait::until([&] { return !body.createSheet(); }));

    // A number only the board's prose mentions, typed by hand, still carries it.
    f.write(u"BOARD.md"_s, f.read(u"BOARD.md"_s) + u"\n\n메모: `DM-007`은 결제 일에 남겨 둔다."_s);
    body.reload();
    ASSERT_TRUE(f.settle());
    IssueCreateSheet* third = newSheet();
    ASSERT_TRUE(third);
    // A number in running text is not in use, so the proposal stays at DM-002 and does not jump to
    // DM-008.
    EXPECT_EQ(third->identifier(), u"DM-002"_s);
    EXPECT_FALSE(third->mentionedNote()->isVisibleTo(third));
    third->numberField()->selectAll();
    QTest::keyClicks(third->numberField(), u"7"_s);
    // The typed 7 gives DM-007, the number held in the board's prose. It is not refused, only
    // marked with the note.
    EXPECT_EQ(third->identifier(), u"DM-007"_s);
    EXPECT_TRUE(third->mentionedNote()->isVisibleTo(third));
    third->reject();
}

// Typing with pauses lets the autosave write half a word. The list may follow each save, but the
// board has to wait until the issue is left, or it would record statuses that nobody meant.
TEST(IssueTrackerWindow, StatusWordsTypedInTheEditorReachTheBoardOnlyWhenTheEditEnds)
{
    IssueWindowFixture f;
    threeIssues(f);
    IssueTrackerBody& body = f.open();
    IssueDetailView* pane = openIssue(body, u"WEB-002"_s);
    ASSERT_TRUE(pane);
    MarkdownDocumentModel* doc = pane->document();
    // A fifth of a second, so a short pause between the two parts of the word is enough for a save
    // in the middle.
    doc->autosaveDebounce = 0.2;
    // The mode button is a toggle, so it is pressed only when the editor is not already showing.
    if (!pane->body()->editor()->isVisibleTo(pane))
        pane->modeButton()->click();
    QPlainTextEdit* editor = pane->body()->editor();
    ASSERT_TRUE(editor->isVisibleTo(pane));
    editor->setFocus();
    // The status word selected as a user would, then typed over in two goes with a pause between.
    QTextCursor cursor = editor->document()->find(u"todo"_s);
    ASSERT_FALSE(cursor.isNull());
    editor->setTextCursor(cursor);
    const QString boardBefore = f.read(u"BOARD.md"_s);
    const auto rowStatus = [&] {
        const int row = rowOf(body, u"WEB-002"_s);
        return row < 0 ? QString()
                       : body.listPane()->model()->rowAt(row).item.doc.status().value_or(QString());
    };

    QTest::keyClicks(editor, u"rev"_s);
    ASSERT_TRUE(
        TestWait::until([&] { return f.read(u"WEB-002-signup.md"_s).contains(u"| 상태 | `rev` |"_s); }));
    ASSERT_TRUE(TestWait::until([&] { return rowStatus() == u"rev"_s; })) << "the list follows the file";
    ASSERT_TRUE(f.settle());
    // A little more time for a board sync that should not come. Without it the comparison could be
    // made before a wrong sync had run.
    QTest::qWait(300);
    EXPECT_EQ(f.read(u"BOARD.md"_s), boardBefore);

    QTest::keyClicks(editor, u"iew"_s);
    ASSERT_TRUE(
        TestWait::until([&] { return f.read(u"WEB-002-signup.md"_s).contains(u"| 상태 | `review` |"_s); }));
    ASSERT_TRUE(TestWait::until([&] { return rowStatus() == u"review"_s; }));
    // The whole word is there, but it is the editor still being open that holds the sync back, not
    // whether the word is known.
    EXPECT_EQ(f.read(u"BOARD.md"_s), boardBefore) << "the editor is still open on the issue";

    // Another issue chosen: the edit is over, and the board takes the word it ended with.
    body.listPane()->activate(rowOf(body, u"WEB-003"_s));
    ASSERT_TRUE(TestWait::until(
        [&] { return f.read(u"BOARD.md"_s).contains(u"| WEB-002 | WEB-002 작업 | `review` |"_s); }));
    // Since the board never held "rev", it was written only once, with the final word.
    EXPECT_FALSE(f.read(u"BOARD.md"_s).contains(u"`rev`"_s));
    ASSERT_TRUE(f.settle());
    QStringList synced;
    for (const QString& line : f.auditLines())
        if (line.contains(u"board synced"_s))
            synced.append(line);
    // One sync for the whole edit. Its two statuses are WEB-002, now review, and WEB-001, whose
    // row had not yet followed its file.
    EXPECT_EQ(synced, QStringList{u"info\tboard synced (auto) (web): status=2 added=0 summary=2"_s});
}

// A sync after a status pick does not add rows for issues missing from the board; it notes them in
// the log. The same list of missing rows must not be logged again with each pick, only when it has
// changed.
TEST(IssueTrackerWindow, DeferredBoardRowsAreLoggedOnceForEachChangeOfWhatIsDeferred)
{
    IssueWindowFixture f;
    threeIssues(f);
    f.write(u"WEB-004-export.md"_s,
            IssueWindowFixture::issue(u"WEB-004"_s, u"내보내기"_s, u"todo"_s, u"M2 · 리포트"_s));
    IssueTrackerBody& body = f.open();
    // Picks a status from a row's menu and waits until the store has read it back, no load is
    // running and the background lanes are empty, so that picks do not run into each other. An
    // ASSERT in here leaves only this function, not the test.
    const auto pick = [&](const QString& id, const QString& status) {
        std::unique_ptr<QMenu> menu(body.listPane()->contextMenu(rowOf(body, id)));
        ASSERT_TRUE(menu);
        QAction* a = action(menu.get(), status);
        ASSERT_TRUE(a);
        a->trigger();
        ASSERT_TRUE(TestWait::until([&] {
            const std::optional<IssueItem> item = body.store().itemWithID(id);
            return item && item->doc.status() == status && !body.store().isLoading();
        }));
        ASSERT_TRUE(TestWait::lanesIdle());
        ASSERT_TRUE(f.settle());
    };
    const auto deferred = [&] {
        QStringList lines;
        for (const QString& line : f.auditLines())
            if (line.contains(u"deferred rows"_s))
                lines.append(line);
        return lines;
    };
    pick(u"WEB-001"_s, u"done"_s);
    pick(u"WEB-003"_s, u"doing"_s);
    pick(u"WEB-001"_s, u"review"_s);
    // Three picks ran three syncs with WEB-004 missing each time, and one line was logged.
    EXPECT_EQ(deferred(), QStringList{u"info\tboard auto-sync deferred rows (web): WEB-004"_s});

    f.write(u"WEB-005-import.md"_s,
            IssueWindowFixture::issue(u"WEB-005"_s, u"가져오기"_s, u"todo"_s, u"M2 · 리포트"_s));
    body.reload();
    ASSERT_TRUE(f.settle());
    pick(u"WEB-002"_s, u"doing"_s);
    pick(u"WEB-003"_s, u"done"_s);
    // With WEB-005 the list grew from one name to two, which is logged once. The second pick after
    // it found the same two names and added nothing.
    EXPECT_EQ(deferred(), (QStringList{u"info\tboard auto-sync deferred rows (web): WEB-004"_s,
                                       u"info\tboard auto-sync deferred rows (web): WEB-004, WEB-005"_s}));
}

// Seventy changes are far more than fit on a screen. The plan has to scroll within the sheet, or
// the sheet would grow past the screen and take its buttons out of reach.
TEST(IssueTrackerWindow, ALongBoardSyncPlanScrollsInsideTheSheet)
{
    IssueWindowFixture f;
    QStringList ids;
    for (int i = 1; i <= 70; ++i) {
        const QString id = u"WEB-%1"_s.arg(i, 3, 10, QChar(u'0'));
        ids.append(id);
        f.write(id + u"-x.md"_s, IssueWindowFixture::issue(id, u"작업"_s, u"doing"_s, u"M1"_s));
    }
    f.write(u"BOARD.md"_s, IssueWindowFixture::board({{u"M1"_s, ids}}));
    f.chooseIssueFolder();
    IssueTrackerBody& body = f.open();
    body.header()->boardSyncButton()->click();
    ASSERT_TRUE(TestWait::until([&] { return body.boardSyncSheet() != nullptr; }));
    IssueBoardSyncSheet* sheet = body.boardSyncSheet();
    // Sizes are final only once the sheet is on the screen, and everything below measures them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QApplication::processEvents();
    EXPECT_EQ(sheet->plan().statusChanges.size(), 70);
    const QRect free = sheet->screen()->availableGeometry();
    EXPECT_LE(sheet->height(), free.height());
    const QRect apply(sheet->applyButton()->mapTo(sheet, QPoint()), sheet->applyButton()->size());
    EXPECT_TRUE(sheet->rect().contains(apply)) << "the buttons stay in the sheet";
    QScrollBar* bar = sheet->planArea()->verticalScrollBar();
    // A range above zero means that the plan is longer than its area. Were it all visible, the
    // wheel check below could not succeed.
    ASSERT_GT(bar->maximum(), 0);
    QWidget* viewport = sheet->planArea()->viewport();
    QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(bar->value(), 0) << "the wheel scrolls the plan";
    sheet->reject();
}

TEST(IssueTrackerWindow, AtNineHundredPointsEveryStatusChipShowsWhole)
{
    // One case needs more room than the header's row has and moves the chips to a line of their
    // own; the other fits and must not do so.
    const struct {
        const char* name;
        int width;
        QStringList statuses;
        bool ownLine;
    } cases[] = {
        {"every status at the default width",
         900,
         {u"todo"_s, u"doing"_s, u"blocked"_s, u"review"_s, u"done"_s, u"cancelled"_s, u"검토대기"_s},
         true},
        {"a few statuses in a wide window", 1600, {u"todo"_s, u"doing"_s}, false},
    };
    for (const auto& c : cases) {
        IssueWindowFixture f;
        for (int i = 0; i < c.statuses.size(); ++i) {
            const QString id = u"WEB-%1"_s.arg(i + 1, 3, 10, QChar(u'0'));
            f.write(id + u"-x.md"_s, IssueWindowFixture::issue(id, u"작업"_s, c.statuses[i]));
        }
        f.write(u"BOARD.md"_s, IssueWindowFixture::board({}));
        f.write(u"README.md"_s, u"# 규칙\n"_s);
        f.chooseIssueFolder();
        IssueTrackerBody& body = f.open({c.width, 640});
        IssueTrackerHeader* header = body.header();
        const QList<FilterChip*> chips = header->chips();
        ASSERT_EQ(chips.size(), c.statuses.size() + 1) << c.name;
        // The header lays its chips out over a few turns of the loop once the statuses are known.
        const auto whole = [&](FilterChip* chip) {
            // Three conditions together: not narrower than it asks to be, not clipped by anything
            // above it, and inside the header.
            return chip->width() >= chip->sizeHint().width() &&
                   chip->visibleRegion().boundingRect() == chip->rect() &&
                   header->rect().contains(QRect(chip->mapTo(header, QPoint()), chip->size()));
        };
        EXPECT_TRUE(TestWait::until([&] {
            // Waits for the right line and for all chips at once, as a chip can be whole for a
            // moment in a layout that is still changing.
            return header->chipsOnOwnLine() == c.ownLine && std::all_of(chips.cbegin(), chips.cend(), whole);
        })) << c.name;
        EXPECT_EQ(header->chipsOnOwnLine(), c.ownLine) << c.name;
        for (FilterChip* chip : chips) {
            // Whole, and inside the part of the header the user sees.
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << c.name;
            // The same conditions again one by one, so that a failure names the chip it concerns.
            const QRect shown(chip->mapTo(header, QPoint()), chip->size());
            EXPECT_TRUE(chip->visibleRegion().boundingRect() == chip->rect() &&
                        header->rect().contains(shown))
                << c.name << ": " << chip->accessibleName().toStdString();
        }
        // The row's own controls keep their place and size.
        EXPECT_TRUE(header->rect().contains(
            QRect(header->reloadButton()->mapTo(header, QPoint()), header->reloadButton()->size())))
            << c.name;
        // The chips must not win their room by squeezing the search field.
        EXPECT_GE(header->searchField()->width(), 150) << c.name;
    }
}

// Qt gives the focus to the first control when a window becomes active. On the folder menu's
// button the next Space would open that menu, so the window must leave the focus elsewhere, the
// first time and each time it comes back.
TEST(IssueTrackerWindow, NoControlTakesTheFocusWhenTheWindowComesBack)
{
    IssueWindowFixture f;
    threeIssues(f);
    f.open();
    QWidget* window = f.window.get();
    QToolButton* folderMenu = f.window->body()->header()->folderMenuButton();
    // A menu that opens is closed again at once and remembered: its own loop would hold the test.
    bool opened = false;
    // An open menu runs its own event loop, which timers still reach. That is how the menu can be
    // closed from here while the key press that opened it has not yet returned.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = true;
            popup->close();
        }
    });
    closer.start(20);
    QWidget other;
    other.resize(200, 100);
    other.show();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::qWait(50);
        // This is the control the window remembers, also when it is not active. It is checked
        // apart from the real focus because the remembered one would receive it at the next
        // activation.
        EXPECT_NE(window->focusWidget(), folderMenu);
        EXPECT_FALSE(folderMenu->hasFocus());
        // Delivered where the platform delivers a key: to the focused control, else to the window.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window, Qt::Key_Space);
        QTest::qWait(50);
        EXPECT_FALSE(opened) << "Space opened the folder menu";
        // Puts the other window in front, so that the next round is a true return to the issue
        // window.
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }
}

// Without a usable folder the window opens with the focus on its notice's first button, so Return does
// what that button says; a notice built again (the window coming back reloads) keeps the focus on it.
TEST(IssueTrackerWindow, WithoutAFolderTheWindowOpensOnTheNoticesFirstButtonAndReturnPressesIt)
{
    // The two ways of having no folder to show, each with the button its notice puts first.
    struct Case {
        const char* name;
        bool missing;
        QString first;
    };
    const Case cases[] = {
        {"no folder chosen", false, u"이슈 관리 시작하기"_s},
        {"the chosen folder is gone", true, u"폴더 다시 지정…"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IssueWindowFixture f;
        if (c.missing)
            f.chooseIssueFolder(f.project + u"/nowhere"_s);
        IssueTrackerBody& body = f.open();
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        const auto focusedButton = [] { return qobject_cast<QPushButton*>(QApplication::focusWidget()); };
        ASSERT_TRUE(TestWait::until([&] { return focusedButton() != nullptr; })) << "no button has the focus";
        auto* focused = focusedButton();
        EXPECT_EQ(focused->text(), c.first);

        // Away and back: the reload builds the notice again.
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        // The activation starts a reload that replaces the notice, so the focus is looked at only
        // after that is done.
        ASSERT_TRUE(f.settle());
        ASSERT_TRUE(TestWait::until([&] { return focusedButton() != nullptr; }))
            << "the focus went with the old notice";
        // Fetched again, as the button from before belonged to the notice that was replaced.
        focused = focusedButton();
        EXPECT_EQ(focused->text(), c.first);

        // Prepares a cancelled folder dialog before the key is pressed, so that the dialog has an
        // answer when Return opens it.
        if (c.missing)
            f.dialogs.answerFolder(std::nullopt);
        QTest::keyClick(focused, Qt::Key_Return);
        if (c.missing) {
            ASSERT_TRUE(TestWait::until([&] { return !f.dialogs.asked.isEmpty(); }));
            // The kind shows that the button really asked for a folder and did not merely bring up
            // some message.
            EXPECT_EQ(f.dialogs.asked.last().kind, DialogAnswers::Kind::folder);
        } else {
            EXPECT_TRUE(TestWait::until([&] { return body.setupSheet() != nullptr; }))
                << "Return opened the setup sheet";
        }
    }
}

// In a detail pane too narrow for one line of them, the header's chips (status, area, priority, estimate,
// milestone, checklist counts, relations) go onto more lines, each whole and inside the pane, never cut to
// "back…"; widened again they share a line.
TEST(IssueTrackerWindow, TheDetailHeadersChipsWrapWholeInANarrowPane)
{
    IssueWindowFixture f;
    threeIssues(f);
    f.write(u"WEB-005-sync.md"_s,
            IssueWindowFixture::issue(u"WEB-005"_s, u"동기화"_s, u"doing"_s, u"M2 · 리포트와 내보내기"_s,
                                      {{u"영역"_s, u"backend-infrastructure"_s},
                                       {u"우선순위"_s, u"frontend-critical-path"_s},
                                       {u"예상"_s, u"3 days"_s},
                                       {u"선행"_s, u"`WEB-001` · `WEB-002` · `WEB-003`"_s}},
                                      1, 4));
    IssueTrackerBody& body = f.open();
    IssueDetailView* pane = openIssue(body, u"WEB-005"_s);
    ASSERT_TRUE(pane);
    // Long enough that they cannot share one line in a pane of about 300 points, though no single
    // one is wider than the pane.
    const QStringList badges{u"backend-infrastructure"_s, u"frontend-critical-path"_s, u"3 days"_s,
                             u"M2 · 리포트와 내보내기"_s};
    // The window at its narrowest leaves the detail pane about 300 points.
    for (const QSize size : {QSize(1100, 720), QSize(760, 720), QSize(1100, 720)}) {
        SCOPED_TRACE(size.width());
        f.window->resize(size);
        ASSERT_TRUE(TestWait::until([&] { return f.window->size() == size; }));
        // Wrapping changes the height of the row, which takes another round of layout, so the size
        // of the window alone is not enough to wait for.
        ASSERT_TRUE(TestWait::laidOut(f.window.get()));
        QStringList found;
        // Collects the distinct upper edges of the badges. More than one edge means that they
        // stand on more than one line.
        QSet<int> tops;
        for (MetaBadge* badge : pane->findChildren<MetaBadge*>()) {
            if (!badge->isVisibleTo(pane))
                continue;
            found << badge->text();
            EXPECT_GE(badge->width(), badge->sizeHint().width()) << badge->text().toStdString() << " is cut";
            const QRect inPane(badge->mapTo(pane, QPoint(0, 0)), badge->geometry().size());
            EXPECT_TRUE(pane->rect().contains(inPane))
                << badge->text().toStdString() << " reaches out of the pane";
            tops.insert(inPane.top());
        }
        for (QToolButton* chip : pane->relationChips()) {
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString() << " is cut";
            const QRect inPane(chip->mapTo(pane, QPoint(0, 0)), chip->size());
            EXPECT_TRUE(pane->rect().contains(inPane))
                << chip->text().toStdString() << " reaches out of the pane";
        }
        // Finding all the texts guards against a badge that was hidden to make the others fit.
        for (const QString& text : badges)
            EXPECT_TRUE(found.contains(text)) << text.toStdString();
        EXPECT_EQ(pane->relationChips().size(), 3);
        if (size.width() < 1000) {
            EXPECT_GT(tops.size(), 1) << "a pane this narrow puts the chips on more than one line";
        }
    }
}

// The meta row's checklist counts keep to its end, past a flexible space, as the badges keep to its start:
// in a wide pane on the status's line, and when the row wraps, at the end of the line they move to.
TEST(IssueTrackerWindow, TheChecklistCountsSitAtTheEndOfTheMetaRow)
{
    IssueWindowFixture f;
    threeIssues(f);
    f.write(u"WEB-006-count.md"_s, IssueWindowFixture::issue(u"WEB-006"_s, u"집계"_s, u"doing"_s, u"M2"_s,
                                                             {{u"영역"_s, u"backend"_s}}, 2, 3));
    IssueTrackerBody& body = f.open();
    IssueDetailView* pane = openIssue(body, u"WEB-006"_s);
    ASSERT_TRUE(pane);
    // The status button's parent is the row itself, so positions of its direct children can be
    // compared with the row's own edges.
    QWidget* row = pane->statusButton()->parentWidget();
    for (const QSize size : {QSize(1100, 720), QSize(760, 720)}) {
        SCOPED_TRACE(size.width());
        f.window->resize(size);
        ASSERT_TRUE(TestWait::until([&] { return f.window->size() == size; }));
        ASSERT_TRUE(TestWait::laidOut(f.window.get()));
        QLabel* count = nullptr;
        for (QLabel* label : row->findChildren<QLabel*>())
            if (label->isVisibleTo(pane) && label->text() == u"할 일 2/3"_s)
                count = label;
        ASSERT_NE(count, nullptr);
        // Compared in the row's coordinates with its inner edge, so the margin of the row does not
        // count as a gap.
        EXPECT_EQ(count->geometry().right(), row->contentsRect().right())
            << "the counts sit at the row's end";
        MetaBadge* badge = pane->findChild<MetaBadge*>();
        ASSERT_NE(badge, nullptr);
        EXPECT_LT(badge->geometry().right(), count->geometry().left());
        if (size.width() > 1000) {
            // Asked only at the wide size, since in the narrow window the counts may have moved to
            // another line.
            EXPECT_EQ(count->geometry().center().y(), pane->statusButton()->geometry().center().y());
        }
    }
}

namespace {

// Where a card of the stage's picture is drawn, in stage points; none when the picture has no such card.
std::optional<QRectF> cardOnStage(const IssueGraphStageView* stage, const QString& id)
{
    for (const IssueGraphPicture::Element& element : stage->picture()->elements())
        if (element.id == id)
            return QRectF(stage->toStage(element.frame.topLeft()),
                          stage->toStage(element.frame.bottomRight()));
    return std::nullopt;
}

} // namespace

// A click opens the card under the pointer as the button goes down, though the picture takes the focus with
// that press: card A open, the focus in the search field, the wheel zooms over card B until A is out of
// sight, and a click on B opens B (the picture does not first go back to A). Coming back to the window
// leaves the picture where the user put it.
TEST(IssueTrackerWindow, AClickOnACardOpensThatCardWhereverTheFocusWasAndTheViewHasMoved)
{
    const struct {
        const char* name;
        bool kanban;
    } cases[] = {{"graph", false}, {"kanban", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IssueWindowFixture f;
        // A chain of eight for the graph, eight issues of no relation for the board.
        for (int i = 1; i <= 8; ++i) {
            // The name of the issue before is made for the first one too, as WEB-000, but is not
            // used there because the chain starts with WEB-001.
            const QString id = u"WEB-%1"_s.arg(i, 3, 10, QChar(u'0'));
            const QString before = u"`WEB-%1`"_s.arg(i - 1, 3, 10, QChar(u'0'));
            f.write(id + u"-x.md"_s,
                    IssueWindowFixture::issue(id, u"작업 "_s + QString::number(i), u"todo"_s, u"M1"_s,
                                              c.kanban || i == 1
                                                  ? QList<std::pair<QString, QString>>{}
                                                  : QList<std::pair<QString, QString>>{{u"선행"_s, before}}));
        }
        f.chooseIssueFolder();
        IssueTrackerBody& body = f.open();
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        body.header()->graphModeButton()->click();
        IssueGraphPaneView* pane = body.graphPane();
        ASSERT_TRUE(pane);
        // Unrelated issues are not part of the graph itself. This switch shows them, and with no
        // relations in the folder the stage then draws them as a board.
        if (c.kanban)
            pane->isolatedToggle()->click();
        IssueGraphStageView* stage = pane->stage();
        ASSERT_EQ(dynamic_cast<const IssueKanbanBoardPicture*>(stage->picture()) != nullptr, c.kanban);
        ASSERT_TRUE(TestWait::laidOut(f.window.get()));
        // Gives an empty text while the detail shows anything but an issue, so it can be polled
        // during the change from one card to the next.
        const auto openID = [&] {
            return body.detailView() && body.detail().kind == IssueDetail::Kind::issue
                       ? body.detailView()->parsed().id
                       : QString();
        };
        // A missing card is reported and gives a point at the origin, because a function that
        // returns a value cannot use ASSERT.
        const auto centre = [&](const QString& id) {
            const std::optional<QRectF> card = cardOnStage(stage, id);
            EXPECT_TRUE(card) << id.toStdString();
            return card ? card->center().toPoint() : QPoint();
        };
        const QString a = u"WEB-001"_s;

        QTest::mouseClick(stage, Qt::LeftButton, {}, centre(a));
        ASSERT_TRUE(TestWait::until([&] { return openID() == a; }));
        ASSERT_TRUE(TestWait::laidOut(f.window.get()));
        // Puts the focus outside the picture, so that the later press is the one that brings it
        // back. That return is the moment at which the view could jump.
        QTest::mouseClick(body.header()->searchField(), Qt::LeftButton);
        ASSERT_TRUE(body.header()->searchField()->hasFocus());

        // B: the card in sight farthest from A. The wheel over B zooms in about it until A has left the view.
        const auto inView = [&](const QString& id) {
            const std::optional<QRectF> card = cardOnStage(stage, id);
            return card && QRectF(stage->rect()).intersects(*card);
        };
        QString b;
        double farthest = 0;
        for (const IssueGraphPicture::Element& element : stage->picture()->elements()) {
            const QPointF d = QPointF(centre(element.id) - centre(a));
            // Card A is at distance 0 from itself and can never be larger than the starting value,
            // so the card chosen is always another one. Only cards whose centre is in sight are
            // considered, as the pointer has to reach it.
            if (QRectF(stage->rect()).contains(centre(element.id)) && std::hypot(d.x(), d.y()) > farthest) {
                farthest = std::hypot(d.x(), d.y());
                b = element.id;
            }
        }
        ASSERT_FALSE(b.isEmpty());
        for (int turn = 0; turn < 40 && inView(a); ++turn)
            PointerWheel::turn(f.window.get(), stage->mapTo(f.window.get(), centre(b)), 1);
        ASSERT_FALSE(inView(a));
        // Zooming about the pointer keeps the card beneath it in place, so B must still be there
        // to click.
        ASSERT_TRUE(QRectF(stage->rect()).contains(centre(b)));
        EXPECT_TRUE(body.header()->searchField()->hasFocus()) << "the wheel leaves the focus where it was";

        // A copy of the view's position and scale, compared after the press to see whether taking
        // the focus moved anything.
        const IssueGraphViewport moved = stage->viewport();
        const QPoint at = centre(b);
        // The press is sent apart from the release, because the jump would happen between the two
        // and a whole click would hide it.
        QTest::mousePress(stage, Qt::LeftButton, {}, at);
        EXPECT_TRUE(stage->hasFocus());
        EXPECT_EQ(stage->viewport(), moved) << "taking the focus by a click does not move the picture";
        QTest::mouseRelease(stage, Qt::LeftButton, {}, at);
        EXPECT_TRUE(TestWait::until([&] { return openID() == b; })) << openID().toStdString();
        EXPECT_EQ(stage->currentCard(), b) << "the keyboard goes on from the clicked card";

        // The picture panned until B is out of sight, then away to another window and back: the picture
        // stays as the user left it.
        for (const Qt::Key way : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
            for (int step = 0; step < 60 && inView(b); ++step)
                QTest::keyClick(stage, way, Qt::ShiftModifier);
        // Shift with an arrow key pans the picture. The directions are tried in turn, up to 60
        // steps each, and the loops stop as soon as B has left the view.
        ASSERT_FALSE(inView(b));
        const IssueGraphViewport left = stage->viewport();
        QWidget elsewhere;
        elsewhere.resize(200, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        // Gives a late reaction to the activation the chance to move the picture before the
        // comparison.
        TestWait::spin(50);
        EXPECT_EQ(stage->viewport(), left);
    }
}

// An issue edit still waiting for its autosave when the project folder is moved away: the text is kept in
// the state folder, not beside the project, and when the folder comes back the issue offers it again.
TEST(IssueTrackerWindow, AnEditPendingWhileTheFolderIsMovedAwayIsOfferedBackWhenItReturns)
{
    IssueWindowFixture f;
    const QString path =
        f.write(u"WEB-001-login.md"_s, IssueWindowFixture::issue(u"WEB-001"_s, u"로그인 화면"_s, u"todo"_s));
    f.chooseIssueFolder();
    // Lowered for the watch that starts with the window and put back after it has opened, so the
    // moved folder is noticed quickly here and other tests keep their pace.
    ProjectFolderWatch::startingIntervalMs() = 50;
    IssueTrackerBody& body = f.open();
    ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs;
    body.setDetail(IssueDetail::issue(path));
    // Becomes null by itself when the window destroys the pane. The test uses that below as the
    // sign that the window has given the pane up.
    QPointer<IssueDetailView> pane = body.detailView();
    ASSERT_TRUE(pane);
    // The file is read off the main thread: until then the pane shows nothing to edit.
    ASSERT_TRUE(TestWait::until([&] { return pane->isVisible() && pane->document()->everReadFromDisk(); }));
    const QString before = pane->document()->text();
    // The autosave waits long enough for the folder to go first.
    pane->document()->autosaveDebounce = 60;
    // Both limits are raised to a minute: one delays a save after the last key, the other bounds
    // how long continued typing can put it off. Leaving either at its usual value could save the
    // text before the folder is moved.
    pane->document()->maxSaveLatency = 60;
    QPlainTextEdit* editor = editAtTheEnd(pane);
    QTest::keyClicks(editor, u"password reset link"_s);
    const QString edited = pane->document()->text();
    ASSERT_NE(edited, before);

    const QString aside = f.home.path() + u"/web-moved"_s;
    ASSERT_TRUE(QDir().rename(f.project, aside));
    // The pane has to be gone before the state folder is searched, as it is the closing pane that
    // sets its text aside.
    ASSERT_TRUE(TestWait::until([&] { return !pane; }));
    // Not beside the project, where nobody looks, but in the state folder.
    const QString rescue = UnsavedEdits::folders().first();
    ASSERT_TRUE(
        TestWait::until([&] { return QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files).size() == 1; }));
    // A save to the old path after the move could have left a file next to where the project was;
    // the search of the home folder rules that out.
    EXPECT_TRUE(QDir(f.home.path()).entryList({u"*.unsaved"_s}, QDir::Files).isEmpty());

    ASSERT_TRUE(QDir().rename(aside, f.project));
    // The list is back by the folder watch alone. Opening the issue before that would ask for a
    // file the window does not know yet.
    ASSERT_TRUE(
        TestWait::until([&] { return !body.store().isLoading() && !body.store().items().isEmpty(); }));
    body.setDetail(IssueDetail::issue(path));
    pane = body.detailView();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(TestWait::until([&] { return pane->document()->everReadFromDisk(); }));
    // The pane shows the file as it is on the disk. The kept edit is only offered and must not be
    // put in without being asked for.
    EXPECT_EQ(pane->document()->text(), before);
    DocumentRescueStrip* strip = pane->rescueStrip();
    ASSERT_TRUE(TestWait::until([&] { return strip->offer()->isVisible(); }));
    EXPECT_TRUE(strip->offerLabel()->text().contains(rescue + u'/'))
        << strip->offerLabel()->text().toStdString();
    EXPECT_EQ(strip->offered()->text, edited);

    QTest::mouseClick(strip->restoreButton(), Qt::LeftButton);
    EXPECT_EQ(pane->document()->text(), edited);
    // The file is read on the very next line with no wait in between, so the test relies on this
    // save being finished when it returns.
    pane->document()->save(false);
    EXPECT_EQ(f.read(u"WEB-001-login.md"_s), edited);
    // Once the restored text is in the file, the copy has no purpose left and is removed,
    // otherwise it would be offered again at the next opening.
    ASSERT_TRUE(
        TestWait::until([&] { return QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files).isEmpty(); }));
}

// Offered back, the copy can be thrown away instead: the file keeps its text and the offer goes.
TEST(IssueTrackerWindow, AnOfferedCopyCanBeDiscarded)
{
    IssueWindowFixture f;
    const QString path =
        f.write(u"WEB-001-login.md"_s, IssueWindowFixture::issue(u"WEB-001"_s, u"로그인 화면"_s, u"todo"_s));
    f.chooseIssueFolder();
    const QString rescue = UnsavedEdits::folders().first();
    // The state folder may not exist yet in a fresh home, so it is made ready before the copy is
    // put there.
    ASSERT_TRUE(UnsavedEdits::prepare(rescue));
    {
        // A copy as an earlier run left it, found by the document's path.
        MarkdownDocumentModel doc(path);
        // The document is pointed at the folder where the window will look for copies. It lives
        // only in this block, so no second document has the file open when the window starts.
        doc.rescueFolders = {rescue};
        doc.load();
        doc.setText(doc.text() + u"버릴 메모"_s);
        ASSERT_TRUE(doc.evacuateUnsavedEdits(MarkdownDocumentModel::EvacuationReason::writeFailed));
    }
    IssueTrackerBody& body = f.open();
    body.setDetail(IssueDetail::issue(path));
    IssueDetailView* pane = body.detailView();
    ASSERT_TRUE(pane);
    DocumentRescueStrip* strip = pane->rescueStrip();
    ASSERT_TRUE(TestWait::until([&] { return strip->offer()->isVisible(); }));
    // Kept before the press, since the offer and its path are gone once the copy has been
    // discarded.
    const QString offered = strip->offered()->path;
    QTest::mouseClick(strip->discardButton(), Qt::LeftButton);
    ASSERT_TRUE(TestWait::until([&] { return !QFile::exists(offered); }));
    EXPECT_FALSE(strip->offer()->isVisible());
    // Discarding must not count as an edit: a document marked as changed here would be saved again
    // for no reason.
    EXPECT_FALSE(pane->document()->isDirty());
    EXPECT_FALSE(f.read(u"WEB-001-login.md"_s).contains(u"버릴 메모"_s));
}
