/*
 * Drives the issue editor as a user would, with real key clicks, input-method commits and button
 * clicks, and checks the editor, the document model and the bytes on disk against each other. Each
 * test but the one for the notice texts opens an EditorPane over a file in a temporary home;
 * typing goes from the editor to the document and from there to the file, while writeExternally
 * changes the file behind the document's back. Saves and watcher news arrive through the event
 * loop, so tests wait for a state before checking what follows from it. A debounce of 60 keeps the
 * autosave out of the way where a test needs edits to stay unsaved.
 */
#include <markdown/MarkdownDocumentModel.h>
#include <support/TempHome.h>
#include <support/Wait.h>
#include <ui/kit/NoticeDetailText.h>
#include <ui/markdown/DocumentConflictBadge.h>
#include <ui/markdown/DocumentSaveControls.h>
#include <ui/markdown/FileHeadNotice.h>
#include <ui/markdown/MarkdownEditorBody.h>
#include <ui/markdown/MarkdownText.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Given to the badge as the example of who may have changed the file; the conflict test looks for
// it between the parentheses of the badge's tooltip.
const QString actor = u"이 이슈를 처리 중인 에이전트"_s;

// Keys for ASCII, input-method commits for the rest (Hangul arrives composed from the input method).
void typeInto(QWidget* widget, const QString& text)
{
    // Goes by code points, not UTF-16 units, so a character outside the basic plane is committed
    // whole instead of as two surrogate halves.
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\n') {
            QTest::keyClick(widget, Qt::Key_Return);
        } else if (c < 0x80) {
            QTest::keyClick(widget, char(c));
        } else {
            // sendEvent delivers the commit before it returns, as the key clicks do, so the text
            // is in the widget when typeInto ends.
            QInputMethodEvent commit;
            commit.setCommitString(QString::fromUcs4(&c, 1));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

// One issue file open in a pane: the document, the body and the header's badge and buttons wired as the
// issue windows wire them.
struct EditorPane {
    // Members are built in this order: the home before the file written into it, the file before
    // the document that takes its path.
    TempHome home;
    QString path;
    MarkdownDocumentModel doc;
    std::unique_ptr<MarkdownEditorBody> body;
    DocumentConflictBadge badge{actor};
    DocumentSaveControls controls;

    // The file is written before the document exists, so its contents are the starting state and
    // no outside change. With the default debounce an edit saves itself soon after the last key.
    explicit EditorPane(const QByteArray& contents, double debounce = 0.05)
        : path(home.writeFile(u"issues/ISSUE-1.md"_s, contents)), doc(path)
    {
        doc.autosaveDebounce = debounce;
        doc.maxSaveLatency = 600;
        doc.load();
        doc.startWatching();
        // Built on a document already loaded: tests read form() and the editor's text right after
        // the constructor, without waiting. The body is shown because isVisible() is true only
        // below a shown parent; the controls are not shown here, so their tests ask a button for
        // isHidden(), its own state.
        body = std::make_unique<MarkdownEditorBody>(&doc);
        body->resize(700, 500);
        body->show();
        badge.follow(&doc);
        controls.follow(&doc);
        controls.onReload = [this] { doc.load(); };
        // The forced save writes even under a conflict, over what is on disk. Tests read the file
        // straight after the click, without waiting.
        controls.onSave = [this] { doc.save(true); };
    }
    ~EditorPane()
    {
        // The body goes while the document is still there to take its last edits. A test that has
        // already reset the body makes this a no-op.
        body.reset();
        doc.stopWatching();
    }
    // Must not be called once a test has reset the body, since it reads through the pointer.
    QPlainTextEdit* editor() const { return body->editor(); }
    QByteArray disk() const { return TempHome::readFile(path); }
    // Types at the end of the editor, key by key, as the user would.
    void typeAtEnd(const QString& text)
    {
        // The cursor is moved on each call because a reload or an earlier move may have left it
        // elsewhere. An empty text types nothing and leaves the document unedited.
        editor()->setFocus();
        editor()->moveCursor(QTextCursor::End);
        typeInto(editor(), text);
    }
};

// Writes past the document, which learns of it only by watching or by an explicit load(). Takes
// bytes rather than a string so tests can write invalid UTF-8. The file is closed on return, so
// the contents are complete by then. ASSERT_TRUE needs a void function and leaves only this one,
// not the calling test.
void writeExternally(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The editor's whole text with its paragraph marks as line feeds and nothing else changed.
QString editorText(QPlainTextEdit* editor)
{
    // toPlainText() would turn no-break spaces into spaces and line separators into line feeds;
    // the raw text keeps both, so a lost character shows up in the comparison.
    return editor->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

} // namespace

TEST(MarkdownEditorBody, TypingReachesTheFileAfterTheAutosave)
{
    EditorPane pane("# 제목\n\n본문\n");
    ASSERT_EQ(pane.body->form(), MarkdownEditorBody::Form::editor);
    EXPECT_EQ(pane.editor()->toPlainText(), u"# 제목\n\n본문\n"_s);
    EXPECT_FALSE(pane.doc.hasPendingAutosave()) << "showing the document is no edit";

    pane.typeAtEnd(u"추가한 줄 - done"_s);
    // A small text is handed over key by key, so no wait is needed here; compare the large text in
    // the last test.
    EXPECT_EQ(pane.doc.text(), u"# 제목\n\n본문\n추가한 줄 - done"_s) << "every key reaches the document";
    EXPECT_TRUE(pane.doc.hasPendingAutosave());
    EXPECT_TRUE(pane.controls.saveButton()->isEnabled());
    // The button gets a wait of its own below: the bytes being on disk does not mean that the
    // controls have already heard of the finished save.
    ASSERT_TRUE(TestWait::until([&] { return pane.disk() == "# 제목\n\n본문\n추가한 줄 - done"_ba; }));
    ASSERT_TRUE(TestWait::until([&] { return !pane.controls.saveButton()->isEnabled(); }))
        << "a saved buffer leaves nothing to save";
    EXPECT_EQ(pane.controls.saveButton()->toolTip(), u"저장할 변경이 없습니다"_s);
}

TEST(MarkdownEditorBody, OutsideEditWithoutLocalChangesIsShownInTheEditor)
{
    EditorPane pane("first\n");
    writeExternally(pane.path, "second 두 번째\n");
    ASSERT_TRUE(TestWait::until([&] { return pane.editor()->toPlainText() == u"second 두 번째\n"_s; }));
    EXPECT_EQ(pane.doc.conflict(), std::nullopt);
    EXPECT_TRUE(pane.badge.isHidden());
    EXPECT_TRUE(pane.controls.reloadButton()->isHidden());
    EXPECT_FALSE(pane.controls.saveButton()->isEnabled()) << "the adopted text leaves nothing to save";

    pane.typeAtEnd(u"!"_s);
    ASSERT_TRUE(TestWait::until([&] { return pane.disk() == "second 두 번째\n!"_ba; }))
        << "an edit after the reload builds on the reloaded text";
}

TEST(MarkdownEditorBody, OutsideEditUnderLocalChangesKeepsTheTypedTextAndShowsTheBadge)
{
    // With the short debounce the typed text could be saved before the outside write, and there
    // would be no conflict to test.
    EditorPane pane("base\n", /*debounce=*/60);
    pane.typeAtEnd(u"내 편집"_s);
    writeExternally(pane.path, "agent wrote this\n");
    ASSERT_TRUE(TestWait::until([&] { return pane.doc.conflict() == DocumentConflict::externalChange; }));

    EXPECT_EQ(pane.editor()->toPlainText(), u"base\n내 편집"_s);
    EXPECT_EQ(pane.doc.text(), u"base\n내 편집"_s);
    // The conflict holds the save back: neither side's text has replaced the other's yet.
    EXPECT_EQ(pane.disk(), "agent wrote this\n"_ba);
    EXPECT_FALSE(pane.badge.isHidden());
    EXPECT_EQ(pane.badge.title(), u"외부에서 변경됨"_s);
    EXPECT_TRUE(pane.badge.toolTip().contains(u"(예: 이 이슈를 처리 중인 에이전트)"_s));
    EXPECT_FALSE(pane.controls.reloadButton()->isHidden());
    EXPECT_TRUE(pane.controls.reloadButton()->isEnabled());
    EXPECT_TRUE(pane.controls.saveButton()->isEnabled());

    // Typing on under the conflict still reaches the document, and the explicit save writes it.
    pane.typeAtEnd(u"!"_s);
    EXPECT_EQ(pane.doc.text(), u"base\n내 편집!"_s);
    QTest::mouseClick(pane.controls.saveButton(), Qt::LeftButton);
    EXPECT_EQ(pane.disk(), "base\n내 편집!"_ba);
    EXPECT_EQ(pane.doc.conflict(), std::nullopt);
    EXPECT_TRUE(pane.badge.isHidden());
}

TEST(MarkdownEditorBody, ReloadUnderAConflictShowsTheOutsideText)
{
    EditorPane pane("base\n", /*debounce=*/60);
    pane.typeAtEnd(u"mine"_s);
    writeExternally(pane.path, "theirs\n");
    ASSERT_TRUE(TestWait::until([&] { return pane.doc.conflict() == DocumentConflict::externalChange; }));
    // Runs doc.load() through onReload, which drops "mine" and takes the file's text within the
    // click.
    QTest::mouseClick(pane.controls.reloadButton(), Qt::LeftButton);
    EXPECT_EQ(pane.editor()->toPlainText(), u"theirs\n"_s);
    EXPECT_TRUE(pane.controls.reloadButton()->isHidden());
    EXPECT_FALSE(pane.controls.saveButton()->isEnabled());
    EXPECT_FALSE(pane.doc.hasPendingAutosave()) << "the reload's own change leaves the buffer clean";
}

TEST(MarkdownEditorBody, ClosingTheBodySavesPendingEdits)
{
    EditorPane pane("start\n", /*debounce=*/60);
    pane.typeAtEnd(u"끝"_s);
    // Shows that the debounce has not fired, so the save seen next can only come from closing the
    // body.
    EXPECT_EQ(pane.disk(), "start\n"_ba);
    pane.body.reset();
    EXPECT_TRUE(TestWait::until([&] { return pane.disk() == "start\n끝"_ba; }));
}

TEST(MarkdownEditorBody, ClosingOverAnOutsideChangeLeavesTheEditsInASideFile)
{
    EditorPane pane("start\n", /*debounce=*/60);
    pane.typeAtEnd(u"unsaved"_s);
    writeExternally(pane.path, "outside\n");
    ASSERT_TRUE(TestWait::until([&] { return pane.doc.conflict() == DocumentConflict::externalChange; }));
    pane.body.reset();
    // The issue file keeps its bytes here, so there is no change in it to wait for; the end of the
    // document's work is awaited instead.
    ASSERT_TRUE(TestWait::until([&] { return !pane.doc.isBusy(); }));
    EXPECT_EQ(pane.disk(), "outside\n"_ba);
    // Looks by suffix, so the rest of the side file's name is left open, but there must be exactly
    // one.
    const QStringList sides = QDir(pane.home.path() + u"/issues"_s).entryList({u"*.unsaved"_s}, QDir::Files);
    ASSERT_EQ(sides.size(), 1);
    EXPECT_EQ(TempHome::readFile(pane.home.path() + u"/issues/"_s + sides[0]), "start\nunsaved"_ba);
}

// The editor rewrites some characters when asked for its plain text; the document must keep them.
TEST(MarkdownEditorBody, CharactersTheEditorWouldRewriteStayAsTheyWere)
{
    struct Case {
        const char* name;
        QByteArray file;
        QString typed;
        QByteArray saved;
    };
    // The literals are split after the escapes because a hex escape takes every hex digit that
    // follows: unsplit, the letters "b" and "c" would be read as part of the byte before them.
    const QList<Case> cases{
        {"no-break space and line separator",
         "a\xc2\xa0"
         "b\xe2\x80\xa8"
         "c\n",
         u"x"_s,
         "a\xc2\xa0"
         "b\xe2\x80\xa8"
         "c\nx"},
        {"CR LF line ends", "one\r\ntwo\r\n", u"x\ny"_s, "one\r\ntwo\r\nx\r\ny"},
        // The editor cannot tell the two apart once loaded: the first edit writes one kind throughout.
        {"mixed line ends", "a\r\nb\nc", u"x"_s, "a\nb\ncx"},
        {"byte order mark", "\xef\xbb\xbfhead\n", u"z"_s, "\xef\xbb\xbfhead\nz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorPane pane(c.file);
        pane.typeAtEnd(c.typed);
        ASSERT_TRUE(TestWait::until([&] { return pane.disk() == c.saved; })) << pane.disk().toStdString();
    }
}

// Edits anywhere in the text, of every size, through undo and redo: the document always holds exactly the
// editor's text.
TEST(MarkdownEditorBody, DocumentFollowsEveryKindOfEdit)
{
    // A large text is handed over on a timer, its mirror copied on the pool meanwhile: the document is
    // asked for what it holds as a save would ask.
    for (const bool large : {false, true})
        for (const QByteArray& file : {"line one\nline 두\n\nlast"_ba, "r1\r\nr2\r\n\r\nr4"_ba}) {
            // In the editor a line end is one paragraph mark whatever the file had, so for the
            // second file the expected text gets its CR LF back before it is compared.
            const bool crlf = file.contains('\r');
            EditorPane pane(file, /*debounce=*/60);
            if (large)
                pane.doc.backgroundSize = 0;
            QPlainTextEdit* editor = pane.editor();
            // A fixed seed repeats the same edits on each run, so the step number in a failure
            // message is enough to find it again.
            QRandomGenerator random(7);
            // Inserting the empty piece over a selection just deletes it; the no-break space is
            // one that toPlainText() would rewrite; the emoji takes two UTF-16 units.
            const QStringList pieces{u"a"_s, u"한글"_s, u"\n"_s, u"x\ny\nz"_s, u"\u00a0"_s, u""_s, u"😀"_s};
            for (int step = 0; step < 300; ++step) {
                QTextCursor cursor(editor->document());
                // characterCount() includes the final paragraph mark, which no cursor can go past.
                // "line one\nline 두\n\nlast" counts 22, so positions run from 0 to 21.
                const int length = editor->document()->characterCount() - 1;
                const int from = int(random.bounded(length + 1));
                // Selects up to five characters, cut off at the end: from 19 with a draw of 5
                // gives 24, held to 21. When both ends are equal, an insertion replaces nothing
                // and a removal does nothing.
                const int to = qMin(length, from + int(random.bounded(6)));
                // Insertion has two of the five draws, removal, undo and redo one each. Undo or
                // redo with nothing to do leaves the text as it is, which must hold in the
                // document too.
                switch (random.bounded(5)) {
                case 0:
                case 1:
                    cursor.setPosition(from);
                    cursor.setPosition(to, QTextCursor::KeepAnchor);
                    cursor.insertText(pieces[random.bounded(pieces.size())]);
                    break;
                case 2:
                    cursor.setPosition(from);
                    cursor.setPosition(to, QTextCursor::KeepAnchor);
                    cursor.removeSelectedText();
                    break;
                case 3:
                    editor->undo();
                    break;
                case 4:
                    editor->redo();
                    break;
                }
                QString expected = editorText(editor);
                if (crlf)
                    expected.replace(u"\n"_s, u"\r\n"_s);
                // On the other steps the edits come without a pause, so they can also land while a
                // copy is still being made.
                if (large && step % 3 == 0)
                    QTest::qWait(1); // lets a finished copy be taken before the next edit
                // Without this the document would lag behind until its timer; a small text must be
                // right without being asked.
                if (large)
                    pane.doc.pullEdits();
                ASSERT_EQ(pane.doc.text(), expected) << "step " << step << (large ? " (large)" : "");
            }
            // Select all and replace, and empty the document.
            editor->selectAll();
            editor->insertPlainText(u"new\nall"_s);
            pane.doc.pullEdits();
            EXPECT_EQ(pane.doc.text(), crlf ? u"new\r\nall"_s : u"new\nall"_s);
            editor->selectAll();
            editor->textCursor().removeSelectedText();
            pane.doc.pullEdits();
            EXPECT_EQ(pane.doc.text(), QString());
        }
}

TEST(MarkdownEditorBody, UnreadableFileLocksTheBodyWithTheNeverReadNotice)
{
    EditorPane pane("ok\xff\xfe broken utf-8\n");
    // The bytes FF and FE never occur in UTF-8, so the load fails and the document has never held
    // the file's text.
    ASSERT_EQ(pane.doc.conflict(), DocumentConflict::unreadable);
    EXPECT_EQ(pane.body->form(), MarkdownEditorBody::Form::locked);
    EXPECT_EQ(pane.body->lockedNoticeView()->text(), MarkdownEditorBody::lockedNotice(false, false));
    EXPECT_EQ(pane.badge.title(), u"읽지 못함 — 저장 잠김"_s);
    EXPECT_FALSE(pane.controls.saveButton()->isEnabled());
    EXPECT_TRUE(pane.controls.reloadButton()->isEnabled());

    // Preview wins even while the file is unreadable.
    pane.body->setPreviewMode(true);
    EXPECT_EQ(pane.body->form(), MarkdownEditorBody::Form::preview);
    pane.body->setPreviewMode(false);
    EXPECT_EQ(pane.body->form(), MarkdownEditorBody::Form::locked);

    // The cause fixed, "다시 읽기" brings the editor back with the file's text.
    writeExternally(pane.path, "fixed\n");
    // The checks below do not wait: the load and the change of form both happen within the click.
    QTest::mouseClick(pane.controls.reloadButton(), Qt::LeftButton);
    EXPECT_EQ(pane.body->form(), MarkdownEditorBody::Form::editor);
    EXPECT_EQ(pane.editor()->toPlainText(), u"fixed\n"_s);
}

TEST(MarkdownEditorBody, FileThatBecomesUnreadableShowsTheLastReadTextLocked)
{
    struct Case {
        QString typed;
        QString middle;
    };
    for (const Case& c : {Case{u""_s, u"그 뒤 파일이 어떻게 바뀌었는지는 알 수 없습니다"_s},
                          Case{u"더한 글"_s, u"여기에 미저장 편집이 얹혀 있습니다"_s}}) {
        EditorPane pane("readable\n", /*debounce=*/60);
        pane.typeAtEnd(c.typed);
        // Keeps the watcher from reacting to the write, so the load() below is what finds the file
        // unreadable.
        pane.doc.stopWatching();
        writeExternally(pane.path, "\xff\xfe");
        pane.doc.load();
        ASSERT_EQ(pane.body->form(), MarkdownEditorBody::Form::locked);
        const QString notice = pane.body->lockedNoticeView()->text();
        // The first flag says that the file was read once, the second that unsaved edits lie on
        // top of what was read.
        EXPECT_EQ(notice, MarkdownEditorBody::lockedNotice(true, !c.typed.isEmpty()));
        EXPECT_TRUE(notice.contains(c.middle));
        EXPECT_EQ(pane.body->lockedText()->toPlainText(), u"readable\n"_s + c.typed);

        // The locked text can be selected and copied but not changed.
        QPlainTextEdit* locked = pane.body->lockedText();
        locked->setFocus();
        locked->selectAll();
        QTest::keyClick(locked, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), u"readable\n"_s + c.typed);
        // Latin keys and a Hangul commit cover both ways in. Everything is still selected, so if
        // the view took input, the first key or the Backspace would wipe the text.
        typeInto(locked, u"zz한"_s);
        QTest::keyClick(locked, Qt::Key_Backspace);
        EXPECT_EQ(pane.doc.text(), u"readable\n"_s + c.typed);
        EXPECT_EQ(locked->toPlainText(), u"readable\n"_s + c.typed);
    }
}

TEST(MarkdownEditorBody, LockedNoticeTexts)
{
    const QString tail =
        u"원인을 고친 뒤 위의 \"다시 읽기\"로 재시도하세요. 남겨야 할 글은 아래에서 선택해 복사할 수 "
        u"있습니다."_s;
    // For a file never read the notice is checked with the second flag set, and it says nothing of
    // unsaved edits.
    EXPECT_EQ(
        MarkdownEditorBody::lockedNotice(false, true),
        u"이 파일을 읽지 못했습니다(비UTF8이거나 권한 문제). 한 번도 읽지 못해 아래는 파일에서 온 내용이 "
        u"아닙니다 — 원본이 빈 내용으로 덮어써지지 않게 편집과 저장을 잠갔습니다. "_s +
            tail);
    EXPECT_EQ(
        MarkdownEditorBody::lockedNotice(true, false),
        u"이 파일을 읽지 못했습니다(비UTF8이거나 권한 문제). 아래는 마지막으로 읽은 내용이고 그 뒤 파일이 "
        u"어떻게 바뀌었는지는 알 수 없습니다 — 지금 저장하면 그 사이의 변경을 덮어쓰게 되므로 편집과 저장을 "
        u"잠갔습니다. "_s +
            tail);
}

TEST(MarkdownEditorBody, PreviewRendersTheDocumentAndFollowsOutsideChanges)
{
    EditorPane pane("# 제목\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    pane.body->setPreviewMode(true);
    EXPECT_EQ(pane.body->form(), MarkdownEditorBody::Form::preview);
    EXPECT_TRUE(pane.body->preview()->renderMermaid());
    EXPECT_EQ(pane.body->preview()->text(), pane.doc.text());

    writeExternally(pane.path, "# 바뀐 제목\n");
    ASSERT_TRUE(TestWait::until([&] { return pane.body->preview()->text() == u"# 바뀐 제목\n"_s; }));

    // Back in the editor, the outside change is there to edit.
    pane.body->setPreviewMode(false);
    EXPECT_EQ(pane.editor()->toPlainText(), u"# 바뀐 제목\n"_s);
}

TEST(MarkdownEditorBody, APreviewDrawsTheHeadOfALongDocumentWhichStaysWholeAndEditableInTheEditor)
{
    QByteArray text = "# 긴 문서\n\n";
    // Counts UTF-8 bytes, as the preview's limit does, not characters; a Hangul syllable takes
    // three.
    for (int i = 0; text.size() < 200'000; ++i)
        text += "- [ ] 단계 " + QByteArray::number(i) + " — 로그를 확인하고 결과를 적습니다\n";
    EditorPane pane(text);
    ASSERT_FALSE(pane.doc.cut());
    pane.body->setPreviewMode(true);
    const QString drawn = pane.body->preview()->text();
    // The head ends with a whole line, stays within the byte limit and is an unchanged beginning
    // of the file.
    EXPECT_TRUE(drawn.endsWith(u'\n'));
    EXPECT_LE(drawn.toUtf8().size(), MarkdownEditorBody::previewByteLimit);
    EXPECT_TRUE(text.startsWith(drawn.toUtf8()));
    ASSERT_TRUE(pane.body->headNotice()->isVisible());
    // Sizes are in units of 1000 bytes, rounded half up: 65,536 gives 65, and the remainder 536
    // adds one, so 66.
    EXPECT_EQ(pane.body->headNotice()->label()->text(),
              u"파일이 커서 앞 "_s +
                  QString::number(drawn.toUtf8().size() / 1000 + (drawn.toUtf8().size() % 1000 >= 500)) +
                  u" KB만 그립니다(전체 "_s +
                  QString::number(text.size() / 1000 + (text.size() % 1000 >= 500)) +
                  u" KB). 나머지는 편집 모드나 편집기에서 확인하세요"_s);
    EXPECT_TRUE(pane.body->endMarker()->isVisible());

    // The editor holds all of it, says nothing and saves what is typed at its end.
    pane.body->setPreviewMode(false);
    EXPECT_EQ(pane.body->form(), MarkdownEditorBody::Form::editor);
    EXPECT_FALSE(pane.body->headNotice()->isVisible());
    EXPECT_EQ(pane.editor()->toPlainText().toUtf8(), text);
    pane.typeAtEnd(u"끝\n"_s);
    ASSERT_TRUE(TestWait::until([&] { return pane.disk() == text + "끝\n"; }));
}

// A text too long to go into the editor in one turn goes in a piece at a time; what is typed into the part
// already shown, and at the end once all of it is in, reaches the file whole, its line breaks as they were.
TEST(MarkdownEditorBody, ALongTextGoesIntoTheEditorPieceByPieceAndKeepsWhatIsTypedMeanwhile)
{
    for (const QByteArray& feed : {"\n"_ba, "\r\n"_ba}) {
        QByteArray text = "# 긴 이슈" + feed + feed;
        // Three times the threshold, so that the text is still going in when the constructor
        // returns.
        for (int i = 0; text.size() < 3 * MarkdownEditorBody::fillThreshold; ++i)
            text +=
                "- [ ] step " + QByteArray::number(i) + " check the log and write down what it says" + feed;
        EditorPane pane(text);
        ASSERT_TRUE(pane.body->isFilling());
        // The extra one is the final paragraph mark, which characterCount() includes.
        EXPECT_LE(pane.editor()->document()->characterCount(), MarkdownEditorBody::fillPieceSize + 1)
            << "the first turn puts in one piece";

        pane.editor()->setFocus();
        // The start is in the first piece, so this edit lands in text already shown while later
        // pieces are still being added behind it.
        pane.editor()->moveCursor(QTextCursor::Start);
        typeInto(pane.editor(), u"맨 앞 "_s);
        EXPECT_TRUE(pane.body->isFilling()) << "typing does not wait for the rest";
        ASSERT_TRUE(TestWait::until([&] { return !pane.body->isFilling(); }));
        const QByteArray typed = "맨 앞 " + text;
        // Replaces in a copy, since replace() changes its object and the next check needs the
        // file's own line ends.
        EXPECT_EQ(editorText(pane.editor()).toUtf8(), QByteArray(typed).replace("\r\n", "\n"));
        ASSERT_TRUE(TestWait::until([&] { return pane.disk() == typed; }));

        // A typed line break must be saved in the file's own kind, hence the feed between the two
        // syllables below.
        pane.typeAtEnd(u"끝\n더"_s);
        ASSERT_TRUE(TestWait::until([&] { return pane.disk() == typed + "끝" + feed + "더"; }));
        pane.typeAtEnd(u"!"_s);
        pane.body.reset();
        EXPECT_TRUE(TestWait::until([&] { return pane.disk() == typed + "끝" + feed + "더!"; }))
            << "closing takes the last key";
    }
}

TEST(MarkdownEditorBody, MissingFileKeepsTheEditsAndOffersToRecreateIt)
{
    EditorPane pane("will vanish\n", /*debounce=*/60);
    pane.typeAtEnd(u" edited"_s);
    ASSERT_TRUE(QFile::remove(pane.path));
    ASSERT_TRUE(TestWait::until([&] { return pane.doc.conflict() == DocumentConflict::missing; }));
    EXPECT_EQ(pane.editor()->toPlainText(), u"will vanish\n edited"_s);
    EXPECT_EQ(pane.badge.title(), u"파일 없음 — 저장하면 다시 만듭니다"_s);
    // There is no file to read again; saving is the way out, and it writes the file anew.
    EXPECT_FALSE(pane.controls.reloadButton()->isEnabled());
    QTest::mouseClick(pane.controls.saveButton(), Qt::LeftButton);
    EXPECT_EQ(pane.disk(), "will vanish\n edited"_ba);
}

// A large text reaches the document on a timer, not per key (each hand-over costs a pass over the whole
// text), and at once whenever the document is saved or the body closes, so nothing typed is ever left out.
TEST(MarkdownEditorBody, ALargeTextReachesTheDocumentOnATimerAndBeforeEverySaveAndTheClose)
{
    EditorPane pane("start\n", /*debounce=*/60);
    // Makes even this short text count as large, so the timed hand-over is tested without a long
    // document.
    pane.doc.backgroundSize = 0;
    // Attached after the load, so it counts the changes that come from typing.
    QSignalSpy changes(&pane.doc, &MarkdownDocumentModel::textChanged);
    pane.typeAtEnd(u"abc"_s);
    EXPECT_EQ(pane.doc.text(), u"start\n"_s);
    ASSERT_TRUE(TestWait::until([&] { return pane.doc.text() == u"start\nabc"_s; }));
    EXPECT_EQ(changes.size(), 1) << "three keys, one hand-over";
    EXPECT_TRUE(pane.doc.isDirty());

    pane.typeAtEnd(u"d"_s);
    // The "d" has not been handed over yet; the save must fetch it from the editor first, or the
    // file would end at "abc".
    pane.doc.requestSave(true);
    ASSERT_TRUE(TestWait::until([&] { return !pane.doc.isBusy(); }));
    EXPECT_EQ(pane.disk(), "start\nabcd"_ba);

    pane.typeAtEnd(u"e"_s);
    pane.body.reset();
    EXPECT_TRUE(TestWait::until([&] { return pane.disk() == "start\nabcde"_ba; }));
}
