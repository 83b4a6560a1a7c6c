#include <ui/kit/Dialogs.h>
#include <ui/kit/FileQuestionRun.h>
#include <ui/kit/OwnFileChooser.h>
#include <ui/shell/QuitController.h>

#include <platform/FileChooserPortal.h>

#include "support/ChooserChildren.h"
#include "support/FileAnswer.h"
#include "support/PortalStandIn.h"
#include "support/StandardError.h"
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
#include <optional>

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

// The sheet's button that shows with this text.
QPushButton* shownButton(QWidget* window, const QString& text)
{
    for (QPushButton* candidate : window->findChildren<QPushButton*>())
        if (candidate->isVisible() && candidate->text() == text)
            return candidate;
    return nullptr;
}

// The text of the sheet's line named so, if it shows.
QString sheetLine(const QWidget& window, const QString& line)
{
    for (const QLabel* label : window.findChildren<QLabel*>(line))
        if (label->isVisible())
            return label->text();
    return {};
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

// Once the quit closes the windows, a question asked (a failure told as the quit drains vorn's writes) opens
// no box: nobody would answer it, and its loop would hold the end. It ends unanswered (-1), and what it would
// have said goes to standard error as plain text.
TEST(Dialogs, OnceTheQuitClosesAQuestionOpensNoBoxAndIsSaidOnStandardError)
{
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QuitController quit;
    quit.request(QuitController::Road::signal);
    ASSERT_TRUE(TestWait::until([&] { return quit.stage() == QuitController::Stage::closing; }));
    // A box that opens all the same is noted and closed, so that it does not hold the test.
    QStringList boxes;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.append(box->text());
            box->reject();
        }
    });
    look.start(20);
    StandardError standardError;

    EXPECT_EQ(Dialogs::current().ask(nullptr, deleteQuestion()), -1);
    const QStringList said = standardError.lines();
    standardError.restore();

    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said[0].startsWith(u"vorn: "_s)) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(u"이 반복 작업을 지울까요?"_s)) << said[0].toStdString();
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

// With no portal on the bus each question goes to vorn's own chooser, a program of its own: it is started
// with the question's title and accepting button, the folder asked for, the kind of choice and the name
// proposed for a file to save; the window's sheet says that vorn's chooser asks, and its 취소 ends the
// chooser and answers nothing.
TEST(Dialogs, WithoutAPortalEachQuestionGoesToVornsOwnChooser)
{
    const PortalStandIn noPortal(PortalStandIn::Options{.present = false});
    ASSERT_EQ(noPortal.problem().toStdString(), "");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QWidget window;
    window.resize(900, 600);
    window.show();
    const struct {
        OwnFileChooser::Kind kind;
        FileQuestion question;
    } cases[] = {
        {OwnFileChooser::Kind::folder, {u"이슈 폴더"_s, {folder.path()}, u"지정"_s}},
        {OwnFileChooser::Kind::files, {u"첨부할 파일"_s, {folder.path()}, u"첨부"_s}},
        {OwnFileChooser::Kind::saveFile, {u"다른 곳에 저장"_s, {folder.path()}, u"저장"_s, u"W-001.md"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question.title.toStdString());
        auto came = std::make_shared<bool>(false);
        auto paths = std::make_shared<QStringList>();
        const auto one = [came, paths](const std::optional<QString>& path) {
            *came = true;
            if (path)
                paths->append(*path);
        };
        switch (c.kind) {
        case OwnFileChooser::Kind::folder:
            Dialogs::current().chooseFolder(&window, c.question, one);
            break;
        case OwnFileChooser::Kind::files:
            Dialogs::current().chooseFiles(&window, c.question, [came, paths](const QStringList& chosen) {
                *came = true;
                *paths = chosen;
            });
            break;
        case OwnFileChooser::Kind::saveFile:
            Dialogs::current().chooseSaveFile(&window, c.question, one);
            break;
        }
        QList<qint64> children;
        ASSERT_TRUE(TestWait::until([&] { return (children = ChooserChildren::running()).size() == 1; }));
        const std::optional<OwnFileChooser::Question> asked = OwnFileChooser::fromArguments(
            ChooserChildren::arguments(children.first()).value_or(QStringList()));
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->kind, c.kind);
        EXPECT_EQ(asked->title, c.question.title);
        EXPECT_EQ(asked->acceptLabel, c.question.acceptLabel);
        EXPECT_EQ(asked->folder, folder.path());
        EXPECT_EQ(asked->fileName, c.question.fileName);
        EXPECT_EQ(asked->note.toStdString(), "");
        EXPECT_EQ(sheetLine(window, u"chooserAsks"_s), FileQuestionRun::ownAsksWord());
        EXPECT_NE(QApplication::activeModalWidget(), nullptr) << "the window takes no input meanwhile";

        QPushButton* cancel = shownButton(&window, u"취소"_s);
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        ASSERT_TRUE(TestWait::until([&] { return *came; }));
        EXPECT_TRUE(paths->isEmpty());
        EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(children.first()); }))
            << "the chooser ends with the question";
        EXPECT_TRUE(TestWait::until([] { return QApplication::activeModalWidget() == nullptr; }));
    }
}

// A portal slow to take a question (being started, or on a busy machine) is waited for as long as the bus
// waits for any reply: a chooser it shows late is not taken back for vorn's own.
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
    // Longer than a portal being started takes on a quiet machine; nothing is to come meanwhile.
    const auto chosen = FileAnswers::files(&window, {u"첨부할 파일"_s, {folder.path()}, u"첨부"_s}, 4000);
    EXPECT_FALSE(chosen.came);
    EXPECT_TRUE(ChooserChildren::running().isEmpty())
        << "vorn's own chooser took the question from a portal that was slow";
    ASSERT_EQ(portal.asked().size(), 1);
    EXPECT_TRUE(portal.closed().isEmpty()) << "the portal's chooser was taken back";
    QPushButton* cancel = shownButton(&window, u"취소"_s);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
}

// A portal on the bus that takes no question within a short while: vorn's own chooser answers it, as the
// user types the file's path and Return there, and the chooser the portal might still show is taken back, so
// no second question waits behind the answered one.
TEST(Dialogs, APortalThatTakesNoQuestionLeavesItToVornsOwnChooserAndTakesItsChooserBack)
{
    ChooserScreen screen;
    ASSERT_EQ(screen.problem().toStdString(), "");
    PortalStandIn portal;
    ASSERT_EQ(portal.problem().toStdString(), "");
    portal.holdReplies(true);
    // The portal is known first, within the bus's own limit: only the question is to go unanswered, and a
    // busy machine may take longer than the short while to answer what the portal is.
    {
        FileChooserPortal known;
        auto version = std::make_shared<std::optional<uint>>();
        known.probe([version](uint said) { *version = said; });
        ASSERT_TRUE(TestWait::until([&] { return version->has_value(); }));
        ASSERT_EQ(**version, 4u);
    }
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

    auto answer = std::make_shared<std::optional<QStringList>>();
    Dialogs::current().chooseFiles(&window, {u"첨부할 파일"_s, {folder.path()}, u"첨부"_s},
                                   [answer](const QStringList& paths) { *answer = paths; });
    QList<qint64> children;
    ASSERT_TRUE(TestWait::until([&] { return (children = ChooserChildren::running()).size() == 1; }));
    ASSERT_NE(screen.focusChooser(children.first()), 0u);
    ASSERT_TRUE(screen.type(notes));
    ASSERT_TRUE(screen.key(u"Return"_s));
    ASSERT_TRUE(TestWait::until([&] { return answer->has_value(); }));
    EXPECT_EQ(**answer, QStringList{notes});
    ASSERT_EQ(portal.asked().size(), 1);
    EXPECT_TRUE(TestWait::until([&] {
        return portal.closed() == QStringList{portal.asked().first().handle};
    })) << portal.closed().join(u", "_s).toStdString();
    EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(children.first()); }));
}
