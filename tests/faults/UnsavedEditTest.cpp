// An issue edited with its folder on a full disk: the failed save is shown where the text is, with its
// reason; closing the window asks first and keeps the text in a folder that can take it, named in the
// question; the kept copy is offered back when the issue is opened again with room on the disk, and goes
// back over newer work in the file only as the user chooses.

#include "FaultRuntime.h"
#include "SmallDisk.h"

#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/projects/ProjectFolder.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/UnsavedEdits.h>
#include <ui/issues/IssueCreateSheet.h>
#include <ui/issues/IssueDetail.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/markdown/DocumentConflictBadge.h>
#include <ui/markdown/DocumentRescueStrip.h>
#include <ui/markdown/DocumentSaveControls.h>
#include <ui/markdown/MarkdownEditorBody.h>

#include <support/DialogAnswers.h>
#include <support/TempHome.h>
#include <support/Wait.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kFull = u"디스크에 남은 공간이 없습니다"_s;
const QByteArray kIssue = "# WEB-001 · 로그인\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n\n## 할 일\n\n"
                          "- [ ] 단계 1\n";

// One project whose issue folder is a small disk, with its window open on the one issue.
struct FullIssueFolder {
    TempHome home;
    FaultRuntime f{home.path()};
    QString project = home.path() + u"/web"_s;
    QString folder = project + u"/issues"_s;
    QString path = folder + u"/WEB-001-login.md"_s;
    SmallDisk disk{folder, 256};
    std::unique_ptr<IssueTrackerView> window;

    FullIssueFolder()
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(kIssue);
        file.close();
        f.writeCatalog({{u"web"_s, project, {}, {}}});
        f.make();
        PreferencesIssuePrefsStore prefs(*f.preferences);
        IssueFolderPreference::setFolder(folder, project, prefs);
    }

    IssueDetailView* open()
    {
        window = std::make_unique<IssueTrackerView>(f.runtime->projectService(), f.runtime->windowTracker(),
                                                    f.runtime->auditLogger(), u"web"_s, f.preferences.get());
        window->resize(1000, 700);
        window->show();
        IssueTrackerBody& body = *window->body();
        body.openMainWindow = [] {};
        if (!TestWait::until([&] { return !body.store().isLoading() && !body.store().items().isEmpty(); }))
            return nullptr;
        body.setDetail(IssueDetail::issue(path));
        // The layout shows the new pane on its next turn; its text is read on the folder's lane, and the
        // editor takes no typing before.
        IssueDetailView* pane = body.detailView();
        if (!pane || !TestWait::until([&] { return pane->isVisible() && !pane->document()->isLoading(); }))
            return nullptr;
        return pane;
    }

    // Types at the end of the issue in its editor, as a user does, and saves with Ctrl+S.
    static void typeAndSave(IssueDetailView& pane, const QString& text)
    {
        if (pane.body()->form() != MarkdownEditorBody::Form::editor)
            pane.modeButton()->click();
        QPlainTextEdit* editor = pane.body()->editor();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, text);
        TestWait::until([&] { return pane.saveControls()->saveButton()->isEnabled(); });
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        // The save runs on the folder's lane.
        TestWait::until([&] { return !pane.document()->isBusy(); });
    }
    // Lets what a closed pane saves or keeps on the folder's lane land.
    static void settleClosedPanes()
    {
        EXPECT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
        EXPECT_TRUE(TestWait::lanesIdle());
    }

    // Types " memo" on the full disk and closes the window with "보관하고 닫기"; the edited text.
    QString keepAnEditAndClose(DialogAnswers& dialogs)
    {
        IssueDetailView* pane = open();
        EXPECT_TRUE(pane);
        if (!pane)
            return {};
        disk.fill(0);
        typeAndSave(*pane, u" memo"_s);
        const QString edited = pane->document()->text();
        dialogs.press(u"보관하고 닫기"_s);
        window->close();
        // Asked once the copy is in vorn's folder; the window goes from the answer.
        EXPECT_TRUE(TestWait::until([&] { return dialogs.asked.size() >= 1 && !window->isVisible(); }));
        window.reset();
        // The closed pane's last flush is let finish on the full disk, as it does before anyone frees room:
        // run after the room is freed, it would save the edits into the file and leave nothing to offer.
        settleClosedPanes();
        disk.release();
        return edited;
    }
};

} // namespace

// The save fails on the full disk: the dot and a line over the text say so and why, in Korean. Closing the
// window then asks; each answer does what it says, and no answer loses the text.
TEST(UnsavedEdit, AnEditOnAFullDiskIsShownAsNotSavedAndClosingAsksFirst)
{
    const struct {
        const char* name;
        QString answer;
        bool closes;
        bool copyKept;  // the text stays in the rescue folder
        bool elsewhere; // and in the file the user chose
    } cases[] = {
        {"keep the copy", u"보관하고 닫기"_s, true, true, false},
        {"stay open", u"닫지 않기"_s, false, false, false},
        {"save elsewhere", u"다른 곳에 저장…"_s, true, false, true},
        {"discard", u"버리고 닫기"_s, true, false, false},
    };
    for (const auto& c : cases) {
        DialogAnswers dialogs;
        FullIssueFolder fixture;
        IssueDetailView* pane = fixture.open();
        ASSERT_TRUE(pane) << c.name;
        fixture.disk.fill(0);
        const QString typed = u" show a hint when the login fails"_s;
        FullIssueFolder::typeAndSave(*pane, typed);

        MarkdownDocumentModel* doc = pane->document();
        ASSERT_TRUE(doc->isDirty()) << c.name;
        EXPECT_EQ(doc->saveFailure(), kFull) << c.name;
        EXPECT_EQ(pane->dirtyDot()->toolTip(), u"저장하지 못한 변경 — "_s + kFull) << c.name;
        EXPECT_TRUE(pane->dirtyDot()->isVisible()) << c.name;
        QLabel* failure = pane->rescueStrip()->failureLabel();
        EXPECT_TRUE(failure->isVisible()) << c.name;
        EXPECT_TRUE(failure->text().contains(kFull)) << failure->text().toStdString();
        EXPECT_EQ(TempHome::readFile(fixture.path), kIssue) << c.name;
        const QString edited = doc->text();

        const QString chosen = fixture.home.path() + u"/saved-elsewhere.md"_s;
        if (c.elsewhere)
            dialogs.answerSaveFile(chosen);
        dialogs.press(c.answer);
        fixture.window->close();
        // Asked once the copy is in vorn's folder, and closed from the answer; a copy let go goes on that
        // folder's writer.
        ASSERT_TRUE(TestWait::until([&] {
            return dialogs.asked.size() >= 1 && fixture.window->isVisible() != c.closes;
        })) << c.name;
        ASSERT_TRUE(TestWait::stateWritten()) << c.name;

        ASSERT_GE(dialogs.asked.size(), 1) << c.name;
        const MessageQuestion& question = dialogs.asked.first().message;
        EXPECT_EQ(question.title, u"저장하지 못한 편집"_s) << c.name;
        EXPECT_TRUE(question.informativeText.startsWith(u"이유: "_s + kFull)) << c.name;
        // The copy is named in the question, in the state folder off the full disk.
        const QString rescue = UnsavedEdits::folders().first();
        const QStringList copies = QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files);
        const qsizetype named = question.informativeText.indexOf(rescue + u'/');
        ASSERT_GE(named, 0) << question.informativeText.toStdString();
        EXPECT_EQ(fixture.window->isVisible(), !c.closes) << c.name;
        EXPECT_EQ(copies.size(), c.copyKept ? 1 : 0) << c.name;
        if (c.copyKept) {
            EXPECT_TRUE(question.informativeText.contains(rescue + u'/' + copies[0])) << c.name;
            EXPECT_EQ(QString::fromUtf8(TempHome::readFile(rescue + u'/' + copies[0])), edited) << c.name;
        }
        if (c.elsewhere) {
            EXPECT_EQ(QString::fromUtf8(TempHome::readFile(chosen)), edited) << c.name;
        }
        if (!c.closes) {
            EXPECT_EQ(doc->text(), edited) << c.name;
        }
        EXPECT_EQ(TempHome::readFile(fixture.path), kIssue) << c.name;
        fixture.window.reset();
        FullIssueFolder::settleClosedPanes();
        // A pane that goes away with text the file lacks leaves it in one copy; saved or discarded text,
        // none.
        EXPECT_EQ(QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files).size(),
                  c.copyKept || !c.closes ? 1 : 0)
            << c.name;
    }
}

// The copy kept on close is offered when the issue opens again with room on the disk; restoring puts the
// text back in the file and removes the copy.
TEST(UnsavedEdit, AKeptCopyIsOfferedBackAndRestoredIntoTheFile)
{
    DialogAnswers dialogs;
    FullIssueFolder fixture;
    const QString edited = fixture.keepAnEditAndClose(dialogs);
    ASSERT_FALSE(edited.isEmpty());
    ASSERT_EQ(dialogs.asked.size(), 1);

    IssueDetailView* pane = fixture.open();
    ASSERT_TRUE(pane);
    DocumentRescueStrip* strip = pane->rescueStrip();
    ASSERT_TRUE(TestWait::until([&] { return strip->offer()->isVisible(); }));
    ASSERT_TRUE(strip->offered());
    EXPECT_TRUE(strip->offerLabel()->text().startsWith(u"저장하지 못한 편집이 보관되어 있습니다"_s));
    EXPECT_TRUE(strip->offerLabel()->text().contains(strip->offered()->path));
    EXPECT_FALSE(strip->offerLabel()->text().contains(u"바뀌었"_s))
        << "the file is as the copy was kept from";
    const QString copy = strip->offered()->path;
    QTest::mouseClick(strip->restoreButton(), Qt::LeftButton);
    EXPECT_EQ(pane->document()->text(), edited);
    ASSERT_TRUE(
        TestWait::until([&] { return QString::fromUtf8(TempHome::readFile(fixture.path)) == edited; }));
    ASSERT_TRUE(TestWait::until([&] { return !QFile::exists(copy); }));
    EXPECT_FALSE(strip->offer()->isVisible());
    EXPECT_EQ(dialogs.asked.size(), 1) << "nothing is asked over the text the copy was kept from";
}

// The file changed after the copy was kept (a line added by another program): the offer says so, and
// "되살리기" asks before anything. Cancelled, nothing changes; "둘 다 남기기", at once or after a look at
// how the two differ, puts the kept text in the editor and leaves the file as it is, marked "외부에서
// 변경됨", until the user saves over the file or reads it again — and reading it again offers the copy
// again. Neither text is lost on any road.
TEST(UnsavedEdit, AKeptCopyGoesBackOverNewerWorkOnlyAsTheUserChooses)
{
    enum class Then { nothing, save, readAgain };
    const struct {
        const char* name;
        QStringList presses;
        bool takenBack;
        Then then;
    } cases[] = {
        {"cancelled", {u"취소"_s}, false, Then::nothing},
        {"compared, then both kept", {u"비교"_s, u"둘 다 남기기"_s}, true, Then::nothing},
        {"compared, back, cancelled", {u"비교"_s, u"돌아가기"_s, u"취소"_s}, false, Then::nothing},
        {"both kept, then saved over the file", {u"둘 다 남기기"_s}, true, Then::save},
        {"both kept, then the file read again", {u"둘 다 남기기"_s}, true, Then::readAgain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogAnswers dialogs;
        FullIssueFolder fixture;
        const QString edited = fixture.keepAnEditAndClose(dialogs);
        ASSERT_FALSE(edited.isEmpty());
        // Another program adds a line to the issue meanwhile.
        {
            QFile file(fixture.path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("- [ ] 바깥에서 더한 단계\n");
        }
        const QString outside = QString::fromUtf8(TempHome::readFile(fixture.path));

        IssueDetailView* pane = fixture.open();
        ASSERT_TRUE(pane);
        MarkdownDocumentModel* doc = pane->document();
        DocumentRescueStrip* strip = pane->rescueStrip();
        ASSERT_TRUE(TestWait::until([&] { return strip->offer()->isVisible(); }));
        EXPECT_EQ(doc->text(), outside);
        EXPECT_TRUE(strip->offerLabel()->text().endsWith(u" — 보관한 뒤 파일이 바뀌었습니다"_s))
            << strip->offerLabel()->text().toStdString();
        const QString copy = strip->offered()->path;

        dialogs.asked.clear();
        for (const QString& press : c.presses)
            dialogs.press(press);
        QTest::mouseClick(strip->restoreButton(), Qt::LeftButton);
        ASSERT_EQ(dialogs.asked.size(), c.presses.size());
        EXPECT_EQ(dialogs.asked[0].message.title, u"보관한 뒤 파일이 바뀌었습니다"_s);
        if (c.presses.first() == u"비교"_s) {
            const QString listing = dialogs.asked[1].message.text;
            EXPECT_EQ(dialogs.asked[1].message.textFormat, Qt::RichText);
            EXPECT_TRUE(listing.contains(u"− - [ ] 바깥에서 더한 단계</span>"_s)) << listing.toStdString();
            EXPECT_TRUE(listing.contains(u"+  memo</span>"_s)) << listing.toStdString();
        }

        // The automatic save has its chance, and the file stays as the other program left it.
        ASSERT_TRUE(TestWait::until([&] { return !doc->hasPendingAutosave() && !doc->isBusy(); }));
        EXPECT_EQ(QString::fromUtf8(TempHome::readFile(fixture.path)), outside);
        EXPECT_TRUE(QFile::exists(copy));
        EXPECT_EQ(doc->text(), c.takenBack ? edited : outside);
        EXPECT_EQ(strip->offer()->isVisible(), !c.takenBack);
        if (!c.takenBack) {
            EXPECT_FALSE(doc->conflict());
            continue;
        }
        EXPECT_EQ(doc->conflict(), DocumentConflict::externalChange);
        EXPECT_EQ(pane->conflictBadge()->title(), u"외부에서 변경됨"_s);
        EXPECT_TRUE(pane->conflictBadge()->isVisible());

        switch (c.then) {
        case Then::nothing:
            break;
        case Then::save: {
            // The two are merged by hand in the editor, then saved over the file. The state folder is slow
            // to answer meanwhile: the copy is still there when the issue's folder is looked at again after
            // the write.
            QPlainTextEdit* editor = pane->body()->editor();
            editor->setFocus();
            editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, u" merged"_s);
            auto gate = std::make_shared<QSemaphore>();
            const QFuture<void> slow =
                FolderLanes::run(QFileInfo(copy).absolutePath(), [gate] { gate->acquire(); });
            QTest::mouseClick(pane->saveControls()->saveButton(), Qt::LeftButton);
            ASSERT_TRUE(TestWait::until([&] {
                return QString::fromUtf8(TempHome::readFile(fixture.path)) == edited + u" merged"_s;
            }));
            TestWait::spin(200);
            gate->release();
            ASSERT_TRUE(TestWait::until([&] { return !QFile::exists(copy); }));
            // The looks for copies that the write set off have answered.
            FullIssueFolder::settleClosedPanes();
            EXPECT_FALSE(doc->conflict());
            EXPECT_FALSE(strip->offer()->isVisible()) << strip->offerLabel()->text().toStdString();
            break;
        }
        case Then::readAgain:
            QTest::mouseClick(pane->saveControls()->reloadButton(), Qt::LeftButton);
            ASSERT_TRUE(TestWait::until([&] { return doc->text() == outside && !doc->isBusy(); }));
            ASSERT_TRUE(TestWait::until([&] { return strip->offer()->isVisible(); }));
            EXPECT_EQ(strip->offered()->path, copy);
            EXPECT_EQ(QString::fromUtf8(TempHome::readFile(fixture.path)), outside);
            break;
        }
    }
}

// The offered copy is taken back over newer work only after a question, and the issue's pane may go while
// that question, or the comparison behind it, is up (a reload that no longer finds the file): nothing of the
// pane is read once it is gone, and neither the file nor the copy changes.
TEST(UnsavedEdit, ThePaneMayGoWhileTheRestoreQuestionIsUp)
{
    const struct {
        const char* name;
        QStringList before; // pressed before the question the pane goes under
    } cases[] = {
        {"the restore question", {}},
        {"the comparison", {u"비교"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogAnswers dialogs;
        FullIssueFolder fixture;
        ASSERT_FALSE(fixture.keepAnEditAndClose(dialogs).isEmpty());
        {
            QFile file(fixture.path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("- [ ] 바깥에서 더한 단계\n");
        }
        const QByteArray outside = TempHome::readFile(fixture.path);
        QPointer<IssueDetailView> pane = fixture.open();
        ASSERT_TRUE(pane);
        DocumentRescueStrip* strip = pane->rescueStrip();
        ASSERT_TRUE(TestWait::until([&] { return strip->offer()->isVisible(); }));
        const QString copy = strip->offered()->path;

        for (const QString& press : c.before)
            dialogs.press(press);
        dialogs.answer([&](const MessageQuestion& question) {
            // The pane, and its strip with it, go while the question is up.
            delete pane.data();
            return question.indexOf(u"둘 다 남기기"_s);
        });
        QTest::mouseClick(strip->restoreButton(), Qt::LeftButton);
        EXPECT_FALSE(pane);
        FullIssueFolder::settleClosedPanes();
        EXPECT_EQ(TempHome::readFile(fixture.path), outside);
        EXPECT_TRUE(QFile::exists(copy));
    }
}

// The issue's pane goes while the close question is up (its file deleted by another program and the list
// read again): the answer still does what it says, through the document while it lives and on the copy.
// Kept, the copy stays and the window closes; discarded, no copy is left; saved elsewhere, the chooser comes
// and the chosen file holds the edits; staying, the window stays and the copy, now the only place of the
// edits, is kept.
TEST(UnsavedEdit, TheCloseAnswerStandsWhenThePaneGoesWhileItIsAsked)
{
    const struct {
        const char* name;
        QString answer;
        bool closes;
        bool copyKept;
        bool elsewhere;
    } cases[] = {
        {"keep the copy", u"보관하고 닫기"_s, true, true, false},
        {"discard", u"버리고 닫기"_s, true, false, false},
        {"save elsewhere", u"다른 곳에 저장…"_s, true, false, true},
        {"stay open", u"닫지 않기"_s, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogAnswers dialogs;
        FullIssueFolder fixture;
        QPointer<IssueDetailView> pane = fixture.open();
        ASSERT_TRUE(pane);
        fixture.disk.fill(0);
        FullIssueFolder::typeAndSave(*pane, u" memo"_s);
        ASSERT_TRUE(pane->document()->isDirty());
        const QString edited = pane->document()->text();
        const QString chosen = fixture.home.path() + u"/saved-elsewhere.md"_s;
        if (c.elsewhere)
            dialogs.answerSaveFile(chosen);
        IssueTrackerBody& body = *fixture.window->body();
        dialogs.answer([&](const MessageQuestion& question) {
            QFile::remove(fixture.path);
            body.reload();
            EXPECT_TRUE(TestWait::until([&] { return !pane; })) << "the pane did not go";
            return question.indexOf(c.answer);
        });
        fixture.window->close();
        if (c.closes) {
            EXPECT_TRUE(TestWait::until([&] { return !fixture.window->isVisible(); }));
        }
        FullIssueFolder::settleClosedPanes();
        TestWait::spin(100);
        EXPECT_EQ(fixture.window->isVisible(), !c.closes);
        const QString rescue = UnsavedEdits::folders().first();
        const QStringList copies = QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files);
        ASSERT_EQ(copies.size(), c.copyKept ? 1 : 0);
        if (c.copyKept) {
            EXPECT_EQ(QString::fromUtf8(TempHome::readFile(rescue + u'/' + copies[0])), edited);
        }
        if (c.elsewhere) {
            EXPECT_TRUE(TestWait::until([&] { return QFile::exists(chosen); }));
            EXPECT_EQ(QString::fromUtf8(TempHome::readFile(chosen)), edited);
        }
    }
}

// The project folder renamed while an issue holds typing not yet saved: the window says at once that the
// edits are kept, and once "다른 폴더 지정…" points it at the folder's new place, the issue opened there
// offers them back.
TEST(UnsavedEdit, TypingKeptWhenTheProjectFolderMovesIsOfferedAtItsNewPlace)
{
    ProjectFolderWatch::startingIntervalMs() = 50;
    const auto interval =
        qScopeGuard([] { ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs; });
    DialogAnswers dialogs;
    TempHome home;
    FaultRuntime f{home.path()};
    const QString project = home.path() + u"/web"_s;
    const QString path = home.writeFile(u"web/issues/WEB-001-login.md"_s, kIssue);
    f.writeCatalog({{u"web"_s, project, {}, {}}});
    f.make();
    {
        PreferencesIssuePrefsStore prefs(*f.preferences);
        IssueFolderPreference::setFolder(project + u"/issues"_s, project, prefs);
    }
    IssueTrackerView window(f.runtime->projectService(), f.runtime->windowTracker(), f.runtime->auditLogger(),
                            u"web"_s, f.preferences.get());
    window.resize(1000, 700);
    window.show();
    IssueTrackerBody& body = *window.body();
    ASSERT_TRUE(
        TestWait::until([&] { return !body.store().isLoading() && body.store().items().size() == 1; }));
    body.setDetail(IssueDetail::issue(path));
    QPointer<IssueDetailView> pane = body.detailView();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(TestWait::until([&] { return pane->isVisible() && !pane->document()->isLoading(); }));
    // Typed and not yet saved when the folder goes.
    pane->document()->autosaveDebounce = 60;
    pane->document()->maxSaveLatency = 60;
    if (pane->body()->form() != MarkdownEditorBody::Form::editor)
        pane->modeButton()->click();
    QPlainTextEdit* editor = pane->body()->editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    const QString typed = u"- [ ] typed before the move"_s;
    QTest::keyClicks(editor, typed);
    const QString edited = pane->document()->text();
    ASSERT_TRUE(pane->document()->isDirty());

    const QString moved = home.path() + u"/web-moved"_s;
    ASSERT_TRUE(QDir().rename(project, moved));
    const auto button = [&](const QString& text) -> QPushButton* {
        for (QPushButton* each : body.currentContent()->findChildren<QPushButton*>())
            if (each->isVisible() && each->text() == text)
                return each;
        return nullptr;
    };
    const auto says = [&](const QString& text) {
        for (const QLabel* label : body.currentContent()->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(text))
                return true;
        return false;
    };
    ASSERT_TRUE(TestWait::until([&] { return button(u"다른 폴더 지정…"_s) != nullptr; }));
    EXPECT_TRUE(TestWait::until([&] {
        return says(u"WEB-001-login.md에 저장하지 못한 편집은 보관해 두었습니다"_s);
    })) << "the window did not say the edits were kept";
    EXPECT_TRUE(TestWait::until([&] { return !pane; }));

    dialogs.answerFolder(moved + u"/issues"_s);
    QTest::mouseClick(button(u"다른 폴더 지정…"_s), Qt::LeftButton);
    ASSERT_TRUE(
        TestWait::until([&] { return !body.store().isLoading() && body.store().items().size() == 1; }));
    const QString there = moved + u"/issues/WEB-001-login.md"_s;
    body.setDetail(IssueDetail::issue(there));
    pane = body.detailView();
    ASSERT_TRUE(pane);
    DocumentRescueStrip* strip = pane->rescueStrip();
    ASSERT_TRUE(TestWait::until([&] { return strip->offer()->isVisible(); }));
    EXPECT_EQ(strip->offered()->text, edited);
    EXPECT_FALSE(strip->offerLabel()->text().contains(u"바뀌었"_s))
        << "the file is as the edits were made on";
    QTest::mouseClick(strip->restoreButton(), Qt::LeftButton);
    EXPECT_TRUE(TestWait::until([&] { return QString::fromUtf8(TempHome::readFile(there)) == edited; }));
}

// The window speaks of kept edits only while their copy is there. The project folder goes with typing not yet
// saved (the edits are kept and said so), comes back (the issue's pane offers the copy), and goes again:
// taken back by then, its copy is gone and nothing is said of it; left, it is said again.
TEST(UnsavedEdit, TheWindowSaysEditsAreKeptOnlyWhileTheirCopyIsThere)
{
    ProjectFolderWatch::startingIntervalMs() = 50;
    const auto interval =
        qScopeGuard([] { ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs; });
    for (const bool takenBack : {true, false}) {
        SCOPED_TRACE(takenBack ? "taken back" : "left");
        DialogAnswers dialogs;
        TempHome home;
        FaultRuntime f{home.path()};
        const QString project = home.path() + u"/web"_s;
        const QString path = home.writeFile(u"web/issues/WEB-001-login.md"_s, kIssue);
        f.writeCatalog({{u"web"_s, project, {}, {}}});
        f.make();
        {
            PreferencesIssuePrefsStore prefs(*f.preferences);
            IssueFolderPreference::setFolder(project + u"/issues"_s, project, prefs);
        }
        IssueTrackerView window(f.runtime->projectService(), f.runtime->windowTracker(),
                                f.runtime->auditLogger(), u"web"_s, f.preferences.get());
        window.resize(1000, 700);
        window.show();
        IssueTrackerBody& body = *window.body();
        ASSERT_TRUE(
            TestWait::until([&] { return !body.store().isLoading() && body.store().items().size() == 1; }));
        body.setDetail(IssueDetail::issue(path));
        QPointer<IssueDetailView> pane = body.detailView();
        ASSERT_TRUE(pane);
        ASSERT_TRUE(TestWait::until([&] { return pane->isVisible() && !pane->document()->isLoading(); }));
        pane->document()->autosaveDebounce = 60;
        pane->document()->maxSaveLatency = 60;
        if (pane->body()->form() != MarkdownEditorBody::Form::editor)
            pane->modeButton()->click();
        QPlainTextEdit* editor = pane->body()->editor();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, u"- [ ] typed before the move"_s);
        const QString edited = pane->document()->text();
        ASSERT_TRUE(pane->document()->isDirty());

        const QString moved = home.path() + u"/web-moved"_s;
        const auto notice = [&] {
            for (QPushButton* each : body.currentContent()->findChildren<QPushButton*>())
                if (each->isVisible() && each->text() == u"다른 폴더 지정…"_s)
                    return true;
            return false;
        };
        const auto saysKept = [&] {
            for (const QLabel* label : body.currentContent()->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(u"편집은 보관해 두었습니다"_s))
                    return true;
            return false;
        };
        ASSERT_TRUE(QDir().rename(project, moved));
        ASSERT_TRUE(TestWait::until([&] { return notice() && saysKept(); }));
        ASSERT_TRUE(TestWait::until([&] { return !pane; }));

        // Back: the issue opens again and offers the copy.
        ASSERT_TRUE(QDir().rename(moved, project));
        ASSERT_TRUE(TestWait::until([&] {
            pane = body.detailView();
            return pane && pane->isVisible() && pane->rescueStrip()->offer()->isVisible();
        }));
        const QString rescue = UnsavedEdits::folders().first();
        const auto copies = [&] { return QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files).size(); };
        ASSERT_EQ(copies(), 1);
        if (takenBack) {
            QTest::mouseClick(pane->rescueStrip()->restoreButton(), Qt::LeftButton);
            ASSERT_TRUE(
                TestWait::until([&] { return QString::fromUtf8(TempHome::readFile(path)) == edited; }));
            ASSERT_TRUE(TestWait::until([&] { return copies() == 0; })) << "the copy taken back stays";
        }

        // Gone again.
        ASSERT_TRUE(QDir().rename(project, moved));
        ASSERT_TRUE(TestWait::until(notice));
        if (takenBack) {
            EXPECT_FALSE(TestWait::until(saysKept, 1000)) << "said of a copy that is gone";
        } else {
            EXPECT_TRUE(TestWait::until(saysKept)) << "not said of the copy still kept";
        }
    }
}

// A new issue on the full disk: the sheet stays open with what was typed and says why; with room again the
// same press makes the file.
TEST(UnsavedEdit, TheCreateSheetStaysOpenWhenItsFileCannotBeWritten)
{
    DialogAnswers dialogs;
    FullIssueFolder fixture;
    ASSERT_TRUE(fixture.open());
    IssueTrackerBody& body = *fixture.window->body();
    body.openCreateSheet();
    IssueCreateSheet* sheet = body.createSheet();
    ASSERT_TRUE(sheet);
    sheet->titleField()->setText(u"Password Reset"_s);
    const QString name = sheet->fileNamePreview()->text();
    fixture.disk.fill(0);
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    ASSERT_TRUE(TestWait::until([&] { return sheet->writeFailureLabel()->isVisible(); }));
    ASSERT_EQ(body.createSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->createButton()->isEnabled()) << "a refused press can be made again";
    EXPECT_EQ(sheet->writeFailureLabel()->text(), u"⚠ 만들지 못했습니다 — "_s + kFull);
    EXPECT_EQ(sheet->titleField()->text(), u"Password Reset"_s);
    EXPECT_FALSE(QFile::exists(fixture.folder + u'/' + name));

    fixture.disk.release();
    QPointer<IssueCreateSheet> guarded(sheet);
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    ASSERT_TRUE(TestWait::until([&] { return !guarded || !guarded->isVisible(); }));
    EXPECT_TRUE(QFile::exists(fixture.folder + u'/' + name));
}
