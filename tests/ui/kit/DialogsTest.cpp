#include <ui/kit/Dialogs.h>

#include "support/Wait.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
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
