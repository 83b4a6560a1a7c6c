// The composer of a real session: Send, queue and Stop, attachments by the chooser, by drops on the card or
// the text field and by paste, the option menus and the messenger button.

#include "ChatScreenSession.h"

#include <ui/kit/RowButton.h>
#include <ui/kit/ViewStyle.h>
#include <ui/session/ComposerTextEditor.h>
#include <ui/session/ContextBudgetIndicator.h>
#include <ui/session/ContextBudgetLine.h>
#include <ui/session/MessageComposer.h>
#include <ui/session/SendKeyTextView.h>

#include "support/DialogAnswers.h"
#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ComposerWindow {
    explicit ComposerWindow(ChatScreenSession& s)
    {
        composer =
            new MessageComposer(&s.runtime->projectService(), &s.runtime->messengerBridge(), s.chat, true);
        window.setCentralWidget(composer);
        window.resize(760, 220);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QApplication::processEvents();
    }
    SendKeyTextView* text() const { return composer->editor()->textView(); }

    QMainWindow window;
    MessageComposer* composer = nullptr;
};

// A drag of `urls` from a file manager, entered over `target` (a text view's viewport, where the window
// delivers it); the application hands it up the parents until a widget that takes drops accepts it, and the
// drop goes to that widget.
struct Drag {
    Drag(QWidget* target, const QList<QUrl>& urls) : target(target)
    {
        data.setUrls(urls);
        QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        taken = enter.isAccepted();
    }
    // Drops where the drag was taken; false when nothing took it.
    bool drop()
    {
        if (!taken)
            return false;
        QDropEvent event(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    QWidget* target;
    bool taken = false;
    QMimeData data;
};

bool dropOn(QWidget* target, const QList<QUrl>& urls)
{
    return Drag(target, urls).drop();
}

QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out << (action->isSeparator() ? u"["_s + action->text() + u"]"_s : action->text());
    return out;
}

// The item labelled `text`; for a row drawn by a widget, the row whose accessible name begins with it.
QAction* menuItem(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->text() == text)
            return action;
        auto* row = qobject_cast<QWidgetAction*>(action);
        if (row && row->defaultWidget() && row->defaultWidget()->accessibleName().startsWith(text))
            return action;
    }
    return nullptr;
}

} // namespace

TEST(MessageComposer, SendQueuesBehindARunningTurnAndStopEndsItAll)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    EXPECT_FALSE(w.composer->sendButton()->isEnabled());
    QTest::keyClicks(w.text(), u"   "_s);
    QTest::keyClick(w.text(), Qt::Key_Return);
    EXPECT_EQ(s.fake->runCount(), 0) << "blank text sends nothing";
    EXPECT_FALSE(w.composer->sendButton()->isEnabled());

    s.fake->setScript(1, {u"wait never"_s});
    w.composer->editor()->setText({});
    s.chat->setComposerInput({});
    QTest::keyClicks(w.text(), u"hello"_s);
    EXPECT_EQ(s.chat->composerInput(), u"hello"_s);
    ASSERT_TRUE(w.composer->sendButton()->isEnabled());
    QTest::mouseClick(w.composer->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(TestWait::until([&] { return !s.fake->stdinLines(1).isEmpty(); }));
    EXPECT_TRUE(s.chat->isRunning());
    EXPECT_TRUE(w.text()->toPlainText().isEmpty()) << "the session empties the text";
    EXPECT_FALSE(w.composer->sendButton()->isVisible());
    EXPECT_TRUE(w.composer->stopButton()->isVisible());

    // Return still sends while the turn runs: the message is queued, not lost.
    QTest::keyClicks(w.text(), u"next"_s);
    QTest::keyClick(w.text(), Qt::Key_Return);
    ASSERT_EQ(s.chat->pendingLocalSends().size(), 1);
    EXPECT_EQ(s.chat->pendingLocalSends().first().text, u"next"_s);

    QTest::mouseClick(w.composer->stopButton(), Qt::LeftButton);
    EXPECT_FALSE(s.chat->isRunning());
    EXPECT_TRUE(s.chat->pendingLocalSends().isEmpty());
    EXPECT_TRUE(w.composer->sendButton()->isVisible());
    EXPECT_FALSE(w.composer->stopButton()->isVisible());
    EXPECT_TRUE(TestWait::until([&] { return s.fake->ended(1); }));
}

TEST(MessageComposer, BlankTextWithAnAttachmentSends)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    s.fake->setScript(1, {u"wait never"_s});
    const QString file = s.home.writeFile(u"report.txt"_s, "x");
    ASSERT_TRUE(w.composer->attach({file}));
    EXPECT_TRUE(w.composer->sendButton()->isEnabled());
    QTest::keyClick(w.text(), Qt::Key_Return);
    ASSERT_TRUE(TestWait::until([&] { return !s.fake->stdinLines(1).isEmpty(); }));
    EXPECT_TRUE(s.chat->attachments().isEmpty());
    EXPECT_TRUE(w.composer->chipsArea()->isHidden());
}

TEST(MessageComposer, AttachAnnouncesWhatWasAddedAndChipsRemoveOnlyTheirOwnPath)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    const QString a = s.home.writeFile(u"files/a.txt"_s, "a");
    const QString b = s.home.writeFile(u"files/b 한글.log"_s, "b");
    const QString comma = s.home.writeFile(u"files/x,y.txt"_s, "c");
    struct Case {
        const char* name;
        QStringList paths;
        bool added;
        QString announcement;
    };
    const Case cases[] = {
        {"nothing", {}, false, QString()},
        {"a comma in the path", {comma}, false, u"첨부할 수 없는 파일입니다"_s},
        {"a folder and a missing file",
         {s.home.path() + u"/files"_s, s.home.path() + u"/gone.txt"_s},
         false,
         u"첨부할 수 없는 파일입니다"_s},
        {"two files among refused ones",
         {a, s.home.path() + u"/files"_s, b},
         true,
         u"첨부됨: a.txt, b 한글.log"_s},
        {"the same file again", {a}, true, u"첨부됨: a.txt"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = w.composer->lastAnnouncement();
        EXPECT_EQ(w.composer->attach(c.paths), c.added);
        EXPECT_EQ(w.composer->lastAnnouncement(), c.announcement.isNull() ? before : c.announcement);
    }
    EXPECT_EQ(s.chat->attachments(), (QStringList{a, b}));
    QApplication::processEvents();
    ASSERT_NE(w.composer->chip(a), nullptr);
    ASSERT_NE(w.composer->chip(b), nullptr);
    EXPECT_TRUE(w.composer->chipsArea()->isVisible());
    EXPECT_EQ(w.composer->chip(b)->toolTip(), Qt::convertFromPlainText(b, Qt::WhiteSpaceNoWrap));

    QTest::mouseClick(w.composer->chipRemoveButton(a), Qt::LeftButton);
    EXPECT_EQ(s.chat->attachments(), QStringList{b});
    EXPECT_EQ(w.composer->chip(a), nullptr);
    QTest::mouseClick(w.composer->chipRemoveButton(b), Qt::LeftButton);
    EXPECT_TRUE(s.chat->attachments().isEmpty());
    EXPECT_TRUE(w.composer->chipsArea()->isHidden());
}

TEST(MessageComposer, FilesDroppedOnTheCardOrTheTextFieldAttachThroughTheCard)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    const QString a = s.home.writeFile(u"drop/a.txt"_s, "a");
    const QString b = s.home.writeFile(u"drop/b.txt"_s, "b");
    const QString c = s.home.writeFile(u"drop/c.txt"_s, "c");

    // Three items, one a folder: two chips, one announcement naming the two in drop order.
    EXPECT_TRUE(dropOn(w.composer, {QUrl::fromLocalFile(b), QUrl::fromLocalFile(s.home.path() + u"/drop"_s),
                                    QUrl::fromLocalFile(a)}));
    EXPECT_EQ(s.chat->attachments(), (QStringList{b, a}));
    EXPECT_EQ(w.composer->lastAnnouncement(), u"첨부됨: b.txt, a.txt"_s);
    EXPECT_FALSE(w.composer->dropTargeted());

    // Dragged over the text field, the card takes the drag (its border lights up) and attaches the file;
    // no path is typed into the text.
    Drag overText(w.text()->viewport(), {QUrl::fromLocalFile(c)});
    EXPECT_TRUE(overText.taken);
    EXPECT_TRUE(w.composer->dropTargeted());
    EXPECT_TRUE(overText.drop());
    EXPECT_FALSE(w.composer->dropTargeted());
    EXPECT_EQ(s.chat->attachments(), (QStringList{b, a, c}));
    EXPECT_EQ(w.composer->lastAnnouncement(), u"첨부됨: c.txt"_s);
    EXPECT_TRUE(w.text()->toPlainText().isEmpty());

    // A web link is not taken by the card.
    EXPECT_FALSE(dropOn(w.composer, {QUrl(u"https://example.com/page"_s)}));
    EXPECT_EQ(s.chat->attachments().size(), 3);
}

TEST(MessageComposer, CtrlVOffersTheClipboardToAttachmentsButTheSelectionOnlyPastesText)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    const QString file = s.home.writeFile(u"clip/notes.txt"_s, "x");
    auto* copied = new QMimeData;
    copied->setUrls({QUrl::fromLocalFile(file)});
    copied->setText(file);
    QApplication::clipboard()->setMimeData(copied);
    w.text()->setFocus();
    QTest::keyClick(w.text(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(s.chat->attachments(), QStringList{file});
    EXPECT_TRUE(w.text()->toPlainText().isEmpty());

    // What a middle click hands over: the selection's own data, not the clipboard's. Text only.
    s.chat->removeAttachment(file);
    struct Exposed : SendKeyTextView {
        using SendKeyTextView::insertFromMimeData;
    };
    QMimeData selection;
    selection.setUrls({QUrl::fromLocalFile(file)});
    selection.setText(u"selected words"_s);
    // Through a member pointer: the text view is not an Exposed, so no cast to it.
    const auto insert = &Exposed::insertFromMimeData;
    (w.text()->*insert)(&selection);
    EXPECT_TRUE(s.chat->attachments().isEmpty());
    EXPECT_EQ(w.text()->toPlainText(), u"selected words"_s);
}

TEST(MessageComposer, NarrowPanesShowTheMenusAsSymbolsRatherThanCutNames)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    s.chat->setEffort(AgentEffort::xhigh);
    s.chat->setPermissionMode(AgentPermissionMode::acceptEdits);
    // Longest label first: a menu keeps its name only while every menu after it in this list does.
    const QList<QToolButton*> menus = {w.composer->permissionButton(), w.composer->effortButton(),
                                       w.composer->modelButton()};
    const auto labelled = [](QToolButton* b) { return b->toolButtonStyle() == Qt::ToolButtonTextBesideIcon; };
    for (const int width : {760, 520, 420, 340, 760}) {
        SCOPED_TRACE(width);
        w.window.resize(width, 220);
        QApplication::processEvents();
        QApplication::processEvents();
        for (QToolButton* menu : menus) {
            EXPECT_GE(menu->width(), menu->sizeHint().width()) << "a cut-off label";
            EXPECT_FALSE(menu->text().isEmpty()) << "the name stays for the screen reader";
        }
        for (qsizetype i = 1; i < menus.size(); ++i)
            EXPECT_TRUE(!labelled(menus.at(i - 1)) || labelled(menus.at(i)));
        if (width == 760) {
            EXPECT_TRUE(std::all_of(menus.begin(), menus.end(), labelled));
            EXPECT_EQ(w.text()->placeholderText(),
                      u"Message the agent, tag @files, or use /commands and /skills"_s);
        }
        if (width <= 420) {
            EXPECT_FALSE(labelled(w.composer->permissionButton()));
        }
        // The one-line field ends its hint in "…" rather than cutting it.
        EXPECT_LE(w.text()->fontMetrics().horizontalAdvance(w.text()->placeholderText()),
                  w.text()->viewport()->width());
        if (width == 340) {
            EXPECT_TRUE(w.text()->placeholderText().endsWith(u"…"_s));
        }
        EXPECT_TRUE(w.composer->sendButton()->isVisible());
        EXPECT_LE(w.composer->sendButton()->geometry().right(),
                  w.composer->sendButton()->parentWidget()->width());
    }
    EXPECT_EQ(w.composer->permissionButton()->text(), u"Accept edits"_s);
}

// In a pane too narrow for it, the context gauge's text is folded away or ends in "…", never cut mid-glyph;
// it folds only after every menu is down to its symbol.
TEST(MessageComposer, NarrowPanesFoldTheContextGaugeRatherThanCutItsText)
{
    struct Case {
        const char* name;
        bool measured;
        bool loading;
    };
    for (const Case& c : {Case{"measured", true, false}, Case{"not measured", false, false},
                          Case{"measuring", false, true}}) {
        SCOPED_TRACE(c.name);
        ChatScreenSession s;
        ComposerWindow w(s);
        if (!c.measured)
            s.chat->setContextBaseline(std::nullopt);
        s.chat->setContextBaselineLoading(c.loading);
        ContextBudgetIndicator* gauge = w.composer->contextGauge();
        ASSERT_NE(gauge, nullptr);
        QLabel* label = gauge->line()->textLabel();
        const QString full = label->text();
        ASSERT_EQ(full, c.measured ? u"23k / 200k"_s : ContextBudgetLine::placeholderText(c.loading));
        // Fine steps too: a figure must never be cut to a bare digit at some width in between.
        QList<int> widths{760, 420, 340, 300, 260, 220};
        for (int width = 430; width >= 200; width -= 2)
            widths << width;
        widths << 760;
        for (const int width : widths) {
            SCOPED_TRACE(width);
            w.window.resize(width, 220);
            QApplication::processEvents();
            QApplication::processEvents();
            EXPECT_LE(gauge->geometry().right(), gauge->parentWidget()->width() - 1);
            if (gauge->isFolded()) {
                EXPECT_FALSE(label->isVisible());
                EXPECT_FALSE(w.composer->modelButton()->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                    << "the figure folded while a menu kept its name";
            } else {
                ASSERT_TRUE(label->isVisible());
                const QString shown = gauge->line()->shownText();
                EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
                EXPECT_TRUE(shown == full || shown.endsWith(u"…"_s) || shown.isEmpty())
                    << shown.toStdString();
                // The label lies wholly inside the gauge's button, which lies inside the gauge.
                const QRect inGauge(label->mapTo(gauge, QPoint(0, 0)), label->size());
                EXPECT_TRUE(gauge->rect().contains(inGauge));
            }
            // The figure stays for the pointer and the screen reader either way.
            EXPECT_FALSE(gauge->button()->toolTip().isEmpty());
            if (width == 760) {
                EXPECT_FALSE(gauge->isFolded());
                EXPECT_EQ(gauge->line()->shownText(), full);
            }
        }
    }
}

TEST(MessageComposer, MenusSetTheSessionsOptionsAndMarkTheCurrentOne)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    QMenu* models = w.composer->modelButton()->menu();
    EXPECT_EQ(actionTexts(models), (QStringList{u"[각 항목은 그 계열의 최신 모델로 실행됩니다]"_s, u"Opus"_s,
                                                u"Fable"_s, u"Sonnet"_s, u"Haiku"_s}));
    {
        // The header's text does not touch the menu's top frame: the first rows under it stay plain.
        models->popup(w.composer->modelButton()->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(TestWait::until([&] { return models->isVisible(); }));
        const QImage image = models->grab().toImage();
        models->hide();
        const QRgb background = image.pixel(image.width() / 2, image.height() - 2);
        int firstInk = image.height();
        for (int y = 1; y < image.height() && firstInk == image.height(); ++y)
            for (int x = 2; x < image.width() - 2; ++x)
                if (qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 60) {
                    firstInk = y;
                    break;
                }
        EXPECT_GE(firstInk, 6) << "the header's first ink row";
    }
    QAction* sonnet = menuItem(models, u"Sonnet"_s);
    ASSERT_NE(sonnet, nullptr);
    sonnet->trigger();
    EXPECT_EQ(s.chat->model(), ClaudeModel::sonnet);
    EXPECT_EQ(w.composer->modelButton()->text(), u"Sonnet"_s);
    EXPECT_FALSE(menuItem(w.composer->modelButton()->menu(), u"Sonnet"_s)->icon().isNull())
        << "the current one is checked";
    EXPECT_TRUE(menuItem(w.composer->modelButton()->menu(), u"Opus"_s)->icon().isNull());

    QMenu* efforts = w.composer->effortButton()->menu();
    EXPECT_EQ(actionTexts(efforts),
              (QStringList{u"Low"_s, u"Medium"_s, u"High"_s, u"X-High"_s, u"Max"_s, u"Ultracode"_s}));
    QAction* xhigh = menuItem(efforts, u"X-High"_s);
    ASSERT_NE(xhigh, nullptr);
    xhigh->trigger();
    EXPECT_EQ(s.chat->effort(), AgentEffort::xhigh);
    EXPECT_EQ(w.composer->effortButton()->text(), u"X-High"_s);

    QMenu* modes = w.composer->permissionButton()->menu();
    ASSERT_EQ(modes->actions().size(), 7);
    EXPECT_FALSE(modes->actions().first()->isVisible()) << "no running process, no header";
    auto* full = qobject_cast<QWidgetAction*>(menuItem(modes, u"Full access"_s));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->defaultWidget()->accessibleName(), u"Full access (위험)"_s);
    EXPECT_EQ(full->defaultWidget()->accessibleDescription(),
              u"모든 도구 허용 — 확인 없이 실행 (네트워크 포함)"_s);
    full->trigger();
    EXPECT_EQ(s.chat->permissionMode(), AgentPermissionMode::full);
    EXPECT_EQ(w.composer->permissionButton()->palette().color(QPalette::ButtonText),
              ViewStyle::tint(ViewStyle::TintRole::orange));
    EXPECT_EQ(
        w.composer->permissionButton()->toolTip(),
        Qt::convertFromPlainText(u"권한 모드 — 에이전트의 도구 자율도를 고릅니다 (다음 메시지부터 적용)"_s,
                                 Qt::WhiteSpaceNormal));
}

TEST(MessageComposer, TheModelMenuIsWideEnoughForItsHeader)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    QMenu* models = w.composer->modelButton()->menu();
    QAction* header = models->actions().first();
    ASSERT_TRUE(header->isSeparator());
    // The style draws the header inside the item's rectangle with a few pixels of margin on either side.
    const int needed = QFontMetrics(models->font()).horizontalAdvance(header->text()) + 10;
    EXPECT_GE(models->actionGeometry(header).width(), needed);
    EXPECT_GE(models->sizeHint().width(), needed);
}

TEST(MessageComposer, ALiveProcessWithAnotherModeLeadsThePermissionMenu)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    s.chat->setPermissionMode(AgentPermissionMode::readonly);
    ASSERT_TRUE(s.openTurn());
    ASSERT_TRUE(TestWait::until([&] { return s.chat->spawnedPermissionMode().has_value(); }));
    s.chat->setPermissionMode(AgentPermissionMode::plan);
    ASSERT_TRUE(s.chat->stalePermissionMode());
    QMenu* modes = w.composer->permissionButton()->menu();
    ASSERT_EQ(modes->actions().size(), 7);
    EXPECT_TRUE(modes->actions().first()->isSeparator());
    EXPECT_TRUE(modes->actions().first()->isVisible());
    EXPECT_EQ(modes->actions().first()->text(), u"지금 세션은 Manual로 실행 중 — 변경은 새 프로세스부터"_s);
    EXPECT_EQ(
        w.composer->permissionButton()->toolTip(),
        Qt::convertFromPlainText(u"권한 모드 — 지금 도는 프로세스엔 적용되지 않습니다(현재 Manual 실행 중). "
                                 u"배경 작업을 중단하면 다음 메시지부터 적용됩니다"_s,
                                 Qt::WhiteSpaceNormal));
}

TEST(MessageComposer, MessengerButtonNeedsAConnectedMessengerUnlessTheSessionIsBound)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    EXPECT_FALSE(w.composer->messengerButton()->isEnabled());
    EXPECT_EQ(w.composer->messengerButton()->accessibleName(), u"먼저 Slack/Telegram을 연결하세요"_s);
    s.chat->setThreadKey(SlackThreadKey{u"C1"_s, u"1.0"_s, MessengerPlatform::slack});
    EXPECT_TRUE(w.composer->messengerButton()->isEnabled()) << "a bound session can always be unbound";
    // Bound, but its messenger is not connected: it does not say it is.
    EXPECT_EQ(w.composer->messengerButton()->accessibleName(), u"메신저 연결 안 됨 — 탭하면 해제"_s);
    QTest::mouseClick(w.composer->messengerButton(), Qt::LeftButton);
    EXPECT_FALSE(s.chat->threadKey());
    EXPECT_FALSE(w.composer->messengerButton()->isEnabled());
}

TEST(MessageComposer, TheAttachButtonAttachesWhatTheChooserGives)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    const QString file = s.home.writeFile(u"pick/one.txt"_s, "x");
    DialogAnswers dialogs;
    dialogs.answerFiles({});
    QTest::mouseClick(w.composer->attachButton(), Qt::LeftButton);
    EXPECT_TRUE(s.chat->attachments().isEmpty()) << "cancelled";
    // One file three times, once by another spelling of its path: attached once, and named once.
    dialogs.answerFiles({file, file, QFileInfo(file).absolutePath() + u"/../pick/one.txt"_s});
    QTest::mouseClick(w.composer->attachButton(), Qt::LeftButton);
    EXPECT_EQ(s.chat->attachments(), QStringList{file});
    EXPECT_EQ(w.composer->lastAnnouncement(), u"첨부됨: one.txt"_s);
}

// The pointer goes onto a menu button, opens its menu with a click and chooses an item below it: with the
// menu gone and the pointer on the item's place, each of the three buttons is drawn as one the pointer has
// left (borderless), as its twin in a second pane is.
TEST(MessageComposer, AChoiceFromAnOptionMenuLeavesItsButtonBorderless)
{
    ChatScreenSession s;
    ComposerWindow w(s);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.composer->window()));
    const struct {
        QToolButton* button;
        QString item;
    } cases[] = {
        {w.composer->modelButton(), u"Sonnet"_s},
        {w.composer->permissionButton(), u"Full access"_s},
        {w.composer->effortButton(), u"High"_s},
        {w.composer->permissionButton(), u"Manual"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        QToolButton* button = c.button;
        QTest::mouseMove(button, button->rect().center());
        ASSERT_TRUE(TestWait::until([&] { return button->underMouse(); }));
        QMenu* menu = button->menu();
        // While the menu is open it has the pointer, as a pop-up grabs it: the click that opened it lets go
        // over the button, then the pointer moves onto the item and clicks it. Each event goes to what is
        // under the pointer in the menu: the menu itself, or the row of views of a widget action (the
        // permission modes), and the button hears of none of them.
        QTimer::singleShot(0, menu, [menu, button, item = c.item] {
            ASSERT_TRUE(TestWait::until([&] { return menu->isVisible(); }));
            const auto send = [](QWidget* to, QEvent::Type type, const QPointF& global,
                                 Qt::MouseButton button, Qt::MouseButtons held) {
                QMouseEvent event(type, to->mapFromGlobal(global), global, button, held, {});
                QApplication::sendEvent(to, &event);
            };
            send(menu, QEvent::MouseButtonRelease, button->mapToGlobal(QPointF(button->rect().center())),
                 Qt::LeftButton, Qt::NoButton);
            QAction* chosen = menuItem(menu, item);
            ASSERT_NE(chosen, nullptr);
            const QPoint at = menu->actionGeometry(chosen).center();
            QWidget* under = menu->childAt(at) ? menu->childAt(at) : menu;
            const QPointF global = menu->mapToGlobal(QPointF(at));
            send(under, QEvent::MouseMove, global, Qt::NoButton, Qt::NoButton);
            send(under, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
            send(under, QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
            if (menu->isVisible()) {
                chosen->trigger();
                menu->hide();
            }
        });
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_TRUE(TestWait::until([&] { return !menu->isVisible(); }));
        // The pointer's leaving reaches the button as the loop comes round.
        EXPECT_TRUE(TestWait::until([&] {
            QStyleOptionToolButton drawn;
            drawn.initFrom(button);
            return !(drawn.state & QStyle::State_MouseOver);
        })) << "drawn with a frame as if the pointer were on it";
        QTest::mouseRelease(w.composer->window(), Qt::LeftButton, {}, QPoint(1, 1));
    }
    EXPECT_EQ(s.chat->model(), ClaudeModel::sonnet);
    EXPECT_EQ(s.chat->permissionMode(), AgentPermissionMode::readonly);
}
