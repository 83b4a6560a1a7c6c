// The composer's text field driven with real key, input-method and clipboard events on the offscreen
// platform: sending and line breaks, the popup keys, Korean composition, growth, pasting and focus.

#include <ui/session/AutocompletePopup.h>

#include "ui/DrawnText.h"
#include <ui/session/ComposerTextEditor.h>
#include <ui/session/SendKeyTextView.h>

#include <agent/composer/ComposerAutocompleteModel.h>
#include <agent/composer/ComposerCandidateSource.h>
#include <agent/session/ProjectChat.h>
#include <core/storage/AttachmentCache.h>

#include "support/RecordedUsage.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A composer as the session screen will hold it: popup above the editor, the session's text kept in step,
// slash commands and project files from a candidate source.
struct Composer {
    // The editor and popup are raw pointers because the window's layout takes them over as
    // children below, and the window then deletes them. The candidate source gets a lambda that
    // reads the commands member, not a copy of the list, so a test may replace the commands after
    // construction and before it types.
    explicit Composer(const QString& cwd = {}, bool active = true)
        : editor(new ComposerTextEditor(0, active)), source([this] { return commands; }, cwd),
          popup(new AutocompletePopup(&model, [this](int row) { model.requestConfirm(row); }))
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 12, 24, 12);
        column->addWidget(popup, 0, Qt::AlignLeft);
        // The stretch takes the spare height between the popup and the editor, so the popup keeps
        // its natural height at the top while the editor grows into the free space.
        column->addStretch();
        column->addWidget(editor);
        editor->setPlaceholder(u"Message the agent, tag @files, or use /commands and /skills"_s);
        editor->setAutocomplete(&model);
        editor->useCandidateSource(&source);
        // Records the text at the moment of sending and leaves the field as it is, which is why
        // tests still find the sent text in the editor afterwards.
        editor->setOnSend([this] { sent << editor->text(); });
        // The count goes up whatever the answer is, so a test can tell that Esc reached this
        // callback even when it returns false.
        editor->setOnInterrupt([this] {
            ++interrupts;
            return interruptAnswer;
        });
        // Stands in for the session's copy of the text. It changes only through the signal, so
        // comparing it with the editor's text shows that an edit was reported and not just drawn.
        QObject::connect(editor, &ComposerTextEditor::textEdited, [this](const QString& t) { bound = t; });
        window.resize(560, 360);
        window.show();
        window.activateWindow();
        // The focus checks need an active window, since a widget in an inactive one does not
        // report the focus. This is an EXPECT because gtest's fatal ASSERT macros contain a return
        // that a constructor cannot hold.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The focus goes to the inner text view, the same widget that the key and input-method
        // helpers send their events to.
        view()->setFocus();
        QApplication::processEvents();
    }

    SendKeyTextView* view() const { return editor->textView(); }
    // Sends the text one UTF-16 unit at a time, so every intermediate state is seen by the
    // autocomplete just as in real typing. A character outside the Basic Multilingual Plane would
    // arrive as two presses.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(view(), c.toLatin1());
                continue;
            }
            // What a keyboard layout that types the character directly delivers.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(view(), &press);
        }
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view(), key, modifiers);
    }
    // Counts UTF-16 units from the start of the document, so it can be compared directly with
    // offsets in the editor's text.
    int caret() const { return view()->textCursor().position(); }

    QWidget window;
    ComposerTextEditor* editor;
    // Members are built in the order they are declared, not in the order of the initializer list.
    // The model has to stay above the popup, whose constructor is given its address.
    ComposerAutocompleteModel model;
    QStringList commands{u"compact"_s, u"clear"_s, u"context"_s, u"cost"_s, u"review"_s};
    ComposerCandidateSource source;
    AutocompletePopup* popup;
    QStringList sent;
    QString bound;
    int interrupts = 0;
    bool interruptAnswer = true;
};

// Starts or replaces a composition. The event carries no commit string, so the document's text
// stays the same and only the marked text changes.
void preedit(QWidget* view, const QString& text)
{
    QInputMethodEvent event(text, {});
    QApplication::sendEvent(view, &event);
}

// Ends a composition: the event's preedit string is empty, so the marked text goes away in the
// same step that inserts the committed text.
void commit(QWidget* view, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(view, &event);
}

} // namespace

TEST(ComposerTextEditor, ReturnSendsAndShiftOrCtrlReturnBreaksTheLine)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    };
    // Only Shift and Ctrl turn Return into a line break. Alt and Meta still send, and the keypad
    // modifier that the numeric Enter key carries changes nothing by itself.
    const QList<Case> cases{
        {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Return, Qt::AltModifier, true},
        {Qt::Key_Return, Qt::MetaModifier, true},
        {Qt::Key_Return, Qt::ShiftModifier, false},
        {Qt::Key_Return, Qt::ControlModifier, false},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, false},
    };
    for (const Case& c : cases) {
        // A new composer for each case, so the recorded sends and the text of one key combination
        // cannot leak into the next.
        Composer composer;
        composer.type(u"hi"_s);
        composer.key(c.key, c.modifiers);
        EXPECT_EQ(composer.sent, c.sends ? QStringList{u"hi"_s} : QStringList{}) << int(c.modifiers);
        EXPECT_EQ(composer.editor->text(), c.sends ? u"hi"_s : u"hi\n"_s) << int(c.modifiers);
        EXPECT_EQ(composer.bound, composer.editor->text());
    }
}

TEST(ComposerTextEditor, ReturnDuringKoreanCompositionNeverSendsHalfASyllable)
{
    // Return has two meanings that composition must hold back: sending the text, and confirming a
    // candidate while the popup is open. Each gets its own round.
    for (bool withPopup : {false, true}) {
        Composer composer;
        composer.type(withPopup ? u"/c"_s : u"안녕 "_s);
        ASSERT_EQ(composer.model.isActive(), withPopup);
        const QString before = composer.editor->text();
        preedit(composer.view(), u"하"_s);
        ASSERT_TRUE(composer.view()->hasMarkedText());
        composer.key(Qt::Key_Return);
        EXPECT_TRUE(composer.sent.isEmpty());
        EXPECT_EQ(composer.editor->text(), before) << "no line break, no candidate inserted";
        // Both branches give the text from before the composition, so this shows that neither the
        // marked text nor the swallowed Return was reported as an edit.
        EXPECT_EQ(composer.bound, withPopup ? before : u"안녕 "_s);
        composer.key(Qt::Key_Escape);
        EXPECT_EQ(composer.interrupts, 0) << "Esc belongs to the input method while it composes";

        // The committed syllable takes the place of the marked one, so the text ends in one
        // syllable and not two: "안녕 " becomes "안녕 한".
        commit(composer.view(), u"한"_s);
        EXPECT_FALSE(composer.view()->hasMarkedText());
        EXPECT_EQ(composer.bound, before + u"한"_s);
        // The same key that did nothing during the composition sends once it is over, so the block
        // ends with the marked text. The popup round stops before this step.
        if (!withPopup) {
            composer.key(Qt::Key_Return);
            EXPECT_EQ(composer.sent, QStringList{u"안녕 한"_s});
        }
    }
}

TEST(ComposerTextEditor, PopupKeysMoveConfirmAndCloseWithoutInterrupting)
{
    // Has to exist before the first confirmation so that the usage event is counted.
    RecordedUsage usage;
    Composer composer;
    composer.type(u"/co"_s);
    ASSERT_TRUE(composer.model.isActive());
    EXPECT_EQ(composer.model.candidates(), (QStringList{u"compact"_s, u"context"_s, u"cost"_s}));
    EXPECT_TRUE(composer.popup->isVisible());
    // The highlight starts at row 0 and wraps: Up goes to the last of the three rows, 2. The two
    // Downs that follow go to 0 and then to 1, which is "context".
    composer.key(Qt::Key_Up);
    EXPECT_EQ(composer.model.highlighted(), 2);
    composer.key(Qt::Key_Down);
    composer.key(Qt::Key_Down);
    EXPECT_EQ(composer.model.selected(), u"context"_s);

    // With the popup open Esc is used up by closing it, so the interrupt callback is not called.
    composer.key(Qt::Key_Escape);
    EXPECT_FALSE(composer.model.isActive());
    EXPECT_FALSE(composer.popup->isVisible());
    EXPECT_EQ(composer.interrupts, 0);

    // Typing again opens it; Return puts the command in place and the popup stays closed.
    composer.type(u"m"_s);
    ASSERT_EQ(composer.model.candidates(), QStringList{u"compact"_s});
    composer.key(Qt::Key_Return);
    EXPECT_EQ(composer.editor->text(), u"/compact "_s);
    // The inserted text is the slash, the seven letters and a space, so the caret stands at 9,
    // ready for an argument.
    EXPECT_EQ(composer.caret(), 9);
    EXPECT_EQ(composer.bound, u"/compact "_s);
    EXPECT_FALSE(composer.model.isActive());
    EXPECT_TRUE(composer.sent.isEmpty());
    // Only the confirmation counts as use; opening the popup and closing it with Esc did not. The
    // check comes before the loop below, which confirms more candidates.
    EXPECT_EQ(usage.count(u"composer_autocomplete_used"_s), 1);

    // Tab and Shift-Return confirm too; the command lands where the word was, not at the end.
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        Composer other;
        other.type(u"a /re b"_s);
        // Typing leaves the caret at 7. Two steps left put it at 5, just behind "/re", which
        // covers offsets 2 to 5 and becomes the active word again.
        other.key(Qt::Key_Left);
        other.key(Qt::Key_Left);
        ASSERT_TRUE(other.model.isActive());
        other.key(modifiers == Qt::NoModifier ? Qt::Key_Tab : Qt::Key_Return, modifiers);
        // "/re" is replaced by "/review " with its own space, and the space that already stood
        // before "b" stays, hence two. The caret ends at 2 + 8 = 10, behind the inserted space and
        // not at the end of the text.
        EXPECT_EQ(other.editor->text(), u"a /review  b"_s);
        EXPECT_EQ(other.caret(), 10);
        EXPECT_TRUE(other.sent.isEmpty());
    }
}

TEST(ComposerTextEditor, CaretLeavingTheWordClosesThePopupAndEscapeThenInterrupts)
{
    Composer composer;
    composer.type(u"hello /c"_s);
    ASSERT_TRUE(composer.model.isActive());
    // The caret moves from behind "/c" to offset 0 without any change to the text, so the popup
    // has to follow caret moves as well as edits.
    composer.key(Qt::Key_Home);
    EXPECT_FALSE(composer.model.isActive());
    composer.key(Qt::Key_Escape);
    EXPECT_EQ(composer.interrupts, 1);
    // Even an interrupt callback that answers false is asked again on the next Esc, and the text
    // is left alone.
    composer.interruptAnswer = false;
    composer.key(Qt::Key_Escape);
    EXPECT_EQ(composer.interrupts, 2);
    EXPECT_EQ(composer.editor->text(), u"hello /c"_s);
}

TEST(ComposerTextEditor, ClickOnARowInsertsThatCandidate)
{
    Composer composer;
    composer.type(u"/c"_s);
    ASSERT_EQ(composer.model.candidates().size(), 4);
    // Candidates come sorted, not in the order of the commands list: clear, compact, context,
    // cost. Row 2 is therefore "context".
    QTest::mouseClick(composer.popup, Qt::LeftButton, {}, composer.popup->rowRect(2).center());
    // The popup's callback only leaves a request on the model. That the request is gone shows that
    // the editor has picked it up and carried it out.
    EXPECT_FALSE(composer.model.pendingConfirm());
    EXPECT_EQ(composer.editor->text(), u"/context "_s);
    EXPECT_FALSE(composer.popup->isVisible());
    EXPECT_TRUE(composer.view()->hasFocus());
}

TEST(ComposerTextEditor, StaleTokenRangeOnlyClosesThePopup)
{
    Composer composer;
    composer.type(u"/c"_s);
    // Puts a token range into the model that reaches past the end of the two-character text, as if
    // the text had changed since the word was detected. Confirming must then leave the text alone
    // instead of replacing a wrong stretch.
    composer.model.update(
        ComposerAutocomplete::Detection{ComposerAutocomplete::Trigger::slash, u"c"_s, {1, 5}},
        {u"compact"_s});
    composer.editor->confirmAutocomplete();
    EXPECT_EQ(composer.editor->text(), u"/c"_s);
    EXPECT_FALSE(composer.model.isActive());
}

TEST(ComposerTextEditor, AtTriggerOffersProjectFilesFoundOffTheMainThread)
{
    TempHome home;
    // Three of these match "rea": README.md without regard to case, docs/reader.txt, and
    // src/thread.c in the middle of its name. build/read.o contains it too but is not offered.
    for (const QString& file : {u"README.md"_s, u"docs/reader.txt"_s, u"src/thread.c"_s, u"build/read.o"_s,
                                u".env"_s, u"docs/module.md"_s})
        home.writeFile(u"proj/"_s + file, "x");
    Composer composer(home.path() + u"/proj"_s);
    composer.type(u"see @rea"_s);
    // The file walk answers later than the key press, so the candidates have to be waited for;
    // slash commands are there at once.
    ASSERT_TRUE(TestWait::until([&] { return composer.model.candidates().size() == 3; }));
    EXPECT_EQ(composer.model.candidates(),
              (QStringList{u"README.md"_s, u"docs/reader.txt"_s, u"src/thread.c"_s}));
    composer.key(Qt::Key_Down);
    composer.key(Qt::Key_Return);
    EXPECT_EQ(composer.editor->text(), u"see @docs/reader.txt "_s);

    // The confirmed path ended in a space with the caret behind it, so this "@" begins a new word
    // and the first path stays untouched.
    composer.type(u"@mod"_s);
    ASSERT_TRUE(TestWait::until([&] { return composer.model.isActive(); }));
    composer.key(Qt::Key_Tab);
    EXPECT_EQ(composer.editor->text(), u"see @docs/reader.txt @docs/module.md "_s);

    // No file matches: once the walk for the query has answered, no popup opens.
    QSignalSpy answered(&composer.source, &ComposerCandidateSource::filesReady);
    composer.type(u"@nothing"_s);
    // Answers to the shorter queries typed on the way, such as "no", may arrive as well, so only
    // one whose first argument is the full query counts. Without this wait the check below could
    // pass merely because the walk was not done yet.
    ASSERT_TRUE(TestWait::until([&] {
        return std::any_of(answered.cbegin(), answered.cend(),
                           [](const QList<QVariant>& args) { return args.value(0) == u"nothing"_s; });
    }));
    QApplication::processEvents();
    EXPECT_FALSE(composer.model.isActive());
}

TEST(ComposerTextEditor, GrowsOneLineAtATimeUpToTwelveThenScrolls)
{
    // Korean lines come out of a fallback font, taller than the body font's line spacing.
    for (const QString& glyph : {u"x"_s, u"줄"_s}) {
        Composer composer;
        EXPECT_EQ(composer.editor->height(), composer.editor->minimumEditorHeight());
        composer.type(glyph);
        // The entry at index i is the height with i + 1 lines, so index 11 belongs to the twelfth
        // line and index 13 to the fourteenth.
        QList<int> heights{composer.editor->height()};
        for (int line = 2; line <= 14; ++line) {
            composer.key(Qt::Key_Return, Qt::ShiftModifier);
            composer.type(glyph);
            heights << composer.editor->height();
        }
        const int step = heights[1] - heights[0];
        // Rules out a field that does not grow at all, for which the equal-step checks below would
        // pass with a step of zero.
        EXPECT_GT(step, 8);
        for (int i = 1; i < 12; ++i)
            EXPECT_NEAR(heights[i] - heights[i - 1], step, 1) << glyph.toStdString() << " line " << i + 1;
        EXPECT_EQ(heights[11], composer.editor->maximumEditorHeight());
        EXPECT_EQ(heights[12], heights[11]) << "the 13th line scrolls";
        EXPECT_EQ(heights[13], heights[11]);
        EXPECT_GT(composer.view()->verticalScrollBar()->value(), 0) << "the caret line is in view";

        // Emptying the text from code has to shrink the field at once; no events are processed
        // before the next check.
        composer.editor->setText(u""_s);
        EXPECT_EQ(composer.editor->height(), composer.editor->minimumEditorHeight());
    }
}

TEST(ComposerTextEditor, PastedFilesAndImagesBecomeAttachmentsAndTextIsPasted)
{
    TempHome home;
    const QString file = home.writeFile(u"proj/notes.txt"_s, "x");
    ProjectChat chat(QUuid::createUuid(), u"proj"_s, home.path() + u"/proj"_s, u""_s, std::nullopt);
    Composer composer;
    // Returning true means the paste was taken as attachments, and false leaves the data to be
    // pasted as text. The callback answers true as soon as one path was attached, even if others
    // were refused.
    composer.editor->setOnPasteAttachment([&chat](const QMimeData& data) {
        const auto paths = AttachmentCache::attachablePaths(data);
        if (!paths)
            return false;
        bool attached = false;
        // The call stands on the left of the "or" on purpose: the other way round, the first
        // success would skip the remaining paths.
        for (const QString& path : *paths)
            attached = chat.addAttachment(path) || attached;
        return attached;
    });

    auto* files = new QMimeData;
    // The second address is a folder. It is not attached, yet the paste still counts as taken
    // because of the file beside it.
    files->setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(home.path() + u"/proj"_s)});
    // The same data also offers the path as text, so the empty field below shows that attaching
    // wins over pasting text. The clipboard takes ownership of the data object.
    files->setText(file);
    QApplication::clipboard()->setMimeData(files);
    composer.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(chat.attachments(), QStringList{file});
    EXPECT_EQ(composer.editor->text(), u""_s);

    auto* image = new QMimeData;
    QImage shot(8, 8, QImage::Format_ARGB32);
    shot.fill(Qt::red);
    image->setImageData(shot);
    QApplication::clipboard()->setMimeData(image);
    composer.key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(chat.attachments().size(), 2);
    // An image on the clipboard has no path of its own, so it is written to a file in the
    // attachment cache first. Loading that file below shows that it holds a readable picture.
    const QString saved = chat.attachments().last();
    EXPECT_TRUE(saved.startsWith(AttachmentCache::directory() + u"/pasted-"_s)) << saved.toStdString();
    EXPECT_TRUE(saved.startsWith(home.cacheHome())) << saved.toStdString();
    EXPECT_FALSE(QImage(saved).isNull());
    EXPECT_EQ(composer.editor->text(), u""_s);

    QApplication::clipboard()->setText(u"그냥 글"_s);
    composer.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(composer.editor->text(), u"그냥 글"_s);
    EXPECT_EQ(chat.attachments().size(), 2);
}

// What a desktop's clipboard hands over when the program that copied has quit (or nothing was ever copied):
// no data at all, or data that offers no format. Ctrl+V pastes nothing, nothing is attached, and the field
// takes typing as before; a paste of text still works after it.
TEST(ComposerTextEditor, CtrlVWithNothingOnTheClipboardPastesNothingAndTypingGoesOn)
{
    // The entries are functions because the clipboard is shared by the whole application: each
    // state must be set up in its own round, not while the list is built.
    const QList<std::pair<const char*, std::function<void()>>> clipboards{
        {"cleared", [] { QApplication::clipboard()->clear(); }},
        {"data without a format", [] { QApplication::clipboard()->setMimeData(new QMimeData); }},
        {"an empty format only",
         [] {
             auto* data = new QMimeData;
             // Here the data does name a format, but the format has no bytes, so looking only at
             // whether a format is listed would not catch this case.
             data->setData(u"application/x-vorn-nothing"_s, QByteArray());
             QApplication::clipboard()->setMimeData(data);
         }},
    };
    for (const auto& [name, empty] : clipboards) {
        SCOPED_TRACE(name);
        Composer composer;
        int offered = 0;
        composer.editor->setOnPasteAttachment([&offered](const QMimeData&) {
            ++offered;
            return false;
        });
        composer.type(u"draft "_s);
        empty();
        // Pressed twice, so that a first paste which left the field in a bad state would show in
        // the second or in the typing after it.
        composer.key(Qt::Key_V, Qt::ControlModifier);
        composer.key(Qt::Key_V, Qt::ControlModifier);
        composer.type(u"kept"_s);
        EXPECT_EQ(composer.editor->text(), u"draft kept"_s);
        // The attachment callback is not even asked when there is nothing to paste. This is
        // checked before the text paste below, which does bring data.
        EXPECT_EQ(offered, 0);

        QApplication::clipboard()->setText(u" 붙임"_s);
        composer.key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(composer.editor->text(), u"draft kept 붙임"_s);
    }
}

TEST(ComposerTextEditor, FocusTokenNeverTakesTheFocusFromAnotherField)
{
    Composer composer;
    auto* search = new QLineEdit(&composer.window);
    composer.window.layout()->addWidget(search);
    search->show();
    search->setFocus();
    QApplication::processEvents();
    // A changed token is a request for the focus. Here it must yield, since the user may be typing
    // in the search field.
    composer.editor->setFocusToken(1);
    // The request may be handled later from the event loop, so time has to pass before its absence
    // means anything.
    TestWait::spin(50);
    EXPECT_TRUE(search->hasFocus());

    // The search field still has the focus but can no longer be typed in, so the next request may
    // take it away.
    search->setReadOnly(true);
    composer.editor->setFocusToken(2);
    ASSERT_TRUE(TestWait::until([&] { return composer.view()->hasFocus(); }));

    composer.editor->setActive(false);
    ASSERT_TRUE(TestWait::until([&] { return !composer.view()->hasFocus(); }));
    // Takes the focus and gives it up again so that no field holds it. The refusal below then
    // comes from the inactive screen and not from respect for another field.
    search->setFocus();
    search->clearFocus();
    composer.editor->setFocusToken(3);
    TestWait::spin(50);
    EXPECT_FALSE(composer.view()->hasFocus()) << "an inactive screen ignores focus requests";
    // Becoming active brings the focus to the composer without a further token.
    composer.editor->setActive(true);
    EXPECT_TRUE(TestWait::until([&] { return composer.view()->hasFocus(); }));
}

TEST(ComposerTextEditor, PopupLooksRightAboveTheEditor)
{
    TempHome home;
    Composer composer;
    // Replaces the list after construction; the source sees it because it asks for the commands
    // through the lambda.
    composer.commands = {u"add-dir"_s, u"agents"_s, u"clear"_s, u"compact"_s, u"config"_s, u"context"_s,
                         u"cost"_s,    u"doctor"_s, u"help"_s,  u"init"_s,    u"review"_s};
    composer.type(u"/"_s);
    ASSERT_TRUE(composer.popup->isVisible());
    EXPECT_EQ(composer.popup->accessibleName(), u"자동완성 후보 11개"_s);
    // Nine steps down from row 0 reach index 9, "init", with only "review" after it.
    for (int i = 0; i < 9; ++i)
        composer.key(Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_LE(composer.popup->width(), AutocompletePopup::maxWidth);
    // Saves a picture for looking at by eye when the variable is set; no check depends on it.
    const QString out = qEnvironmentVariable("VORN_COMPOSER_GRAB");
    if (!out.isEmpty())
        composer.window.grab().save(out);
    // The ninth candidate is highlighted, so the drawn rows moved to keep it in sight.
    EXPECT_EQ(composer.popup->rowAt(composer.popup->rowRect(7).center()), 7);
    // Row numbers in the popup count drawn rows, not candidates. The list has moved by two, so
    // drawn row 7 holds candidate 9, and the click has to insert "init" and not "doctor", which is
    // candidate 7.
    QTest::mouseClick(composer.popup, Qt::LeftButton, {}, composer.popup->rowRect(7).center());
    EXPECT_EQ(composer.editor->text(), u"/init "_s);
}

TEST(ComposerTextEditor, FilePopupIsAsWideAsItsRows)
{
    TempHome home;
    home.writeFile(u"proj/src/calc.py"_s, "x");
    Composer composer(home.path() + u"/proj"_s);
    composer.type(u"@calc"_s);
    ASSERT_TRUE(
        TestWait::until([&] { return composer.model.candidates() == QStringList{u"src/calc.py"_s}; }));
    QApplication::processEvents();
    ASSERT_TRUE(composer.popup->isVisible());
    // The shadow draws through a picture of its own; the row texts are what matter here.
    composer.popup->setGraphicsEffect(nullptr);
    // Painting into this device collects the drawn strings, so a path shortened to fit would
    // differ from the full one expected below.
    DrawnText drawn(composer.popup->size());
    composer.popup->render(&drawn);
    EXPECT_EQ(drawn.all(), u"src/calc.py"_s) << "the only row shown whole";
}

TEST(ComposerTextEditor, FilePopupStaysWithinItsWidthForLongPaths)
{
    TempHome home;
    home.writeFile(u"proj/src/components/settings/accounts/AccountProfileEditorDialogController.tsx"_s, "x");
    home.writeFile(u"proj/docs/accounts.md"_s, "x");
    Composer composer(home.path() + u"/proj"_s);
    const QString out = qEnvironmentVariable("VORN_COMPOSER_GRAB");
    if (!out.isEmpty())
        composer.window.grab().save(out + u".empty.png"_s);
    composer.type(u"@acc"_s);
    ASSERT_TRUE(TestWait::until([&] { return composer.model.candidates().size() == 2; }));
    QApplication::processEvents();
    // The long path needs more room than the popup may have, so the width stops exactly at the
    // maximum; the short path alone would not show that.
    EXPECT_EQ(composer.popup->width(), AutocompletePopup::maxWidth);
    EXPECT_EQ(composer.popup->accessibleName(), u"자동완성 후보 2개"_s);
    if (!out.isEmpty())
        composer.window.grab().save(out + u".files.png"_s);
}

// A screen reader reads the field by its placeholder, and the popup as a list of its candidates, the
// highlighted one selected as Up and Down move it, and a candidate's press action puts it in place as a
// click does. Commands and files alike.
TEST(ComposerTextEditor, ThePopupsCandidatesAreReadAndPressedByAScreenReader)
{
    TempHome home;
    home.writeFile(u"proj/src/calc.py"_s, "x");
    home.writeFile(u"proj/src/cart.py"_s, "x");
    struct Case {
        const char* name;
        QString typed;
        QStringList read;
        QString pressed;
    };
    // Commands are read with their slash although the model holds them without it, while files are
    // read without the "@" that the insertion adds.
    const Case cases[] = {
        {"commands", u"/c"_s, {u"/clear"_s, u"/compact"_s, u"/context"_s, u"/cost"_s}, u"/context "_s},
        {"files", u"@ca"_s, {u"src/calc.py"_s, u"src/cart.py"_s}, u"@src/cart.py "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Composer composer(home.path() + u"/proj"_s);
        composer.type(c.typed);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(composer.view())->text(QAccessible::Name),
                  u"Message the agent, tag @files, or use /commands and /skills"_s);
        // Commands are there at once and files only after the walk; the same wait serves both
        // cases.
        ASSERT_TRUE(TestWait::until([&] { return composer.model.candidates().size() == c.read.size(); }));
        QApplication::processEvents();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(composer.popup);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_EQ(list->text(QAccessible::Name), u"자동완성 후보 %1개"_s.arg(c.read.size()));
        ASSERT_EQ(list->childCount(), c.read.size());
        QStringList read;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* item = list->child(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            // Looking up a child and asking for its index must agree in both directions, because
            // assistive tools move through the list by either.
            EXPECT_EQ(list->indexOfChild(item), i);
            EXPECT_EQ(item->parent(), list);
            read << item->text(QAccessible::Name);
        }
        EXPECT_EQ(read, c.read);
        // Collects all selected rows on each call instead of the first one, so a row that stays
        // selected after the highlight has moved on would show up.
        const auto selected = [&] {
            QList<int> rows;
            for (int i = 0; i < list->childCount(); ++i)
                if (list->child(i)->state().selected)
                    rows << i;
            return rows;
        };
        EXPECT_EQ(selected(), QList<int>{0});
        composer.key(Qt::Key_Down);
        EXPECT_EQ(selected(), QList<int>{1});
        EXPECT_TRUE(composer.view()->hasFocus()) << "the caret stays in the composer";
        // Of the four commands this is row 2, which is not the highlighted row 1, so the press
        // must go by the item and not by the highlight. Of the two files it is row 1, the last.
        QAccessibleInterface* pressed = list->child(int(c.read.size()) - (c.read.size() > 2 ? 2 : 1));
        ASSERT_NE(pressed->actionInterface(), nullptr);
        pressed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press may take effect after the call returns, so the text is waited for instead of
        // read at once.
        EXPECT_TRUE(TestWait::until([&] { return composer.editor->text() == c.pressed; }))
            << composer.editor->text().toStdString();
        EXPECT_FALSE(composer.popup->isVisible());
    }
}
