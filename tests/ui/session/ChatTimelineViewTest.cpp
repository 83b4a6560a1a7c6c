#include <ui/kit/AccessibleWindows.h>
#include <ui/kit/RowButton.h>
#include <ui/session/ChatBubbleDelegate.h>
#include <ui/session/ChatTimelineView.h>
#include <ui/session/ToolActivityRow.h>

#include <agent/session/ConversationModel.h>

#include "support/Wait.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMap>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimeZone>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);

ChatMessage row(ChatMessage::Role role, const QString& text, bool streaming = false)
{
    ChatMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    m.streaming = streaming;
    return m;
}

ToolActivity call(const QString& id, const QString& name, const QString& summary, const QString& output,
                  ToolActivity::Outcome outcome = ToolActivity::Outcome::ok, qint64 millis = 850)
{
    ToolActivity t;
    t.id = id;
    t.name = name;
    t.summary = summary;
    if (!output.isEmpty())
        t.output = output;
    t.outcome = outcome;
    t.startedAt = start;
    if (outcome != ToolActivity::Outcome::running)
        t.finishedAt = start.addMSecs(millis);
    return t;
}

// One exchange of a working session: a question with a file, tool calls with shell output, a reply with
// a code block and a table, and a note.
QList<ChatMessage> exchange(int n)
{
    ChatMessage ask = row(ChatMessage::Role::user,
                          u"로그인 테스트가 왜 실패하는지 봐 줘 (%1). The CI log is attached."_s.arg(n));
    ask.attachments = {u"/home/me/logs/ci-run-%1.log"_s.arg(n)};
    ChatMessage tools = row(ChatMessage::Role::tools, {});
    tools.tools = {
        call(u"t%1a"_s.arg(n), u"Read"_s, u"Read · auth/login_test.go"_s,
             u"package auth\n\nfunc TestLogin(t *testing.T) {"_s),
        call(
            u"t%1b"_s.arg(n), u"Bash"_s, u"Bash · go test ./auth/..."_s,
            u"--- FAIL: TestLogin (0.01s)\n    login_test.go:42: 토큰이 만료되었습니다\nFAIL\nexit status 1"_s,
            ToolActivity::Outcome::failed, 2340),
    };
    const QString reply =
        u"원인을 찾았습니다. 테스트가 **고정된 시각**을 쓰지 않아 토큰이 만료됩니다.\n\n"
        u"```go\nclock := fakeclock.At(time.Date(2026, 12, 1, 9, 0, 0, 0, time.UTC))\n"
        u"token := issue(clock, user)\n```\n\n"
        u"| 파일 | 변경 | 상태 |\n|---|---|---|\n| auth/login_test.go | 시계 주입 | 완료 |\n"
        u"| auth/token.go | `now()` 대신 clock | 완료 |\n\n"
        u"Run `go test ./auth/...` again to confirm."_s;
    return {ask, tools, row(ChatMessage::Role::assistant, reply),
            row(ChatMessage::Role::activity, u"세션 %1 계속"_s.arg(n))};
}

struct Timeline {
    ConversationModel model;
    ChatTimelineView view;
    explicit Timeline(int exchanges, QSize size = {760, 900})
    {
        QList<ChatMessage> rows;
        for (int i = 0; i < exchanges; ++i)
            rows += exchange(i);
        model.replaceAll(rows);
        view.setConversation(&model);
        view.resize(size);
        view.show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            view.doItemsLayout();
        }
    }
    int bottomRow() const { return int(model.size()) - 1; }
};

TEST(ChatTimelineView, ModelPassesTheItemModelChecks)
{
    ConversationModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ChatTimelineView view;
    view.setConversation(&model);
    for (const ChatMessage& m : exchange(0))
        model.append(m);
    model.update(2, [](ChatMessage& m) { m.text += u" 끝."_s; });
    model.remove(0);
}

TEST(ChatTimelineView, OnlyRowsInSightAreMeasuredAndHaveViews)
{
    Timeline timeline(500); // 2000 rows
    EXPECT_GT(timeline.view.liveBubbleCount(), 0);
    EXPECT_LT(timeline.view.liveBubbleCount(), 30);
    const qint64 opened = timeline.view.bubbleDelegate()->measureCount();
    EXPECT_GE(opened, timeline.view.liveBubbleCount());
    EXPECT_LT(opened, 30) << "rows out of sight stand at estimated heights";
    EXPECT_FALSE(timeline.view.isMeasured(timeline.bottomRow()));
    timeline.view.scrollToBottom();
    timeline.settle();
    EXPECT_NE(timeline.view.bubbleAt(timeline.bottomRow()), nullptr);
    EXPECT_TRUE(timeline.view.isMeasured(timeline.bottomRow()));
    EXPECT_EQ(timeline.view.bubbleAt(0), nullptr);
    EXPECT_LT(timeline.view.liveBubbleCount(), 30);
    // The end: the rows that came into view were measured, once each, and nothing between.
    const qint64 atEnd = timeline.view.bubbleDelegate()->measureCount();
    EXPECT_LT(atEnd - opened, 30);
    timeline.view.scrollToTop();
    timeline.settle();
    timeline.view.scrollToBottom();
    timeline.settle();
    EXPECT_EQ(timeline.view.bubbleDelegate()->measureCount(), atEnd)
        << "scrolling back measures nothing again";
}

TEST(ChatTimelineView, StreamingMeasuresOnlyTheGrowingRow)
{
    Timeline timeline(300);
    timeline.model.append(row(ChatMessage::Role::assistant, {}, true));
    timeline.view.scrollToBottom();
    timeline.settle();
    const int last = timeline.bottomRow();
    ChatBubble* bubble = timeline.view.bubbleAt(last);
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->piece(), ChatBubble::Piece::spinner);
    const qint64 before = timeline.view.bubbleDelegate()->measureCount();
    const QUuid id = timeline.model.at(last).id;
    const int spinnerHeight = *timeline.view.bubbleDelegate()->cachedHeight(id);
    QString text;
    for (int delta = 0; delta < 40; ++delta) {
        text += u"스트리밍 조각 %1입니다. Streaming piece %1. "_s.arg(delta);
        timeline.model.update(last, [&](ChatMessage& m) { m.text = text; });
        timeline.settle();
    }
    EXPECT_EQ(timeline.view.bubbleDelegate()->measureCount() - before, 40);
    EXPECT_EQ(bubble->piece(), ChatBubble::Piece::streamingText);
    EXPECT_GT(*timeline.view.bubbleDelegate()->cachedHeight(id), 3 * spinnerHeight);
    EXPECT_EQ(timeline.view.bubbleAt(last)->geometry().height() + 2 * ChatTimelineView::verticalInset,
              *timeline.view.bubbleDelegate()->cachedHeight(id));

    timeline.model.update(last, [](ChatMessage& m) {
        m.text = u"## 요약\n\n- 하나\n- 둘\n\n```sh\nmake test\n```"_s;
        m.streaming = false;
    });
    timeline.settle();
    ASSERT_EQ(timeline.view.bubbleAt(last)->piece(), ChatBubble::Piece::reply);
    EXPECT_EQ(timeline.view.bubbleAt(last)->geometry().height() + 2 * ChatTimelineView::verticalInset,
              *timeline.view.bubbleDelegate()->cachedHeight(id));

    // A link in the finished reply reaches the timeline's handler.
    QList<QUrl> clicked;
    timeline.view.setOnLink([&](const QUrl& url) { clicked.append(url); });
    timeline.model.update(last, [](ChatMessage& m) { m.text = u"[ISS-7](https://example.com/issues/7)"_s; });
    timeline.settle();
    auto* reply = timeline.view.bubbleAt(last)->findChild<QTextBrowser*>();
    ASSERT_NE(reply, nullptr);
    emit reply->anchorClicked(QUrl(u"https://example.com/issues/7"_s));
    EXPECT_EQ(clicked, (QList<QUrl>{QUrl(u"https://example.com/issues/7"_s)}));
}

TEST(ChatTimelineView, WidthChangeForgetsHeights)
{
    Timeline timeline(20);
    const QUuid id = timeline.model.at(2).id; // the reply with a code block and a table
    const int wide = *timeline.view.bubbleDelegate()->cachedHeight(id);
    const qint64 measured = timeline.view.bubbleDelegate()->measureCount();
    timeline.view.resize(420, 900);
    timeline.settle();
    // The rows in sight are measured again at the new width, once; the rest when they come into view.
    const qint64 again = timeline.view.bubbleDelegate()->measureCount() - measured;
    EXPECT_GE(again, timeline.view.liveBubbleCount());
    EXPECT_LT(again, timeline.model.size());
    ASSERT_TRUE(timeline.view.bubbleDelegate()->cachedHeight(id).has_value());
    EXPECT_GT(*timeline.view.bubbleDelegate()->cachedHeight(id), wide); // narrower wraps into more lines
    EXPECT_EQ(timeline.view.bubbleDelegate()->width(), timeline.view.viewport()->width());
    EXPECT_FALSE(timeline.view.isMeasured(timeline.bottomRow()));
}

TEST(ChatTimelineView, ToolRowStateSurvivesScrollingAway)
{
    Timeline timeline(200);
    ChatBubble* bubble = timeline.view.bubbleAt(1);
    ASSERT_NE(bubble, nullptr);
    ASSERT_NE(bubble->toolRow(), nullptr);
    const QUuid id = timeline.model.at(1).id;
    const int collapsed = *timeline.view.bubbleDelegate()->cachedHeight(id);
    bubble->toolRow()->summaryButton()->click();
    timeline.settle();
    timeline.view.bubbleAt(1)->toolRow()->toolButton(u"t0b"_s)->click();
    timeline.settle();
    EXPECT_GT(*timeline.view.bubbleDelegate()->cachedHeight(id), collapsed);
    EXPECT_EQ(timeline.view.bubbleAt(1)->geometry().height() + 2 * ChatTimelineView::verticalInset,
              *timeline.view.bubbleDelegate()->cachedHeight(id));

    timeline.view.scrollToBottom();
    timeline.settle();
    EXPECT_EQ(timeline.view.bubbleAt(1), nullptr);
    timeline.view.scrollToTop();
    timeline.settle();
    ASSERT_NE(timeline.view.bubbleAt(1), nullptr);
    ToolActivityRow* tools = timeline.view.bubbleAt(1)->toolRow();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->state().expanded);
    EXPECT_EQ(tools->state().openedToolID, u"t0b"_s);
    ASSERT_NE(tools->openOutputText(), nullptr);
    EXPECT_TRUE(tools->openOutputText()->toPlainText().contains(u"토큰이 만료되었습니다"_s));
}

TEST(ChatTimelineView, RemovedRowsLeaveNoViewBehind)
{
    Timeline timeline(3);
    const int before = timeline.view.liveBubbleCount();
    timeline.model.remove(0);
    timeline.settle();
    EXPECT_LE(timeline.view.liveBubbleCount(), before);
    EXPECT_EQ(timeline.view.bubbleAt(0)->message().id, timeline.model.at(0).id);
}

TEST(ChatTimelineView, TimelineOutlivingItsConversationShowsNothingAndReadsNoFreedRows)
{
    auto model = std::make_unique<ConversationModel>();
    QList<ChatMessage> rows;
    for (int i = 0; i < 3; ++i)
        rows += exchange(i);
    model->replaceAll(rows);
    ChatTimelineView view;
    view.setConversation(model.get());
    view.resize(760, 900);
    view.show();
    QCoreApplication::processEvents();
    view.doItemsLayout();
    ASSERT_GT(view.liveBubbleCount(), 0);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // The keyboard is in a reply's text: hiding that bubble hands the focus to the list itself.
    QWidget* text = nullptr;
    for (QWidget* child : view.bubbleAt(0)->findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus && child->isVisible())
            text = child;
    ASSERT_NE(text, nullptr);
    text->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), text);

    // The session closes while its tab still shows: the rows go first.
    model.reset();
    EXPECT_EQ(view.conversation(), nullptr);
    EXPECT_EQ(view.liveBubbleCount(), 0);
    EXPECT_EQ(view.model(), nullptr);
    // Focus, keys, clicks, the screen reader, layout, scrolling and drawing must not touch the freed rows.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_End);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    if (QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view)) {
        EXPECT_EQ(list->childCount(), 0);
        EXPECT_EQ(list->focusChild(), nullptr);
    }
    view.resize(500, 700);
    view.verticalScrollBar()->setValue(0);
    view.doItemsLayout();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.grab().isNull());
    EXPECT_EQ(view.bubbleAt(0), nullptr);

    // A new conversation fills the same view again.
    ConversationModel next;
    next.replaceAll(exchange(7));
    view.setConversation(&next);
    view.doItemsLayout();
    QCoreApplication::processEvents();
    ASSERT_NE(view.bubbleAt(0), nullptr);
    EXPECT_EQ(view.bubbleAt(0)->message().id, next.at(0).id);
    view.setConversation(nullptr);
}

// Rows are measured by views made for each of them in turn; the views a row replaces must go at once, not
// pile up waiting for an event loop (a test, like a screen built before its window's loop runs, has none).
TEST(ChatTimelineView, MeasuringRowsLeavesNoReplacedViewsBehind)
{
    ConversationModel model;
    QList<ChatMessage> rows;
    for (int i = 0; i < 300; ++i) {
        ChatMessage ask = row(ChatMessage::Role::user, u"질문 %1"_s.arg(i));
        if (i % 2)
            ask.attachments = {u"/tmp/log-%1.txt"_s.arg(i)};
        ChatMessage tools = row(ChatMessage::Role::tools, {});
        tools.tools = {call(u"t%1"_s.arg(i), u"Bash"_s, u"Bash · make %1"_s.arg(i), u"ok"_s)};
        rows += {ask, tools};
    }
    model.replaceAll(rows);
    const qsizetype before = QApplication::allWidgets().size();
    ChatTimelineView view;
    view.setConversation(&model);
    view.resize(760, 400);
    view.show();
    view.doItemsLayout();
    // Rows in view are measured as they come; every other row is measured here, each by the measuring views.
    for (int i = 0; i < model.size(); ++i)
        view.bubbleDelegate()->sizeHint(QStyleOptionViewItem(), model.index(i));
    EXPECT_GE(view.bubbleDelegate()->measureCount(), 600);
    // The live rows of one screen and one measuring view per kind, not views for every row measured.
    EXPECT_LT(QApplication::allWidgets().size() - before, 300);
}

// The scroll bar keeps a picture of itself while nothing about it changes; a scroll draws it anew and
// scrolling back draws what it drew before.
TEST(ChatTimelineView, ScrollBarPictureFollowsTheScrollPosition)
{
    Timeline timeline(12, {760, 500});
    QScrollBar* bar = timeline.view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Once the rows at both ends were in view, the range holds still between them.
    timeline.view.scrollToBottom();
    timeline.settle();
    bar->setValue(0);
    timeline.settle();
    const QImage top = bar->grab().toImage();
    EXPECT_EQ(bar->grab().toImage(), top);
    bar->setValue(bar->maximum());
    timeline.settle();
    const QImage bottom = bar->grab().toImage();
    EXPECT_NE(bottom, top);
    bar->setValue(0);
    timeline.settle();
    EXPECT_EQ(bar->grab().toImage(), top);
}

// Renders a realistic conversation for a person to look at, wide and narrow: set VORN_GALLERY_DIR to keep
// the pictures.
namespace {

// Where each row in view stands on screen, by row.
QMap<int, int> shownTops(const ChatTimelineView& view, int rows)
{
    QMap<int, int> tops;
    for (int row = 0; row < rows; ++row) {
        if (ChatBubble* bubble = view.bubbleAt(row); bubble && bubble->isVisible())
            tops.insert(row, bubble->geometry().top());
    }
    return tops;
}

} // namespace

TEST(ChatTimelineView, ALongConversationFollowsItsEndAsRowsSettle)
{
    Timeline timeline(2500); // 10,000 rows
    timeline.view.scrollToBottom();
    timeline.settle();
    QScrollBar* bar = timeline.view.verticalScrollBar();
    const auto lastBottom = [&] {
        return timeline.view.visualRect(timeline.model.index(timeline.bottomRow())).bottom() + 1;
    };
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(lastBottom(), timeline.view.viewport()->height())
        << "the end of the last row is the end in view";
    EXPECT_LT(timeline.view.bubbleDelegate()->measureCount(), 60);

    // New rows and a reply streaming into the last one keep the end in view.
    timeline.model.append(row(ChatMessage::Role::user, u"하나 더 물어볼게요."_s));
    timeline.model.append(row(ChatMessage::Role::assistant, {}, true));
    timeline.settle();
    QString text;
    for (int delta = 0; delta < 30; ++delta) {
        text += u"스트리밍 조각 %1, a piece that wraps at the width of the list. "_s.arg(delta);
        timeline.model.update(timeline.bottomRow(), [&](ChatMessage& m) { m.text = text; });
        timeline.settle();
        ASSERT_EQ(bar->value(), bar->maximum()) << "delta " << delta;
        ASSERT_EQ(lastBottom(), timeline.view.viewport()->height()) << "delta " << delta;
    }
    EXPECT_LT(timeline.view.bubbleDelegate()->measureCount(), 120);
}

TEST(ChatTimelineView, AJumpToARowPutsItWhereItWasAskedFor)
{
    Timeline timeline(1500); // 6,000 rows, all but the first screen estimated
    const int page = timeline.view.viewport()->height();
    struct Case {
        int row;
        QAbstractItemView::ScrollHint hint;
    };
    for (const Case& c :
         {Case{4321, QAbstractItemView::PositionAtTop}, Case{1002, QAbstractItemView::PositionAtTop},
          Case{5998, QAbstractItemView::PositionAtBottom}, Case{2442, QAbstractItemView::PositionAtCenter},
          Case{3001, QAbstractItemView::EnsureVisible}}) {
        const QModelIndex index = timeline.model.index(c.row);
        const int from = timeline.view.verticalScrollBar()->value();
        timeline.view.scrollTo(index, c.hint);
        timeline.settle();
        ASSERT_TRUE(timeline.view.isMeasured(c.row)) << c.row;
        const QRect rect = timeline.view.visualRect(index);
        switch (c.hint) {
        case QAbstractItemView::PositionAtTop:
            EXPECT_EQ(rect.top(), 0) << c.row;
            break;
        case QAbstractItemView::PositionAtBottom:
            EXPECT_EQ(rect.bottom() + 1, page) << c.row;
            break;
        case QAbstractItemView::PositionAtCenter:
            EXPECT_NEAR(rect.center().y(), page / 2, 1) << c.row;
            break;
        case QAbstractItemView::EnsureVisible:
            // Far below where the view stood: it comes in at the bottom edge.
            EXPECT_LT(from, timeline.view.verticalScrollBar()->value()) << c.row;
            EXPECT_EQ(rect.bottom() + 1, page) << c.row;
            break;
        }
        ChatBubble* bubble = timeline.view.bubbleAt(c.row);
        ASSERT_NE(bubble, nullptr) << c.row;
        EXPECT_EQ(bubble->message().id, timeline.model.at(c.row).id);
        EXPECT_EQ(bubble->geometry().top(), rect.top() + ChatTimelineView::verticalInset) << c.row;
    }
}

// Rows coming into view above or below what is shown settle from their estimates to their measured heights
// without moving any row the user already sees; so does a row above the view that grows.
TEST(ChatTimelineView, RowsOnScreenStayPutWhileEstimatesSettle)
{
    Timeline timeline(1000); // 4,000 rows
    QScrollBar* bar = timeline.view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    timeline.settle();
    const int rows = int(timeline.model.size());
    const auto scrollBy = [&](int step) {
        const QMap<int, int> before = shownTops(timeline.view, rows);
        const qint64 measured = timeline.view.bubbleDelegate()->measureCount();
        bar->setValue(bar->value() + step);
        timeline.settle();
        EXPECT_GT(timeline.view.bubbleDelegate()->measureCount(), measured) << "step " << step;
        const QMap<int, int> after = shownTops(timeline.view, rows);
        int still = 0;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (!before.contains(it.key()))
                continue;
            ++still;
            EXPECT_EQ(it.value(), before.value(it.key()) - step) << "row " << it.key() << ", step " << step;
        }
        EXPECT_GT(still, 0) << "step " << step;
    };
    // Upwards into rows never shown, then far down and on downwards into rows never shown.
    for (const int step : {-300, -700, -450})
        scrollBy(step);
    bar->setValue(bar->value() + 6000);
    timeline.settle();
    for (const int step : {450, 800, 300})
        scrollBy(step);

    // A row above the view that was measured grows: the view moves with it, the screen does not.
    const int top = timeline.view.indexAt(QPoint(1, 0)).row();
    int above = top - 1;
    while (above > 0 && !(timeline.view.isMeasured(above) &&
                          timeline.model.at(above).role == ChatMessage::Role::assistant))
        --above;
    ASSERT_GT(above, 0);
    const QMap<int, int> before = shownTops(timeline.view, rows);
    timeline.model.update(
        above, [](ChatMessage& m) { m.text += u"\n\n더 긴 답변이 덧붙었습니다.\n\n- 하나\n- 둘\n- 셋"_s; });
    timeline.settle();
    EXPECT_EQ(shownTops(timeline.view, rows), before);
}

TEST(ChatTimelineView, GalleryPicture)
{
    for (const auto& [width, name] :
         {std::pair{760, u"chat-timeline.png"_s}, std::pair{420, u"chat-timeline-narrow.png"_s}}) {
        Timeline timeline(2, {width, 1500});
        ChatMessage longAsk = row(
            ChatMessage::Role::user,
            u"배포 스크립트가 스테이징에서만 멈춥니다. 로그를 보면 마이그레이션 단계에서 잠금을 기다리다가 "
            u"시간이 초과되는 것 같아요. Could you look at scripts/deploy.sh and the migration lock?"_s);
        longAsk.attachments = {u"/home/me/Downloads/staging-deploy-2026-12-01T09-00-00-full-output.log"_s,
                               u"/home/me/스크린샷 2026-12-01 오전 9.00.00.png"_s};
        timeline.model.append(longAsk);
        timeline.model.append(
            row(ChatMessage::Role::assistant, u"테스트를 다시 실행하는 중입니다… "_s, true));
        ChatMessage error = row(ChatMessage::Role::assistant, u"API 오류: 요청이 너무 많습니다 (429)."_s);
        error.isError = true;
        timeline.model.append(error);
        timeline.model.append(row(ChatMessage::Role::assistant, {}, true));
        timeline.settle();
        // The first step's calls are opened, with the failed shell call's output showing.
        ASSERT_NE(timeline.view.bubbleAt(1)->toolRow(), nullptr);
        timeline.view.bubbleAt(1)->toolRow()->summaryButton()->click();
        timeline.settle();
        timeline.view.bubbleAt(1)->toolRow()->toolButton(u"t0b"_s)->click();
        timeline.settle();
        const QImage picture = timeline.view.grab().toImage();
        EXPECT_FALSE(picture.isNull());
        const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
        }
    }
}

// Questions without files, short, long and on several lines, and a step that failed, wide and narrow: set
// VORN_GALLERY_DIR to keep the pictures.
TEST(ChatTimelineView, GalleryPictureOfPlainQuestions)
{
    for (const auto& [width, name] :
         {std::pair{760, u"chat-timeline-asks.png"_s}, std::pair{300, u"chat-timeline-asks-narrow.png"_s}}) {
        ConversationModel model;
        ChatMessage tools = row(ChatMessage::Role::tools, {});
        tools.tools = {call(u"t1"_s, u"Bash"_s, u"Bash · go test ./..."_s, u"FAIL"_s,
                            ToolActivity::Outcome::failed, 2300)};
        ChatMessage calm = row(ChatMessage::Role::tools, {});
        calm.tools = {call(u"t2"_s, u"Read"_s, u"Read · go.mod"_s, u"module vorn"_s)};
        model.replaceAll({
            row(ChatMessage::Role::user, u"네"_s),
            row(ChatMessage::Role::user, u"테스트 3번이 왜 실패하지? Check the log."_s),
            tools,
            row(ChatMessage::Role::assistant, u"원인은 **만료된 토큰**입니다."_s),
            row(ChatMessage::Role::user,
                u"배포 스크립트가 스테이징에서만 멈춥니다. 로그를 보면 마이그레이션 단계에서 잠금을 "
                u"기다리다가 시간이 초과되는 것 같아요. Could you look at scripts/deploy.sh and the lock?"_s),
            calm,
            row(ChatMessage::Role::user, u"첫 줄\n둘째 줄은 조금 더 깁니다\n\n셋째"_s),
            row(ChatMessage::Role::user, u"https://example.com/"_s + QString(120, u'a')),
        });
        ChatTimelineView view;
        view.setConversation(&model);
        view.resize(width, 760);
        view.show();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            view.doItemsLayout();
        }
        const QImage picture = view.grab().toImage();
        EXPECT_FALSE(picture.isNull());
        const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
        }
    }
}

} // namespace

// A screen reader reads each row of the timeline as the bubble words it: the user's message after "나",
// with its attachments; a reply, and the row waiting for one, after "에이전트"; a note after "도구"; the
// tool calls of a step by their summary.
TEST(ChatTimelineView, EachRowIsReadAsItsBubbleWordsIt)
{
    ChatMessage attached = row(ChatMessage::Role::user, {});
    attached.attachments = {u"/home/me/logs/ci-run.log"_s, u"/home/me/shot.png"_s};
    ChatMessage tools = row(ChatMessage::Role::tools, {});
    tools.tools = {call(u"a"_s, u"Read"_s, u"Read · auth/login.go"_s, {}),
                   call(u"b"_s, u"Bash"_s, u"Bash · go test"_s, u"FAIL"_s, ToolActivity::Outcome::failed)};
    const struct {
        ChatMessage message;
        QString name;
    } cases[] = {
        {row(ChatMessage::Role::user, u"로그인 테스트를 고쳐 줘"_s), u"나: 로그인 테스트를 고쳐 줘"_s},
        {attached, u"나, 첨부: ci-run.log, shot.png"_s},
        {tools, u"실행한 도구: 도구 1개 사용됨, 명령어 1개 실행함 · 실패 1개"_s},
        {row(ChatMessage::Role::activity, u"컨텍스트를 압축했습니다"_s), u"도구: 컨텍스트를 압축했습니다"_s},
        {row(ChatMessage::Role::assistant, u"원인은 **만료된 토큰**입니다."_s),
         u"에이전트: 원인은 **만료된 토큰**입니다."_s},
        {row(ChatMessage::Role::assistant, {}, true), u"에이전트: "_s},
    };
    ConversationModel model;
    for (const auto& c : cases)
        model.append(c.message);
    ChatTimelineView view;
    view.setConversation(&model);
    view.resize(760, 900);
    view.show();
    QCoreApplication::processEvents();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), int(std::size(cases)));
    for (int i = 0; i < list->childCount(); ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* item = list->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(QAccessible::Name), cases[i].name);
    }
}

// The timeline by keys and by a screen reader: Tab lands on the timeline, its current row read by name
// (the first row in view, the view not moved); Tab on goes through the buttons in the bubbles in the order
// of the rows on screen, never into a bubble's text; the tool calls' row opens and closes by the screen
// reader's press and by Space, and a row that has nothing to open offers no press.
TEST(ChatTimelineView, KeysAndTheScreenReaderFollowTheRowsInReadingOrder)
{
    AccessibleWindows::install();
    ConversationModel model;
    const QList<ChatMessage> first = exchange(1);
    const QList<ChatMessage> second = exchange(2);
    model.replaceAll(first + second);
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* view = new ChatTimelineView(&window);
    auto* after = new QLineEdit(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(view);
    column->addWidget(after);
    // Bubbles made in another order than the rows': the last rows are shown first, in a short window.
    view->setConversation(&model);
    window.resize(760, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->scrollTo(model.index(int(model.size()) - 1), QAbstractItemView::PositionAtBottom);
    QCoreApplication::processEvents();
    window.resize(760, 2400);
    QCoreApplication::processEvents();
    view->scrollTo(model.index(0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    ASSERT_NE(view->bubbleAt(5), nullptr) << "both exchanges in view";
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view) << "Tab lands on the rows";
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(rows->focusChild(), nullptr);
    EXPECT_EQ(rows->focusChild()->text(QAccessible::Name), ChatBubble::spokenLabel(model.at(0)));

    // On through the bubbles to the field after them: buttons only, top to bottom.
    QList<QWidget*> stops;
    for (int i = 0; i < 50 && QApplication::focusWidget() != after; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != after)
            stops << QApplication::focusWidget();
    }
    ASSERT_EQ(QApplication::focusWidget(), after);
    ASSERT_FALSE(stops.isEmpty()) << "the tool rows' summaries are stops";
    int lastTop = -1;
    for (QWidget* stop : stops) {
        SCOPED_TRACE(stop->metaObject()->className());
        EXPECT_NE(qobject_cast<QAbstractButton*>(stop), nullptr) << "a text inside a bubble took the focus";
        EXPECT_FALSE(stop->accessibleName().isEmpty());
        const int top = stop->mapTo(view->viewport(), QPoint(0, 0)).y();
        EXPECT_GE(top, lastTop) << "a stop above the one before it";
        lastTop = top;
    }

    // The screen reader's press on the tool calls' row opens it and closes it again.
    const int toolsRow = 1;
    ASSERT_EQ(model.at(toolsRow).role, ChatMessage::Role::tools);
    QAccessibleInterface* tools = rows->child(toolsRow);
    ASSERT_NE(tools, nullptr);
    ASSERT_NE(tools->actionInterface(), nullptr);
    EXPECT_EQ(tools->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    const auto expanded = [&] {
        ChatBubble* bubble = view->bubbleAt(toolsRow);
        return bubble && bubble->toolRow() && bubble->toolRow()->state().expanded;
    };
    ASSERT_FALSE(expanded());
    tools->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(TestWait::until(expanded)) << "the press opened the row";
    tools = QAccessible::queryAccessibleInterface(view)->child(toolsRow);
    tools->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(TestWait::until([&] { return !expanded(); })) << "and closed it";
    // A reply has nothing to open: no press that does nothing.
    QAccessibleInterface* reply = QAccessible::queryAccessibleInterface(view)->child(2);
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(!reply->actionInterface() || reply->actionInterface()->actionNames().isEmpty());

    // By keys: Down to the tool calls' row, Space opens it.
    view->setFocus(Qt::TabFocusReason);
    view->setCurrentIndex(model.index(0));
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->currentIndex().row(), toolsRow);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(TestWait::until(expanded));
    EXPECT_EQ(QApplication::focusWidget(), view) << "the keyboard stays on the rows";
}
