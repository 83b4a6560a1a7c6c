/*
 * Opens the application's windows, sheets and alerts and measures them against the free area of
 * the screen. ScreenFixture supplies a running Runtime and the scenes whose registry opens the
 * windows, while the issue sheets come from IssueWindowFixture. The helpers return lists of
 * offenders as text, so an empty list is a pass and a failure names the widget with its numbers.
 * expectSheetFits joins them for a sheet that is already showing. Geometry means something only
 * after layout, so the tests wait for exposure or layout before measuring, and they close what
 * they opened before going on.
 */
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <runtime/Runtime.h>
#include <ui/issues/IssueBoardSyncSheet.h>
#include <ui/issues/IssueCreateSheet.h>
#include <ui/issues/IssueSetupSheet.h>
#include <ui/kit/Dialogs.h>
#include <ui/kit/ScreenFit.h>
#include <ui/messenger/ConnectWizardFrame.h>
#include <ui/messenger/SettingsRootView.h>
#include <ui/schedules/ScheduleEditorSheet.h>
#include <ui/schedules/ScheduleListBody.h>
#include <ui/schedules/ScheduleListView.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/EmptyStateBoard.h>
#include <ui/shell/PaneTree.h>
#include <ui/shell/Updater.h>
#include <ui/shell/WindowId.h>
#include <ui/status/UsageDetailSheet.h>

#include "support/TempHome.h"
#include "support/Wait.h"
#include "ui/issues/IssueWindowFixture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every window of the application over a real controller in a temporary home, with one project.
struct ScreenFixture {
    // The project catalogue is on disk before Runtime is given its path, and preferences are set
    // before start(). The scenes come last because they are built on both runtime and updater.
    ScreenFixture()
    {
        home.setEnv("VORN_SECRETS_FILE", std::nullopt);
        home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        const QDir support(AppPaths::appSupportDir());
        QDir().mkpath(support.path());
        const QString project = home.path() + u"/src/web"_s;
        QDir().mkpath(project);
        QFile file(support.filePath(u"projects.json"_s));
        if (file.open(QIODevice::WriteOnly))
            file.write(
                QJsonDocument(QJsonArray{ProjectCatalogEntry{u"web"_s, project, {}, std::nullopt}.toJson()})
                    .toJson());
        // Closing flushes the buffered JSON, so whoever opens the same path next finds the
        // complete text.
        file.close();
        preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(
            *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
            support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
        runtime->setPreferences(preferences.get());
        runtime->start();
        updater = std::make_unique<Updater>(*preferences, std::nullopt, u"1.0.0"_s);
        scenes = std::make_unique<DrovikScenes>(*runtime, *updater);
    }
    // The scenes go first, since they were built on the runtime and the updater. The short spin
    // then lets events still queued by the stop run while the members are alive.
    ~ScreenFixture()
    {
        scenes.reset();
        runtime->stop();
        TestWait::spin(20);
    }

    // Members are destroyed in reverse order, so home must stay first: the temporary folder then
    // outlives the objects given paths inside it. In the same way the logger outlives the runtime
    // that refers to it.
    TempHome home;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<DrovikScenes> scenes;
};

// Climbs from the widget's parent and asks at each step whether that ancestor is the viewport of
// the scroll area above it. Being a child of the area is not enough: a button placed beside the
// viewport, such as a corner widget, does not scroll and gives false.
bool insideScrolledContent(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
            area && area->viewport() == w)
            return true;
    return false;
}

// The buttons a user needs whatever the window's size: every shown button that does not scroll with
// content, each wholly inside the window.
QStringList buttonsOutside(QWidget* window)
{
    QStringList outside;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // isVisibleTo ignores whether the window itself is shown but skips buttons on hidden
        // pages, whose positions say nothing about the current layout.
        if (!button->isVisibleTo(window) || insideScrolledContent(button, window))
            continue;
        // The position is mapped into window coordinates because button->pos() is relative to the
        // direct parent. In a window 480 wide, a button at x 420 and 80 wide covers 420 to 499,
        // past the last column 479, and is reported. One that just touches the edge passes; a
        // shown button of size 0×0 is reported too, as QRect contains no null rectangle.
        const QRect rect(button->mapTo(window, QPoint(0, 0)), button->size());
        if (!window->rect().contains(rect)) {
            const QString name = !button->accessibleName().isEmpty() ? button->accessibleName()
                                 : !button->text().isEmpty()         ? button->text()
                                                                     : button->objectName();
            outside.append(
                u"%1 %2 at (%3,%4 %5×%6)"_s.arg(QString::fromLatin1(button->metaObject()->className()), name)
                    .arg(rect.x())
                    .arg(rect.y())
                    .arg(rect.width())
                    .arg(rect.height()));
        }
    }
    return outside;
}

// Falls back from button text to accessible name to class name, so a failure message has something
// to show even for an unnamed window.
QString nameOf(const QWidget* widget)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        return button->text();
    return !widget->accessibleName().isEmpty() ? widget->accessibleName()
                                               : QString::fromLatin1(widget->metaObject()->className());
}

// Forms whose content the area squeezes below what it needs, so that lines are cut instead of scrolled.
QStringList squeezedForms(QWidget* window)
{
    QStringList squeezed;
    for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
        QWidget* content = area->widget();
        // Only a resizable area sets the size of its content and can therefore squeeze it.
        // Otherwise the content keeps its own size and the area scrolls over it.
        if (!content || !area->isVisibleTo(window) || !area->widgetResizable())
            continue;
        // Wrapped text needs more height the narrower it is, so the need is taken at the present
        // width. Content that needs 620 at its width but got 500 is listed as "500 < 620". Content
        // without a layout or hint of its own reports −1 here and is not listed.
        const int needed = content->hasHeightForWidth() ? content->heightForWidth(content->width())
                                                        : content->minimumSizeHint().height();
        if (content->height() < needed)
            squeezed.append(u"%1 of %2: %3 < %4"_s
                                .arg(QString::fromLatin1(content->metaObject()->className()), nameOf(window))
                                .arg(content->height())
                                .arg(needed));
    }
    return squeezed;
}

// A sheet over its window: inside the screen's free area, sizes that agree, every button that does not
// scroll with the content inside the sheet and on the screen, and content that scrolls rather than
// being cut.
void expectSheetFits(QWidget* sheet)
{
    // A failed ASSERT returns from this function only; the test that called it carries on with its
    // next line.
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(TestWait::laidOut(sheet));
    SCOPED_TRACE(sheet->metaObject()->className());
    // The frame, with any title bar and borders, has to fit, so frameGeometry is compared and not
    // geometry. Both rectangles are in screen coordinates.
    const QRect free = sheet->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(sheet->frameGeometry()))
        << "opens at " << sheet->frameGeometry().x() << "," << sheet->frameGeometry().y() << " "
        << sheet->frameGeometry().width() << "×" << sheet->frameGeometry().height();
    EXPECT_LE(sheet->minimumWidth(), sheet->maximumWidth());
    EXPECT_LE(sheet->minimumHeight(), sheet->maximumHeight());
    // A cap on the sheet's size must not fall below what its layout asks for: a hint of 620 under
    // a maximum height of 500 fails here.
    EXPECT_LE(sheet->minimumSizeHint().width(), sheet->maximumWidth());
    EXPECT_LE(sheet->minimumSizeHint().height(), sheet->maximumHeight());
    const QStringList outside = buttonsOutside(sheet);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u"; "_s).toStdString();
    // buttonsOutside also returns an empty list when there is no button to check. Counting the
    // fixed buttons keeps a sheet whose buttons are all hidden, or all scroll away, from passing.
    int found = 0;
    for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(sheet) || insideScrolledContent(button, sheet))
            continue;
        ++found;
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(free.contains(onScreen)) << nameOf(button).toStdString() << " is off the screen";
    }
    EXPECT_GT(found, 0) << "the sheet's buttons stay in view";
    const QStringList squeezed = squeezedForms(sheet);
    EXPECT_TRUE(squeezed.isEmpty()) << squeezed.join(u"; "_s).toStdString();
    // Pictures are saved only when the variable names a folder. An unset scale reads as 0 and is
    // raised to 1, so a plain QMessageBox gives screen-fit-QMessageBox-1x.png. Sheets of the same
    // class share a name, and the last one saved remains.
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (!folder.isEmpty())
        sheet->grab().save(QDir(folder).filePath(u"screen-fit-%1-%2x.png"_s.arg(
            QString::fromLatin1(sheet->metaObject()->className()),
            QString::number(qMax(1, qEnvironmentVariableIntValue("VORN_TEST_SCALE"))))));
}

// The text must match exactly, and the first match not hidden within its window wins. The result
// is null when there is none.
template <typename T> T* button(QWidget* root, const QString& text)
{
    for (T* b : root->findChildren<T*>())
        if (b->text() == text && b->isVisibleTo(root->window()))
            return b;
    return nullptr;
}

} // namespace

// Run by ctest on a 1920 × 1080 screen at 100 % and at 200 % (960 × 540 points); in the ordinary run on
// the offscreen platform's own screen.
TEST(ScreenFit, EveryWindowOpensOnTheScreenAndCanShrinkToLeaveRoomForAPanel)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect free = screen->availableGeometry();
    // The scaled run must really have the small screen, 1920 / 2 by 1080 / 2. On a larger one the
    // checks below would pass too easily.
    if (qEnvironmentVariableIntValue("VORN_TEST_SCALE") == 2) {
        ASSERT_EQ(free.size(), QSize(960, 540)) << "the run's screen is 1080p at 200 %";
    }

    ScreenFixture f;
    WindowRegistry& windows = f.scenes->windows();
    for (const QString& id : {WindowId::main(), WindowId::issues(), WindowId::version(),
                              WindowId::schedules(), WindowId::usage(), WindowId::settings()}) {
        SCOPED_TRACE(id.toStdString());
        QWidget* window = windows.openWindow(id, u"web"_s);
        ASSERT_NE(window, nullptr);
        // The main window is measured after a session has been asked for; the next test leaves
        // that out and measures the empty board. first() needs the project the fixture wrote to
        // the catalogue.
        if (auto* main = qobject_cast<ContentView*>(window))
            main->panes().newSession(f.runtime->projectService().catalogEntries().first());
        ASSERT_TRUE(TestWait::laidOut(window));
        EXPECT_TRUE(free.contains(window->frameGeometry()))
            << "opens at " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "×" << window->frameGeometry().height();
        const QSize minimum = window->minimumSize();
        EXPECT_LE(window->minimumSizeHint().width(), window->maximumWidth()) << "size hints agree";
        EXPECT_LE(window->minimumSizeHint().height(), window->maximumHeight()) << "size hints agree";
        const QStringList squeezed = squeezedForms(window);
        EXPECT_TRUE(squeezed.isEmpty()) << squeezed.join(u"; "_s).toStdString();
        // The minimum, and not just the opening size, must leave panelAllowance free in both
        // directions, so that the window can still be shrunk when a panel takes that room.
        EXPECT_LE(minimum.width(), free.width() - ScreenFit::panelAllowance);
        EXPECT_LE(minimum.height(), free.height() - ScreenFit::panelAllowance);
        // Both sizes are fixed before the loop resizes anything: the size the window opened with,
        // then its smallest. A window with no explicit minimum reports 0×0, which becomes 1×1, and
        // the layout then decides how small it really gets. The failure message therefore prints
        // the actual size.
        for (const QSize size : {window->size(), minimum.expandedTo(QSize(1, 1))}) {
            window->resize(size);
            ASSERT_TRUE(TestWait::laidOut(window));
            const QStringList outside = buttonsOutside(window);
            EXPECT_TRUE(outside.isEmpty())
                << window->width() << "×" << window->height() << ": " << outside.join(u"; "_s).toStdString();
        }
        // Taken after the loop, so the picture shows the window at its smallest size.
        const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
        if (!folder.isEmpty())
            window->grab().save(QDir(folder).filePath(u"screen-fit-%1-%2x.png"_s.arg(id).arg(
                qMax(1, qEnvironmentVariableIntValue("VORN_TEST_SCALE")))));
        window->close();
        TestWait::spin(20);
    }
}

// Every sheet and dialog the application opens, through the window that opens it.
TEST(ScreenFit, EverySheetKeepsItsButtonsOnTheScreenAndScrollsItsContent)
{
    {
        // The inner block ends this fixture, with its windows, runtime and temporary home, before
        // IssueWindowFixture sets up its own below.
        ScreenFixture f;
        WindowRegistry& windows = f.scenes->windows();
        auto* list = qobject_cast<ScheduleListView*>(windows.openWindow(WindowId::schedules()));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
        QPushButton* create = button<QPushButton>(list, u"스케줄 만들기"_s);
        ASSERT_NE(create, nullptr);
        create->click();
        expectSheetFits(list->body()->editor());
        button<QPushButton>(list->body()->editor(), u"취소"_s)->click();
        TestWait::spin(20);
        // The entry is made up here and not added to the schedules; askDelete takes it directly.
        // Its long name gives the question a long subject.
        ScheduleEntry doomed;
        doomed.id = QUuid::createUuid();
        doomed.name = u"아침마다 어제 바뀐 것을 모아 정리하고 팀 채널에 알리는 작업"_s;
        list->body()->askDelete(doomed);
        // The alert is looked up among the list's children straight after askDelete, so it has to
        // be open, and parented there, by the time that call returns.
        auto* alert = list->findChild<QMessageBox*>();
        expectSheetFits(alert);
        alert->reject();
        TestWait::spin(20);

        auto* main = qobject_cast<ContentView*>(windows.openWindow(WindowId::main()));
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        ASSERT_TRUE(TestWait::laidOut(main));
        // The home cards show whole: a pane lower than the board scrolls it.
        auto* board = main->findChild<EmptyStateBoard*>();
        ASSERT_NE(board, nullptr);
        ASSERT_TRUE(board->isVisible());
        for (ActionCard* card : board->cards()) {
            EXPECT_TRUE(card->isVisibleTo(main)) << card->title().toStdString();
            // A card's text wraps, so the height it needs depends on the width it was given. A
            // card that needs 96 at its width but is 90 high would lose part of its text.
            EXPECT_GE(card->height(), card->heightForWidth(card->width())) << card->title().toStdString();
        }
        EXPECT_TRUE(squeezedForms(main).isEmpty()) << squeezedForms(main).join(u"; "_s).toStdString();
        // The sheet has main as parent and a unique_ptr as owner. That works because reset() below
        // deletes it while main is alive, and a deleted child takes itself off its parent's list.
        auto usage = std::make_unique<UsageDetailSheet>(
            f.runtime->accountService(), [] {}, main);
        usage->show();
        expectSheetFits(usage.get());
        usage.reset();

        // The settings are opened afresh for each tab, and the view is looked up again each round
        // since the previous one was rejected. Every tab must offer a visible "시작" button that
        // opens the wizard. The wizard is rejected before the settings that hold it.
        for (SettingsTab tab : allSettingsTabs) {
            SCOPED_TRACE(rawValue(tab).toStdString());
            main->openSettings(tab);
            auto* messengers = main->findChild<SettingsRootView*>();
            expectSheetFits(messengers);
            QPushButton* start = button<QPushButton>(messengers, u"시작"_s);
            ASSERT_NE(start, nullptr);
            start->click();
            expectSheetFits(messengers->findChild<ConnectWizardFrame*>());
            messengers->findChild<ConnectWizardFrame*>()->reject();
            messengers->reject();
            TestWait::spin(20);
        }
    }

    IssueWindowFixture f;
    // The three files agree with one another: the README gives the key WEB, the board lists
    // WEB-001 under M1, and the issue file carries that same id and M1.
    f.write(u"README.md"_s, u"# 이슈 관리\n\n이슈 키는 WEB입니다.\n"_s);
    f.write(u"BOARD.md"_s, IssueWindowFixture::board({{u"M1"_s, {u"WEB-001"_s}}}));
    f.write(u"WEB-001-first.md"_s, IssueWindowFixture::issue(u"WEB-001"_s, u"첫 일"_s, u"doing"_s, u"M1"_s,
                                                             {{u"선행"_s, u"—"_s}, {u"후행"_s, u"—"_s}}));
    f.chooseIssueFolder();
    IssueTrackerBody& body = f.open(QSize(900, 500));
    body.openCreateSheet();
    expectSheetFits(body.createSheet());
    body.createSheet()->reject();
    body.openBoardSync();
    // Unlike the create sheet, which is read straight after its call, this one may appear later,
    // so the test waits for it.
    ASSERT_TRUE(TestWait::until([&] { return body.boardSyncSheet() != nullptr; }));
    expectSheetFits(body.boardSyncSheet());
    body.boardSyncSheet()->reject();
    // The setup sheet is measured with no folder chosen; settle() lets the clearing finish before
    // it is shown.
    body.clearFolder();
    ASSERT_TRUE(f.settle());
    body.showSetup();
    expectSheetFits(body.setupSheet());
    body.setupSheet()->reject();
}

// An alert whose text is taller than the screen (a start notice naming hundreds of damaged lines) keeps its
// "확인" on the screen: the text scrolls in a box of the same title and buttons. A short one stays a plain
// message box.
TEST(ScreenFit, AnAlertTallerThanTheScreenScrollsItsTextAndKeepsItsButton)
{
    QWidget window;
    window.resize(480, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MessageQuestion question;
    question.title = u"상태 파일을 읽지 못했습니다"_s;
    question.icon = QMessageBox::Warning;
    question.textFormat = Qt::PlainText;
    // Three hundred lines overflow any screen used here: even at 10 points a line they need 3000,
    // against a height of 540.
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines.append(u"• vorn.conf — %1번째 줄(‘이름=값’ 꼴이 아닙니다)"_s.arg(i));
    question.text = lines.join(u'\n');
    question.buttons = {{u"확인"_s, QMessageBox::AcceptRole}};
    ASSERT_TRUE(Dialogs::textScrolls(&window, question));

    QList<int> answers;
    // The QPointer turns null once the box is deleted, which is what the wait after Escape relies
    // on.
    QPointer<QDialog> box =
        Dialogs::current().sheet(&window, question, [&](int pressed) { answers.append(pressed); });
    ASSERT_TRUE(box);
    expectSheetFits(box);
    EXPECT_EQ(box->windowTitle(), question.title);
    auto* area = box->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // A scroll bar's maximum is above 0 only when the content is taller than the viewport.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the text scrolls";
    QTest::keyClick(box, Qt::Key_Escape);
    // The answer is the index into question.buttons, here 0. Comparing the whole list also proves
    // the callback ran exactly once; a second call would give {0, 0}.
    EXPECT_EQ(answers, QList<int>{0}) << "Escape presses the only button, as in a message box";
    ASSERT_TRUE(TestWait::until([&] { return box.isNull(); }));

    // The same question cut to three lines must fall on the other side of the choice, so length
    // alone decides between the two kinds of box.
    question.text = lines.mid(0, 3).join(u'\n');
    EXPECT_FALSE(Dialogs::textScrolls(&window, question));
    // Declared after window, so it is destroyed first; the box is gone before its parent could
    // delete it a second time.
    const std::unique_ptr<QDialog> plain(Dialogs::anyBox(&window, question));
    EXPECT_NE(qobject_cast<QMessageBox*>(plain.get()), nullptr);
}
