// An issue edit still waiting for its autosave when the project folder is moved away: the text is kept in
// the state folder, not beside the project, and when the folder comes back the issue offers it again.

#include "IssueWindowFixture.h"

#include <core/projects/ProjectFolder.h>
#include <issues/IssueStore.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/UnsavedEdits.h>
#include <ui/issues/IssueDetail.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/markdown/DocumentRescueStrip.h>
#include <ui/markdown/MarkdownEditorBody.h>

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(IssueUnsavedEdit, AnEditPendingWhileTheFolderIsMovedAwayIsOfferedBackWhenItReturns)
{
    IssueWindowFixture f;
    const QString path =
        f.write(u"WEB-001-login.md"_s, IssueWindowFixture::issue(u"WEB-001"_s, u"로그인 화면"_s, u"todo"_s));
    f.chooseIssueFolder();
    ProjectFolderWatch::startingIntervalMs() = 50;
    IssueTrackerBody& body = f.open();
    ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs;
    body.setDetail(IssueDetail::issue(path));
    QPointer<IssueDetailView> pane = body.detailView();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(TestWait::until([&] { return pane->isVisible(); }));
    const QString before = pane->document()->text();
    // The autosave waits long enough for the folder to go first.
    pane->document()->autosaveDebounce = 60;
    pane->document()->maxSaveLatency = 60;
    pane->modeButton()->click();
    QPlainTextEdit* editor = pane->body()->editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, u"password reset link"_s);
    const QString edited = pane->document()->text();
    ASSERT_NE(edited, before);

    const QString aside = f.home.path() + u"/web-moved"_s;
    ASSERT_TRUE(QDir().rename(f.project, aside));
    ASSERT_TRUE(TestWait::until([&] { return !pane; }, 20000));
    // Not beside the project, where nobody looks, but in the state folder.
    EXPECT_TRUE(QDir(f.home.path()).entryList({u"*.unsaved"_s}, QDir::Files).isEmpty());
    const QString rescue = UnsavedEdits::folders().first();
    ASSERT_EQ(QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files).size(), 1);

    ASSERT_TRUE(QDir().rename(aside, f.project));
    ASSERT_TRUE(
        TestWait::until([&] { return !body.store().isLoading() && !body.store().items().isEmpty(); }, 20000));
    body.setDetail(IssueDetail::issue(path));
    pane = body.detailView();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->document()->text(), before);
    DocumentRescueStrip* strip = pane->rescueStrip();
    ASSERT_TRUE(TestWait::until([&] { return strip->offer()->isVisible(); }));
    EXPECT_TRUE(strip->offerLabel()->text().contains(rescue + u'/'))
        << strip->offerLabel()->text().toStdString();
    EXPECT_EQ(strip->offered()->text, edited);

    QTest::mouseClick(strip->restoreButton(), Qt::LeftButton);
    EXPECT_EQ(pane->document()->text(), edited);
    pane->document()->save(false);
    EXPECT_EQ(f.read(u"WEB-001-login.md"_s), edited);
    ASSERT_TRUE(
        TestWait::until([&] { return QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files).isEmpty(); }));
}

// Offered back, the copy can be thrown away instead: the file keeps its text and the offer goes.
TEST(IssueUnsavedEdit, AnOfferedCopyCanBeDiscarded)
{
    IssueWindowFixture f;
    const QString path =
        f.write(u"WEB-001-login.md"_s, IssueWindowFixture::issue(u"WEB-001"_s, u"로그인 화면"_s, u"todo"_s));
    f.chooseIssueFolder();
    const QString rescue = UnsavedEdits::folders().first();
    ASSERT_TRUE(UnsavedEdits::prepare(rescue));
    {
        // A copy as an earlier run left it, found by the document's path.
        MarkdownDocumentModel doc(path);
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
    const QString offered = strip->offered()->path;
    QTest::mouseClick(strip->discardButton(), Qt::LeftButton);
    ASSERT_TRUE(TestWait::until([&] { return !QFile::exists(offered); }));
    EXPECT_FALSE(strip->offer()->isVisible());
    EXPECT_FALSE(pane->document()->isDirty());
    EXPECT_FALSE(f.read(u"WEB-001-login.md"_s).contains(u"버릴 메모"_s));
}
