#include <ui/kit/WindowReturn.h>

#include "support/Wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A window with a field that holds the keyboard, and a window-modal dialog over it, as a sheet is.
struct Opener {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QDialog* dialog = nullptr;

    Opener()
    {
        WindowReturn::install();
        (new QVBoxLayout(&window))->addWidget(field);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        field->setFocus();
    }
    void openDialog()
    {
        dialog = new QDialog(&window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
    }
};

} // namespace

// Answered by the user's key, the dialog hands the activation back: the window under it is the active one
// again with the keyboard in its field, whatever the platform does (the offscreen one hands nothing back).
TEST(WindowReturn, ADialogTheUserAnswersGivesTheWindowBackWithItsFocus)
{
    Opener o;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&o.window));
    o.openDialog();
    ASSERT_TRUE(TestWait::until([&] { return o.dialog->isActiveWindow(); }));
    QTest::keyClick(o.dialog, Qt::Key_Escape);
    EXPECT_TRUE(TestWait::until([&] { return o.window.isActiveWindow(); }));
    EXPECT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == o.field; }));
}

// Closed by code while the keyboard is with another application's window, the dialog leaves it there:
// vorn does not come to the front.
TEST(WindowReturn, ADialogClosedByCodeBehindAnotherApplicationLeavesThatApplicationInFront)
{
    Opener o;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&o.window));
    o.openDialog();
    ASSERT_TRUE(TestWait::until([&] { return o.dialog->isActiveWindow(); }));
    // Another application takes the keyboard: a window of ours takes it, then goes, so that no window of
    // this process holds it any more, as when the window that has it belongs to another process.
    {
        QWindow other;
        other.resize(200, 100);
        other.show();
        ASSERT_TRUE(TestWait::until([&] { return QGuiApplication::focusWindow() == &other; }));
    }
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    o.dialog->reject();
    TestWait::spin(300);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr) << "vorn took the keyboard back";
    EXPECT_FALSE(o.window.isActiveWindow());
}

// Answered while a field of the dialog shows its completions (a path typed, then Return), the dialog still
// hands the keyboard back: the completions go with it, and no popup is left holding the keys of the window.
TEST(WindowReturn, ADialogAnsweredWhileItsFieldShowsCompletionsGivesTheKeyboardBack)
{
    Opener o;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&o.window));
    // Kept once answered, as a file dialog is until its folder worker is done.
    QDialog dialog(&o.window);
    dialog.setWindowModality(Qt::WindowModal);
    auto* path = new QLineEdit(&dialog);
    auto* completer = new QCompleter(QStringList{u"notes"_s, u"notebook"_s}, path);
    path->setCompleter(completer);
    (new QVBoxLayout(&dialog))->addWidget(path);
    dialog.open();
    ASSERT_TRUE(TestWait::until([&] { return dialog.isActiveWindow(); }));
    path->setFocus();
    QTest::keyClicks(path, u"no"_s);
    ASSERT_TRUE(TestWait::until([&] { return completer->popup()->isVisible(); }));
    dialog.accept();
    EXPECT_TRUE(TestWait::until([&] { return !completer->popup()->isVisible(); }));
    EXPECT_TRUE(TestWait::until([&] { return o.window.isActiveWindow(); }));
    EXPECT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == o.field; }));
}
