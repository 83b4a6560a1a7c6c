#include <ui/kit/Dialogs.h>

#include <platform/FileChooserPortal.h>

#include "support/FileAnswer.h"
#include "support/PortalStandIn.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

MessageQuestion deleteQuestion()
{
    MessageQuestion question;
    question.text = u"이 반복 작업을 지울까요?"_s;
    question.informativeText = u"<p>‘아침’의 프롬프트와 설정이 사라집니다.</p>"_s;
    question.buttons = {{u"지우기"_s, QMessageBox::DestructiveRole}, {u"취소"_s, QMessageBox::RejectRole}};
    question.defaultButton = 1;
    question.escapeButton = 1;
    return question;
}

QPushButton* button(QWidget* box, const QString& text)
{
    for (QPushButton* candidate : box->findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// Answers the next file dialog that shows, as the user would, once its folder is listed.
void answerNextFileDialog(const std::function<void(QFileDialog&)>& answer)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* view = dialog ? dialog->findChild<QTreeView*>(u"treeView"_s) : nullptr;
        if (!view || view->model()->rowCount(view->rootIndex()) == 0)
            return;
        poll->deleteLater();
        poll->stop();
        answer(*dialog);
    });
    poll->start();
}

void typeAndReturn(QFileDialog& dialog, const QString& typed)
{
    auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(name, nullptr);
    // Typed into the focused field, as the dialog opens with it: the dialog's list then follows the typing
    // instead of overwriting it.
    dialog.activateWindow();
    name->setFocus();
    ASSERT_TRUE(TestWait::until([&] { return name->hasFocus(); }));
    name->selectAll();
    QTest::keyClicks(name, typed);
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : name,
                    Qt::Key_Return);
}

// A click on the row of `entry` in the folder the dialog shows.
void clickEntry(QFileDialog& dialog, const QString& entry)
{
    auto* view = dialog.findChild<QTreeView*>(u"treeView"_s);
    ASSERT_NE(view, nullptr);
    const QModelIndexList found =
        view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, entry);
    ASSERT_EQ(found.size(), 1) << entry.toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(found.first()).center());
}

// Escape as often as it takes: the first closes the completions the field may be showing.
void escape(QFileDialog& dialog)
{
    QPointer<QFileDialog> open(&dialog);
    for (int i = 0; i < 3 && open && open->isVisible(); ++i)
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : open.data(),
                        Qt::Key_Escape);
}

void clickAccept(QFileDialog& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>(u"buttonBox"_s);
    ASSERT_NE(buttons, nullptr);
    QPushButton* accept = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
}

// Threads and file watches the process holds that a file dialog makes.
struct DialogParts {
    int folderWorkers = 0;
    int watches = 0;
    bool operator==(const DialogParts&) const = default;
};

DialogParts dialogParts()
{
    DialogParts parts;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QFileInfoGather"))
            ++parts.folderWorkers;
    }
    const QDir fds(u"/proc/self/fd"_s);
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(fds.filePath(fd)).contains(u"inotify"_s))
            ++parts.watches;
    return parts;
}

void PrintTo(const DialogParts& parts, std::ostream* out)
{
    *out << parts.folderWorkers << " folder workers, " << parts.watches << " watches";
}

// What the process holds once threads told to end are off the kernel's list: a thread waited for is gone
// from /proc/self/task a little after the wait.
DialogParts settledParts()
{
    return TestWait::settled(dialogParts);
}

// Whether the dialog's parts went: the count falls back to `before` once the kernel has taken the ended
// thread off its list, and a part left behind keeps it above for good.
::testing::AssertionResult goneBackTo(const DialogParts& before)
{
    if (TestWait::until([&] { return dialogParts() == before; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ::testing::PrintToString(dialogParts()) << " left, against "
                                         << ::testing::PrintToString(before) << " before";
}

} // namespace

// The box a question makes offers its buttons in order, with their roles, default and escape.
TEST(Dialogs, TheBoxOffersTheQuestionsButtonsInOrder)
{
    MessageQuestion question = deleteQuestion();
    question.title = u"반복 작업"_s;
    question.icon = QMessageBox::Warning;
    QList<QAbstractButton*> added;
    const std::unique_ptr<QMessageBox> box(Dialogs::messageBox(nullptr, question, &added));
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(added.at(0)->text(), u"지우기"_s);
    EXPECT_EQ(box->buttonRole(added.at(0)), QMessageBox::DestructiveRole);
    EXPECT_EQ(added.at(1)->text(), u"취소"_s);
    EXPECT_EQ(box->buttonRole(added.at(1)), QMessageBox::RejectRole);
    EXPECT_EQ(box->defaultButton(), added.at(1));
    EXPECT_EQ(box->escapeButton(), added.at(1));
    EXPECT_EQ(box->windowTitle(), u"반복 작업"_s);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text(), question.text);
    EXPECT_EQ(box->informativeText(), question.informativeText);
    EXPECT_EQ(question.indexOf(u"취소"_s), 1);
    EXPECT_EQ(question.indexOf(u"없음"_s), -1);
}

// A question taken back while it shows ends unanswered (-1), not as its escape button, and so does one whose
// window goes while it shows; one taken back before it is asked is not shown at all.
TEST(Dialogs, AQuestionTakenBackOrLeftWithoutItsWindowEndsUnanswered)
{
    auto window = std::make_unique<QWidget>();
    window->resize(400, 300);
    window->show();
    const struct {
        const char* name;
        bool withdrawnBefore;
        std::function<void(QuestionWithdrawal&)> meanwhile;
    } cases[] = {
        {"taken back while it shows", false, [](QuestionWithdrawal& withdrawal) { withdrawal.withdraw(); }},
        {"taken back before it is asked", true, [](QuestionWithdrawal&) {}},
        {"its window gone", false, [&window](QuestionWithdrawal&) { window.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window) {
            window = std::make_unique<QWidget>();
            window->show();
        }
        QuestionWithdrawal withdrawal;
        MessageQuestion question = deleteQuestion();
        question.withdrawal = &withdrawal;
        if (c.withdrawnBefore)
            withdrawal.withdraw();
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = QApplication::activeModalWidget() != nullptr;
            c.meanwhile(withdrawal);
        });
        EXPECT_EQ(Dialogs::current().ask(window.get(), question), -1);
        EXPECT_EQ(shown, !c.withdrawnBefore);
        TestWait::spin(0);
    }
}

// A wide question's box is laid out at the width a scrolling message takes, however short its lines: the
// comparison of a kept copy is no box too narrow for its own title.
TEST(Dialogs, AWideQuestionsBoxHasRoomForItsTitle)
{
    MessageQuestion question;
    question.title = u"지금 파일과 보관한 편집 비교"_s;
    question.text = u"<pre>  a\n− b\n+ c</pre>"_s;
    question.textFormat = Qt::RichText;
    question.buttons = {{u"둘 다 남기기"_s, QMessageBox::AcceptRole},
                        {u"돌아가기"_s, QMessageBox::RejectRole}};
    const std::unique_ptr<QMessageBox> narrow(Dialogs::messageBox(nullptr, question));
    question.wide = true;
    const std::unique_ptr<QMessageBox> wide(Dialogs::messageBox(nullptr, question));
    narrow->show();
    wide->show();
    const QFontMetrics title(QApplication::font());
    EXPECT_GE(wide->width(), narrow->width());
    // Room for the title twice over, with what a title bar draws beside it.
    EXPECT_GE(wide->width(), 2 * title.horizontalAdvance(question.title)) << wide->width();
}

// A sheet shows over its window without blocking, reports the button pressed (Escape presses the escape
// button), and goes away once answered; a window that is gone hears nothing.
TEST(Dialogs, ASheetReportsThePressedButtonToItsWindow)
{
    auto window = std::make_unique<QWidget>();
    window->resize(400, 300);
    window->show();
    QList<int> answers;
    const auto answered = [&answers](int button) { answers.append(button); };

    QPointer<QDialog> sheet = Dialogs::current().sheet(window.get(), deleteQuestion(), answered);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(answers.isEmpty()) << "asking does not wait for the answer";
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(answers, QList<int>{1});
    EXPECT_TRUE(TestWait::until([&] { return sheet.isNull(); })) << "closed and deleted";

    sheet = Dialogs::current().sheet(window.get(), deleteQuestion(), answered);
    ASSERT_TRUE(sheet);
    QPushButton* remove = button(sheet, u"지우기"_s);
    ASSERT_TRUE(remove);
    remove->click();
    EXPECT_EQ(answers, (QList<int>{1, 0}));

    sheet = Dialogs::current().sheet(window.get(), deleteQuestion(), answered);
    ASSERT_TRUE(sheet);
    window.reset();
    EXPECT_TRUE(TestWait::until([&] { return sheet.isNull(); })) << "the sheet goes with its window";
    EXPECT_EQ(answers, (QList<int>{1, 0}));
}

// The folder dialog answered as people answer it: a typed path and Return, a click on a folder and the
// accept button, Escape, and ".." with Return, which goes up a folder and chooses nothing, as in Qt's own
// dialog. Each dialog is gone once answered and its folder listed, its folder worker and watches with it.
TEST(Dialogs, TheFolderDialogAnswersKeysAndClicksAndLeavesNothingBehind)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString code = home.filePath(u"code"_s);
    const QString web = code + u"/web"_s;
    ASSERT_TRUE(QDir().mkpath(web + u"/src"_s));
    const PortalStandIn noPortal(PortalStandIn::Options{.present = false});
    ASSERT_EQ(noPortal.problem().toStdString(), "");
    QWidget window;
    window.resize(900, 600);
    window.show();
    const DialogParts before = settledParts();

    const struct {
        const char* name;
        QString start;
        std::function<void(QFileDialog&)> answer;
        std::optional<QString> chosen;
    } cases[] = {
        {"a typed path and Return", home.path(), [&](QFileDialog& d) { typeAndReturn(d, web); }, web},
        {"a click on a folder and the accept button", code,
         [](QFileDialog& d) {
             clickEntry(d, u"web"_s);
             clickAccept(d);
         },
         web},
        {"Escape", code, [](QFileDialog& d) { escape(d); }, std::nullopt},
        {"\"..\" and Return, then Escape", code,
         [&](QFileDialog& d) {
             typeAndReturn(d, u".."_s);
             EXPECT_TRUE(d.isVisible()) << "the dialog chose the folder above";
             EXPECT_EQ(d.directory().absolutePath().toStdString(),
                       QDir(home.path()).absolutePath().toStdString());
             escape(d);
         },
         std::nullopt},
        {"\"..\" and Return, then a folder there", web,
         [&](QFileDialog& d) {
             typeAndReturn(d, u".."_s);
             ASSERT_TRUE(d.isVisible()) << "the dialog chose the folder above";
             EXPECT_EQ(d.directory().absolutePath().toStdString(), code.toStdString());
             typeAndReturn(d, u"web"_s);
         },
         web},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerNextFileDialog(c.answer);
        const FileAnswer<std::optional<QString>> chosen =
            FileAnswers::folder(&window, {u"프로젝트 폴더를 선택하세요"_s, {c.start}, u"Open"_s});
        ASSERT_TRUE(chosen.came);
        EXPECT_EQ(chosen.value.value_or(u"(none)"_s).toStdString(),
                  c.chosen.value_or(u"(none)"_s).toStdString());
        EXPECT_TRUE(goneBackTo(before));
    }
}

// The attach dialog, answered or cancelled, is gone with its folder worker and watches once its folder is
// listed.
TEST(Dialogs, TheFilesDialogLeavesNothingBehindThatWatchesItsFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString notes = folder.filePath(u"notes.txt"_s);
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const PortalStandIn noPortal(PortalStandIn::Options{.present = false});
    ASSERT_EQ(noPortal.problem().toStdString(), "");
    const DialogParts before = settledParts();

    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        answerNextFileDialog([&](QFileDialog& d) {
            if (cancelled)
                escape(d);
            else
                typeAndReturn(d, notes);
        });
        const FileAnswer<QStringList> chosen =
            FileAnswers::files(nullptr, {u"첨부할 파일"_s, {folder.path()}, u"첨부"_s});
        ASSERT_TRUE(chosen.came);
        EXPECT_EQ(chosen.value, cancelled ? QStringList() : QStringList{notes});
        EXPECT_TRUE(goneBackTo(before));
    }
}

// With no portal on the bus each question is Qt's dialog, as before there was one: the question's title and
// accepting button, the folder asked for, the kind of choice, and the name proposed for a file to save.
TEST(Dialogs, WithoutAPortalEachQuestionIsQtsOwnDialog)
{
    const PortalStandIn noPortal(PortalStandIn::Options{.present = false});
    ASSERT_EQ(noPortal.problem().toStdString(), "");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A folder the dialog lists something in, so it is answered once listed.
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"sub"_s));
    QWidget window;
    window.resize(900, 600);
    window.show();
    struct Seen {
        QString title, accept, folder, name;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    };
    const auto seeAndEscape = [](const std::shared_ptr<Seen>& seen) {
        answerNextFileDialog([seen](QFileDialog& d) {
            seen->title = d.windowTitle();
            seen->accept = d.labelText(QFileDialog::Accept);
            seen->folder = d.directory().absolutePath();
            seen->mode = d.fileMode();
            seen->acceptMode = d.acceptMode();
            if (const auto* name = d.findChild<QLineEdit*>(u"fileNameEdit"_s))
                seen->name = name->text();
            escape(d);
        });
    };

    auto seen = std::make_shared<Seen>();
    seeAndEscape(seen);
    const auto chosenFolder = FileAnswers::folder(&window, {u"이슈 폴더"_s, {folder.path()}, u"지정"_s});
    ASSERT_TRUE(chosenFolder.came);
    EXPECT_FALSE(chosenFolder.value);
    EXPECT_EQ(seen->title, u"이슈 폴더"_s);
    EXPECT_EQ(seen->accept, u"지정"_s);
    EXPECT_EQ(seen->folder, folder.path());
    EXPECT_EQ(seen->mode, QFileDialog::Directory);

    seen = std::make_shared<Seen>();
    seeAndEscape(seen);
    const auto chosenFiles = FileAnswers::files(&window, {u"첨부할 파일"_s, {folder.path()}, u"첨부"_s});
    ASSERT_TRUE(chosenFiles.came);
    EXPECT_TRUE(chosenFiles.value.isEmpty());
    EXPECT_EQ(seen->title, u"첨부할 파일"_s);
    EXPECT_EQ(seen->accept, u"첨부"_s);
    EXPECT_EQ(seen->mode, QFileDialog::ExistingFiles);

    seen = std::make_shared<Seen>();
    seeAndEscape(seen);
    const auto saved =
        FileAnswers::saveFile(&window, {u"다른 곳에 저장"_s, {folder.path()}, u"저장"_s, u"W-001.md"_s});
    ASSERT_TRUE(saved.came);
    EXPECT_FALSE(saved.value);
    EXPECT_EQ(seen->title, u"다른 곳에 저장"_s);
    EXPECT_EQ(seen->accept, u"저장"_s);
    EXPECT_EQ(seen->folder, folder.path());
    EXPECT_EQ(seen->name, u"W-001.md"_s);
    EXPECT_EQ(seen->acceptMode, QFileDialog::AcceptSave);
}

// A portal slow to take a question (being started, or on a busy machine) is waited for as long as the bus
// waits for any reply: a chooser it shows late is not closed under the user for Qt's dialog.
TEST(Dialogs, APortalSlowToTakeAQuestionIsWaitedFor)
{
    PortalStandIn portal;
    ASSERT_EQ(portal.problem().toStdString(), "");
    portal.holdReplies(true);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QWidget window;
    window.resize(900, 600);
    window.show();
    // Qt's dialog, should it take the question, is seen and sent away.
    bool qtAsked = false;
    QTimer qtDialog;
    QObject::connect(&qtDialog, &QTimer::timeout, [&qtAsked] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            qtAsked = true;
            dialog->reject();
        }
    });
    qtDialog.start(20);
    // Longer than a portal being started takes on a quiet machine; nothing is to come meanwhile.
    const auto chosen = FileAnswers::files(&window, {u"첨부할 파일"_s, {folder.path()}, u"첨부"_s}, 4000);
    EXPECT_FALSE(chosen.came);
    EXPECT_FALSE(qtAsked) << "Qt's dialog took the question from a portal that was slow";
    ASSERT_EQ(portal.asked().size(), 1);
    EXPECT_TRUE(portal.closed().isEmpty()) << "the portal's chooser was taken back";
}

// A portal on the bus that takes no question within a short while: Qt's dialog answers it, and the chooser
// the portal might still show is taken back, so no second question waits behind the answered one.
TEST(Dialogs, APortalThatTakesNoQuestionLeavesItToQtsDialogAndTakesItsChooserBack)
{
    PortalStandIn portal;
    ASSERT_EQ(portal.problem().toStdString(), "");
    portal.holdReplies(true);
    const int before = std::exchange(FileChooserPortal::takesQuestionWithinMs(), 300);
    const auto restore = qScopeGuard([before] { FileChooserPortal::takesQuestionWithinMs() = before; });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString notes = folder.filePath(u"notes.txt"_s);
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QWidget window;
    window.resize(900, 600);
    window.show();

    answerNextFileDialog([&](QFileDialog& d) { typeAndReturn(d, notes); });
    const auto chosen = FileAnswers::files(&window, {u"첨부할 파일"_s, {folder.path()}, u"첨부"_s});
    ASSERT_TRUE(chosen.came);
    EXPECT_EQ(chosen.value, QStringList{notes});
    ASSERT_EQ(portal.asked().size(), 1);
    EXPECT_TRUE(TestWait::until([&] {
        return portal.closed() == QStringList{portal.asked().first().handle};
    })) << portal.closed().join(u", "_s).toStdString();
}
