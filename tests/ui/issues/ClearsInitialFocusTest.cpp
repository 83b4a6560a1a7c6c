/*
 * Opens a window whose focus sits on a pop-up button or a text field and checks which of them
 * keeps it. The focus is chosen before the window is shown, the clearer acts once as it opens, and
 * the test waits for settled() before it looks. A second window then takes the activation and
 * gives it back, to show that later focus stays.
 */
#include <ui/issues/ClearsInitialFocus.h>

#include "support/Wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// widget comes first because the other members are created as its children, and it deletes them
// when it goes.
struct Window {
    QWidget widget;
    QToolButton* menuButton = new QToolButton(&widget);
    QLineEdit* field = new QLineEdit(&widget);

    Window()
    {
        auto* layout = new QVBoxLayout(&widget);
        menuButton->setMenu(new QMenu(menuButton));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(menuButton);
        layout->addWidget(field);
        widget.resize(200, 100);
    }
};

} // namespace

TEST(ClearsInitialFocus, APopupControlLosesTheFocusItGotAsTheWindowFirstOpens)
{
    struct Case {
        const char* name;
        bool focusField; // the field holds the focus before the window opens
        bool popupFocusedAfter;
        bool fieldFocusedAfter;
    };
    const Case cases[] = {
        {"the platform's pick, a pop-up button, is cleared", false, false, false},
        {"a text field keeps its focus", true, false, true},
    };
    for (const Case& c : cases) {
        Window w;
        auto* clearer = new ClearsInitialFocus(&w.widget);
        // Focus set on a hidden window is remembered and takes effect when the window becomes
        // active.
        if (c.focusField)
            w.field->setFocus();
        else
            w.menuButton->setFocus();
        w.widget.show();
        w.widget.activateWindow();
        // hasFocus() is true only inside the active window, so the checks need this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.widget)) << c.name;
        ASSERT_TRUE(TestWait::until([&] { return clearer->settled(); })) << c.name;
        EXPECT_EQ(w.menuButton->hasFocus(), c.popupFocusedAfter) << c.name;
        EXPECT_EQ(w.field->hasFocus(), c.fieldFocusedAfter) << c.name;

        // Later focus changes are the user's: a pop-up button focused now keeps it through reactivation.
        w.menuButton->setFocus();
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other)) << c.name;
        w.widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.widget)) << c.name;
        // Lets a delayed clearing run, if there were one, before the focus is read.
        QApplication::processEvents();
        EXPECT_EQ(w.widget.focusWidget(), w.menuButton) << c.name;
    }
}
