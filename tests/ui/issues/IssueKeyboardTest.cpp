// The issue window worked without a pointer: the list, the dependency graph and its board of unrelated
// issues, the broken-relations popover and the search field, each by the keys a user presses and by the
// actions a screen reader calls.

#include "IssueWindowFixture.h"

#include <ui/issues/IssueBoardSyncSheet.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueGraphPaneView.h>
#include <ui/issues/IssueGraphProblemsView.h>
#include <ui/issues/IssueGraphStageView.h>
#include <ui/issues/IssueKanbanBoardView.h>
#include <ui/issues/IssueListPane.h>
#include <ui/issues/IssueTrackerHeader.h>
#include <ui/kit/AccessibleWindows.h>
#include <ui/kit/Popover.h>
#include <ui/markdown/MarkdownEditorBody.h>

#include "support/HeldLane.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace issue_keys {

// Interfaces are made only while assistive technology is about; these tests are one.
struct Reader {
    Reader()
    {
        AccessibleWindows::install();
        QAccessible::setActive(true);
    }
    ~Reader() { QAccessible::setActive(false); }
};

// WEB-002 follows WEB-001 (a chain the graph draws), WEB-003 and WEB-005 stand alone (the board of
// unrelated issues), WEB-004 names a predecessor no file holds (a broken relation).
void fiveIssues(IssueWindowFixture& f)
{
    f.write(u"WEB-001-login.md"_s,
            IssueWindowFixture::issue(u"WEB-001"_s, u"로그인 화면"_s, u"doing"_s, u"M1 · 로그인"_s));
    f.write(u"WEB-002-signup.md"_s,
            IssueWindowFixture::issue(u"WEB-002"_s, u"가입 절차"_s, u"todo"_s, u"M1 · 로그인"_s,
                                      {{u"선행"_s, u"`WEB-001`"_s}}));
    f.write(u"WEB-003-report.md"_s,
            IssueWindowFixture::issue(u"WEB-003"_s, u"주간 리포트"_s, u"todo"_s, u"M2 · 리포트"_s));
    f.write(u"WEB-004-export.md"_s,
            IssueWindowFixture::issue(u"WEB-004"_s, u"내보내기"_s, u"todo"_s, u"M2 · 리포트"_s,
                                      {{u"선행"_s, u"`WEB-404`"_s}}));
    f.write(u"WEB-005-help.md"_s,
            IssueWindowFixture::issue(u"WEB-005"_s, u"도움말"_s, u"todo"_s, u"M2 · 리포트"_s));
    f.chooseIssueFolder();
}

IssueTrackerBody& openActive(IssueWindowFixture& f)
{
    IssueTrackerBody& body = f.open();
    f.window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    return body;
}

QString openID(IssueTrackerBody& body)
{
    return body.detailView() && body.detail().kind == IssueDetail::Kind::issue
               ? body.detailView()->parsed().id
               : QString();
}

// The child of `parent` a screen reader finds named as given (from the start), searched below it.
QAccessibleInterface* findNamed(QAccessibleInterface* parent, const QString& start, int depth = 12)
{
    if (!parent || depth < 0)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        if (!child)
            continue;
        if (child->text(QAccessible::Name).startsWith(start))
            return child;
        if (QAccessibleInterface* inner = findNamed(child, start, depth - 1))
            return inner;
    }
    return nullptr;
}

// Presses what the screen reader found; the click lands on a later turn of the event loop.
void press(QAccessibleInterface* face)
{
    ASSERT_TRUE(face && face->actionInterface());
    ASSERT_TRUE(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
        << face->actionInterface()->actionNames().join(u',').toStdString();
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

QString currentCard(IssueGraphStageView* stage)
{
    return stage->currentCard();
}

} // namespace issue_keys

using namespace issue_keys;

TEST(IssueKeyboard, TheListOpensIssuesByArrowsAndKeysAndEachRowPressesAsAClick)
{
    Reader reader;
    IssueWindowFixture f;
    fiveIssues(f);
    IssueTrackerBody& body = openActive(f);
    QListView* list = body.listPane()->view();
    IssueListModel* model = body.listPane()->model();
    ASSERT_EQ(model->rowAt(0).kind, IssueListModel::Row::Kind::group);

    // Tab into the list from the search field before it: the first row (a group header) is current; Down
    // opens the issue below it, and the focus stays in the list for the next key.
    body.header()->searchField()->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(list->hasFocus());
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(openID(body).isEmpty());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(openID(body), u"WEB-001"_s);
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(openID(body), u"WEB-002"_s);
    // The current row is the open one, for the view and for the screen reader.
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(view);
    QAccessibleInterface* open = view->focusChild();
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->text(QAccessible::Name).startsWith(u"WEB-002 가입 절차"_s));
    EXPECT_TRUE(open->state().selected);
    EXPECT_TRUE(open->state().focused);

    // Return, Enter and Space each do to the current row what a click does: on a group header, fold it.
    QTest::keyClick(list, Qt::Key_Down);
    const int header = list->currentIndex().row();
    ASSERT_EQ(model->rowAt(header).kind, IssueListModel::Row::Kind::group);
    EXPECT_EQ(openID(body), u"WEB-002"_s) << "a header row takes the keyboard without closing the issue";
    const QString key = model->rowAt(header).key;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool collapsed;
    } folds[] = {{Qt::Key_Return, Qt::NoModifier, true},
                 {Qt::Key_Enter, Qt::KeypadModifier, false},
                 {Qt::Key_Space, Qt::NoModifier, true},
                 {Qt::Key_Space, Qt::NoModifier, false}};
    for (const auto& fold : folds) {
        SCOPED_TRACE(QKeySequence(fold.key).toString().toStdString());
        QTest::keyClick(list, fold.key, fold.modifiers);
        EXPECT_EQ(body.collapsed().contains(key), fold.collapsed);
        // The rows are made anew; the keyboard stays on the header for the next key.
        ASSERT_TRUE(list->currentIndex().isValid());
        EXPECT_EQ(model->rowAt(list->currentIndex().row()).kind, IssueListModel::Row::Kind::group);
        EXPECT_EQ(model->rowAt(list->currentIndex().row()).key, key);
    }

    // Up from the header goes back into the issues above, opening each.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(openID(body), u"WEB-002"_s);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(openID(body), u"WEB-001"_s);

    // What a screen reader finds: each row by its name, with a press that opens it and, on an issue, the
    // menu a right click opens.
    QAccessibleInterface* report = findNamed(view, u"WEB-003 주간 리포트"_s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->role(), QAccessible::ListItem);
    press(report);
    EXPECT_TRUE(TestWait::until([&] { return openID(body) == u"WEB-003"_s; }));
    EXPECT_EQ(body.listPane()->model()->rowAt(list->currentIndex().row()).item.doc.id, u"WEB-003"_s);
    QAccessibleInterface* reportAgain = findNamed(view, u"WEB-003 주간 리포트"_s);
    ASSERT_TRUE(reportAgain && reportAgain->actionInterface());
    ASSERT_TRUE(
        reportAgain->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    QMenu* shown = nullptr;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && !shown) {
            shown = menu;
            menu->close();
        }
    });
    watch.start(10);
    reportAgain->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(TestWait::until([&] { return shown != nullptr; })) << "the row's menu opens";
    watch.stop();
    QAccessibleInterface* group = findNamed(view, u"M1 "_s);
    ASSERT_TRUE(group && group->actionInterface());
    EXPECT_FALSE(
        group->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()))
        << "a group header has no menu to offer";
    const QString first = model->rowAt(0).key;
    press(group);
    EXPECT_TRUE(TestWait::until([&] { return body.collapsed().contains(first); }));
}

// The keyboard in the list goes on in the picture when the window switches to the graph, and back in the
// list when it switches back; it is never left on a menu button of the graph's bar, which Space would open.
TEST(IssueKeyboard, SwitchingBetweenListAndGraphCarriesTheFocusToTheShownPage)
{
    IssueWindowFixture f;
    fiveIssues(f);
    IssueTrackerBody& body = openActive(f);
    QListView* list = body.listPane()->view();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    body.header()->graphModeButton()->click();
    ASSERT_TRUE(body.graphPane());
    EXPECT_EQ(QApplication::focusWidget(), body.graphPane()->stage())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    body.header()->listModeButton()->click();
    EXPECT_EQ(QApplication::focusWidget(), list);
}

TEST(IssueKeyboard, GraphCardsTakeTheRingByArrowsAndOpenByReturnOrTheirPress)
{
    Reader reader;
    IssueWindowFixture f;
    fiveIssues(f);
    IssueTrackerBody& body = openActive(f);
    body.header()->graphModeButton()->click();
    IssueGraphPaneView* pane = body.graphPane();
    ASSERT_TRUE(pane);
    IssueGraphStageView* stage = pane->stage();
    QApplication::processEvents();

    // The keyboard arrives on a card (no issue is open yet: the first); Right goes to the one it leads
    // to, Left back; Return, Enter and Space open the card as a click does.
    stage->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(stage->hasFocus());
    EXPECT_EQ(currentCard(stage), u"WEB-001"_s);
    QTest::keyClick(stage, Qt::Key_Right);
    EXPECT_EQ(currentCard(stage), u"WEB-002"_s);
    EXPECT_TRUE(openID(body).isEmpty()) << "moving the ring opens nothing";
    const struct {
        Qt::Key arrow;
        Qt::Key open;
        Qt::KeyboardModifiers modifiers;
        const char16_t* id;
    } steps[] = {{Qt::Key_Left, Qt::Key_Return, Qt::NoModifier, u"WEB-001"},
                 {Qt::Key_Right, Qt::Key_Enter, Qt::KeypadModifier, u"WEB-002"},
                 {Qt::Key_Left, Qt::Key_Space, Qt::NoModifier, u"WEB-001"}};
    for (const auto& step : steps) {
        const QString id = QString::fromUtf16(step.id);
        SCOPED_TRACE(id.toStdString());
        QTest::keyClick(stage, step.arrow);
        EXPECT_EQ(currentCard(stage), id);
        QTest::keyClick(stage, step.open, step.modifiers);
        EXPECT_EQ(openID(body), id);
        EXPECT_TRUE(stage->hasFocus()) << "the keyboard stays on the graph";
    }
    // The opened card keeps the ring once the window redraws the graph around the new choice.
    EXPECT_EQ(currentCard(stage), u"WEB-001"_s);

    // Each card is a button a screen reader presses, the one with the ring read as focused.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(stage);
    ASSERT_TRUE(face);
    QAccessibleInterface* first = findNamed(face, u"WEB-001 "_s);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->state().focused);
    QAccessibleInterface* second = findNamed(face, u"WEB-002 "_s);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->state().focused);
    press(second);
    EXPECT_TRUE(TestWait::until([&] { return openID(body) == u"WEB-002"_s; }));
    EXPECT_EQ(currentCard(stage), u"WEB-002"_s);

    // With Shift the arrows move the picture, not the ring.
    const QSizeF pan = stage->viewport().pan;
    stage->setViewport({2, pan});
    const QSizeF before = stage->viewport().pan;
    QTest::keyClick(stage, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(currentCard(stage), u"WEB-002"_s);
    EXPECT_NE(stage->viewport().pan, before);
}

TEST(IssueKeyboard, KanbanCardsOfUnrelatedIssuesOpenByArrowsAndReturnOrTheirPress)
{
    Reader reader;
    IssueWindowFixture f;
    fiveIssues(f);
    IssueTrackerBody& body = openActive(f);
    body.header()->graphModeButton()->click();
    IssueGraphPaneView* pane = body.graphPane();
    ASSERT_TRUE(pane && pane->isolatedToggle());
    // The isolated-issues box by the keyboard: Space ticks it.
    pane->isolatedToggle()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pane->isolatedToggle(), Qt::Key_Space);
    ASSERT_TRUE(pane->isolatedOnly());
    IssueGraphStageView* stage = pane->stage();
    ASSERT_TRUE(dynamic_cast<const IssueKanbanBoardPicture*>(stage->picture()));

    // One "todo" column holding WEB-003 above WEB-004 above WEB-005 (the broken relation is no relation):
    // Down and Up walk the column.
    stage->setFocus(Qt::TabFocusReason);
    const QString top = currentCard(stage);
    ASSERT_FALSE(top.isEmpty());
    QTest::keyClick(stage, Qt::Key_Down);
    const QString below = currentCard(stage);
    EXPECT_NE(below, top);
    QTest::keyClick(stage, Qt::Key_Return);
    EXPECT_EQ(openID(body), below);
    QTest::keyClick(stage, Qt::Key_Up);
    EXPECT_EQ(currentCard(stage), top);
    QTest::keyClick(stage, Qt::Key_Space);
    EXPECT_EQ(openID(body), top);

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(stage);
    QAccessibleInterface* card = findNamed(face, u"WEB-005 도움말"_s);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->role(), QAccessible::Button);
    press(card);
    EXPECT_TRUE(TestWait::until([&] { return openID(body) == u"WEB-005"_s; }));
}

TEST(IssueKeyboard, TheBrokenRelationsPopoverIsAWindowReadAndWorkedByKeys)
{
    Reader reader;
    IssueWindowFixture f;
    fiveIssues(f);
    f.write(u"WEB-006-loop.md"_s, IssueWindowFixture::issue(u"WEB-006"_s, u"자기 참조"_s, u"todo"_s, {},
                                                            {{u"선행"_s, u"`WEB-006`"_s}}));
    IssueTrackerBody& body = openActive(f);
    ASSERT_TRUE(TestWait::until([&] { return body.header()->problemsButton()->isVisible(); }));
    QToolButton* button = body.header()->problemsButton();

    // Space on the button opens the popover with the keyboard on its first problem.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(TestWait::until([&] { return body.header()->problemsPopover() != nullptr; }));
    QWidget* popover = body.header()->problemsPopover();
    ASSERT_TRUE(TestWait::until([&] { return popover->isActiveWindow(); }));
    auto* problems = popover->findChild<IssueGraphProblemsView*>();
    ASSERT_TRUE(problems);
    QList<QPushButton*> rows;
    for (QWidget* row : problems->rows())
        if (auto* button = qobject_cast<QPushButton*>(row))
            rows.append(button);
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows[0]->hasFocus());

    // A screen reader lists it among the application's windows, named, with every row named by its problem.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    QAccessibleInterface* window = nullptr;
    for (int i = 0; i < application->childCount(); ++i)
        if (application->child(i) && application->child(i)->object() == popover)
            window = application->child(i);
    ASSERT_TRUE(window) << "the popover is not among the windows a screen reader lists";
    EXPECT_TRUE(window->text(QAccessible::Name).startsWith(u"깨진 관계 "_s));
    for (QPushButton* row : rows) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
        EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty()) << "a nameless problem row";
        EXPECT_EQ(findNamed(window, face->text(QAccessible::Name)), face);
    }

    // Down moves to the next problem; Escape closes and gives the focus back to the button.
    QTest::keyClick(rows[0], Qt::Key_Down);
    EXPECT_TRUE(rows[1]->hasFocus());
    QTest::keyClick(rows[1], Qt::Key_Escape);
    EXPECT_TRUE(TestWait::until([&] { return body.header()->problemsPopover() == nullptr; }));
    EXPECT_TRUE(TestWait::until([&] { return button->hasFocus(); }));

    // Again, and Return on a row opens the issue whose file holds the problem.
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(TestWait::until([&] { return body.header()->problemsPopover() != nullptr; }));
    popover = body.header()->problemsPopover();
    ASSERT_TRUE(TestWait::until([&] { return popover->isActiveWindow(); }));
    QPushButton* first = nullptr;
    for (QWidget* row : popover->findChild<IssueGraphProblemsView*>()->rows())
        if (!first && row->hasFocus())
            first = qobject_cast<QPushButton*>(row);
    ASSERT_TRUE(first);
    // The tooltip begins with the issue's id: "WEB-004를 엽니다 — …".
    const QString id = QRegularExpression(u"^[A-Z]+-\\d+"_s).match(first->toolTip()).captured(0);
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(TestWait::until([&] { return openID(body) == id; })) << id.toStdString();
    EXPECT_TRUE(TestWait::until([&] { return body.header()->problemsPopover() == nullptr; }));
}

TEST(IssueKeyboard, EscapeClearsTheSearchBeforeAnyEscapeOfTheWindowActs)
{
    IssueWindowFixture f;
    fiveIssues(f);
    IssueTrackerBody& body = openActive(f);
    // Whatever the window closes with Escape (a sheet, a pane) waits while the search holds text.
    int escapes = 0;
    QShortcut windowEscape(QKeySequence(Qt::Key_Escape), f.window.get());
    windowEscape.setContext(Qt::WindowShortcut);
    QObject::connect(&windowEscape, &QShortcut::activated, [&] { ++escapes; });
    QLineEdit* search = body.header()->searchField();
    search->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(search, u"web-003"_s);
    ASSERT_EQ(body.search(), u"web-003"_s);
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(body.search().isEmpty());
    EXPECT_EQ(escapes, 0);
    // An empty field lets Escape through.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
}

// Where the desktop places every window itself (Wayland), the popover is drawn inside the issue window, right
// under its button, and works as before: the first problem has the keyboard, Escape closes it and gives the
// button the focus back, a click elsewhere in the window closes it.
TEST(IssueKeyboard, WhereWindowsCannotBePlacedThePopoverOpensUnderItsButtonInsideTheWindow)
{
    const std::function<bool()> platform = Popover::drawnInsideWindow();
    Popover::drawnInsideWindow() = [] { return true; };
    const auto restore = qScopeGuard([&] { Popover::drawnInsideWindow() = platform; });
    IssueWindowFixture f;
    fiveIssues(f);
    f.write(u"WEB-006-loop.md"_s, IssueWindowFixture::issue(u"WEB-006"_s, u"자기 참조"_s, u"todo"_s, {},
                                                            {{u"선행"_s, u"`WEB-006`"_s}}));
    IssueTrackerBody& body = openActive(f);
    ASSERT_TRUE(TestWait::until([&] { return body.header()->problemsButton()->isVisible(); }));
    QToolButton* button = body.header()->problemsButton();
    QWidget* window = button->window();

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(TestWait::until([&] { return body.header()->problemsPopover() != nullptr; }));
    QPointer<QWidget> popover = body.header()->problemsPopover();
    // Closed: gone, or hidden until the loop deletes it.
    const auto closed = [&] { return !popover || !popover->isVisible(); };
    EXPECT_FALSE(popover->isWindow());
    EXPECT_EQ(popover->window(), window);
    EXPECT_EQ(popover->geometry().topLeft(), button->mapTo(window, QPoint(0, button->height())));
    EXPECT_TRUE(window->rect().contains(popover->geometry()));
    auto* problems = popover->findChild<IssueGraphProblemsView*>();
    ASSERT_TRUE(problems);
    QWidget* first = nullptr;
    for (QWidget* row : problems->rows())
        if (!first && row->focusPolicy() != Qt::NoFocus)
            first = row;
    ASSERT_TRUE(first);
    EXPECT_TRUE(TestWait::until([&] { return first->hasFocus(); }));
    if (const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR"); !folder.isEmpty()) {
        EXPECT_TRUE(window->grab().save(QDir(folder).filePath(u"issues-problems-inside-window.png"_s)));
    }

    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_TRUE(TestWait::until(closed));
    EXPECT_TRUE(TestWait::until([&] { return button->hasFocus(); }));

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(TestWait::until(
        [&] { return body.header()->problemsPopover() && body.header()->problemsPopover()->isVisible(); }));
    popover = body.header()->problemsPopover();
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() - 6, window->height() - 6));
    EXPECT_TRUE(TestWait::until(closed));
}

// A folder read after the window opened (slow to answer) shows its list once the list already has the keys:
// the ring is on the first row then, as when the keys come to a filled list, and the first Down opens the
// issue below that header rather than stopping on it.
TEST(IssueKeyboard, AListReadAfterItTookTheKeysTakesTheFirstDownAsAFilledListDoes)
{
    IssueWindowFixture f;
    fiveIssues(f);
    auto slow = std::make_unique<HeldLane>(f.folder);
    IssueTrackerBody& body = f.openWithoutWaiting();
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    QListView* list = body.listPane()->view();
    ASSERT_TRUE(body.store().isLoading());
    ASSERT_FALSE(list->isVisible()) << "the list shows while its folder is still read";

    slow->letGo();
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(TestWait::until([&] { return list->hasFocus(); }));
    ASSERT_GT(list->model()->rowCount(), 0);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(openID(body).isEmpty()) << "the ring alone opens nothing";
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(TestWait::until([&] { return openID(body) == u"WEB-001"_s; })) << openID(body).toStdString();
    EXPECT_TRUE(list->hasFocus());
}

// Switching the open issue to its raw text gives the text the keys, whether the switch came by the pointer
// (the focus was in the list) or by keys on the switch: what is typed goes into the issue's text and
// never picks another issue in the list.
TEST(IssueKeyboard, TheRawTextTakesTheKeysOnceTheIssueIsSwitchedToIt)
{
    IssueWindowFixture f;
    fiveIssues(f);
    IssueTrackerBody& body = openActive(f);
    QListView* list = body.listPane()->view();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    // The issue opens once its file is read.
    ASSERT_TRUE(TestWait::until([&] { return openID(body) == u"WEB-001"_s; })) << openID(body).toStdString();
    const QString opened = body.detail().path;
    // Gone should another issue open.
    const QPointer<IssueDetailView> detail = body.detailView();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(detail->body()->previewMode());

    const struct {
        const char* how;
        std::function<void(QToolButton*)> press;
    } ways[] = {{"pointer", [](QToolButton* b) { QTest::mouseClick(b, Qt::LeftButton); }},
                {"keys", [](QToolButton* b) {
                     b->setFocus(Qt::TabFocusReason);
                     QTest::keyClick(b, Qt::Key_Space);
                 }}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        list->setFocus(Qt::TabFocusReason);
        way.press(detail->modeButton());
        ASSERT_FALSE(detail->body()->previewMode());
        ASSERT_TRUE(TestWait::until([&] { return detail->body()->editor()->isVisible(); }));
        EXPECT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == detail->body()->editor(); }));
        QTest::keyClicks(QApplication::focusWidget(), u"w"_s);
        // A letter the list had taken would have switched the open issue as it was typed.
        ASSERT_EQ(body.detail().path.toStdString(), opened.toStdString())
            << "the typed letter picked another issue";
        ASSERT_TRUE(detail);
        EXPECT_EQ(openID(body), u"WEB-001"_s);
        EXPECT_TRUE(detail->body()->editor()->toPlainText().contains(u'w'));
        // Back to the preview: the focus leaves the hidden editor for the preview.
        QTest::mouseClick(detail->modeButton(), Qt::LeftButton);
        ASSERT_TRUE(detail->body()->previewMode());
        EXPECT_TRUE(
            TestWait::until([&] { return QApplication::focusWidget() == detail->body()->previewScroll(); }));
    }
}

// The board sync sheet opened by keys opens on the button that fixes the board; a plan made again with
// nothing left to fix (the agent fixed the board meanwhile) leaves the keyboard on 취소, which Escape and
// Space answer, not on the plan's pane.
TEST(IssueKeyboard, TheBoardSyncSheetKeepsTheKeysOnItsButtons)
{
    IssueWindowFixture f;
    f.write(u"WEB-001-login.md"_s,
            IssueWindowFixture::issue(u"WEB-001"_s, u"로그인 화면"_s, u"doing"_s, u"M1 · 로그인"_s));
    f.write(u"WEB-002-signup.md"_s,
            IssueWindowFixture::issue(u"WEB-002"_s, u"가입 절차"_s, u"todo"_s, u"M1 · 로그인"_s));
    f.write(u"BOARD.md"_s, IssueWindowFixture::board({{u"M1 · 로그인"_s, {u"WEB-001"_s, u"WEB-002"_s}}}));
    f.chooseIssueFolder();
    IssueTrackerBody& body = openActive(f);
    ASSERT_TRUE(f.settle());
    QPushButton* sync = body.header()->boardSyncButton();
    sync->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sync, Qt::Key_Return);
    ASSERT_TRUE(
        TestWait::until([&] { return body.boardSyncSheet() && body.boardSyncSheet()->isActiveWindow(); }));
    IssueBoardSyncSheet* sheet = body.boardSyncSheet();
    ASSERT_TRUE(IssueBoardSyncSheet::hasChanges(sheet->plan()));
    ASSERT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == sheet->applyButton(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

    const QString fixed =
        f.read(u"BOARD.md"_s)
            .replace(u"| WEB-001 | WEB-001 작업 | `todo` |"_s, u"| WEB-001 | WEB-001 작업 | `doing` |"_s)
            .replace(u"| `todo` | 2 |"_s, u"| `todo` | 1 |"_s)
            .replace(u"| `doing` | 0 |"_s, u"| `doing` | 1 |"_s);
    f.write(u"BOARD.md"_s, fixed);
    QTest::keyClick(sheet->applyButton(), Qt::Key_Return);
    ASSERT_TRUE(TestWait::until([&] { return sheet->replannedNotice()->isVisibleTo(sheet); }));
    ASSERT_FALSE(IssueBoardSyncSheet::hasChanges(sheet->plan()));
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    auto* focus = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_NE(focus, nullptr) << (QApplication::focusWidget()
                                      ? QApplication::focusWidget()->metaObject()->className()
                                      : "none");
    EXPECT_EQ(focus->text(), u"취소"_s);
    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_TRUE(TestWait::until([&] { return !body.boardSyncSheet(); })) << "취소 closes the sheet";
    EXPECT_EQ(f.read(u"BOARD.md"_s), fixed) << "the board the agent fixed stays";
}
