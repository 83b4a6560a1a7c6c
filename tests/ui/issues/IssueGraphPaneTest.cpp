/*
 * Writes issue files into a temporary project, loads them through the real store and drives the
 * graph pane over the result. Folder turns files into a graph, Pane shows that graph and records
 * what its callbacks receive, and send plays mouse events on the stage. Picture and stage
 * coordinates are joined by the viewport's zoom and pan, so tests set the viewport before they
 * compute a point. Others work below the pane, on viewport arithmetic, link looks and paths, the
 * problem list and the memo. Many expected numbers follow from the relations in writeChains, so a
 * change there moves several tests.
 */
#include <core/prefs/Preferences.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <ui/issues/IssueGraphCanvasView.h>
#include <ui/issues/IssueGraphMemo.h>
#include <ui/issues/IssueGraphPaneView.h>
#include <ui/issues/IssueGraphProblemsView.h>
#include <ui/issues/IssueGraphStageView.h>
#include <ui/issues/IssueGraphViewport.h>
#include <ui/issues/IssueKanbanBoardView.h>
#include <ui/kit/ContentUnavailableView.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineF>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One issue file: id, status, milestone and relation cells as the tracker writes them.
QByteArray issue(const QString& id, const QString& status, const QString& milestone,
                 const QString& after = {}, const QString& before = {}, const QString& title = {})
{
    // An empty title falls back to the id and a fixed word, which is why the names read aloud
    // further down hold the id twice. Empty milestone or relation arguments leave their table row
    // out altogether instead of writing an empty cell.
    QString md = u"# "_s + id + u" · "_s + (title.isEmpty() ? id + u" 작업"_s : title) +
                 u"\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `"_s + status + u"` |\n"_s;
    if (!milestone.isEmpty())
        md += u"| 마일스톤 | "_s + milestone + u" |\n"_s;
    if (!after.isEmpty())
        md += u"| 선행 | "_s + after + u" |\n"_s;
    if (!before.isEmpty())
        md += u"| 후행 | "_s + before + u" |\n"_s;
    return (md + u"\n## 작업\n- [ ] 하나\n"_s).toUtf8();
}

// A project whose issue folder the test writes, read by the real store.
struct Folder {
    // The order of members matters: the preferences live under home, prefs wraps them, and store,
    // built from prefs, comes last and so is destroyed first.
    TempHome home;
    Preferences preferences{home.configHome() + u"/vorn/vorn.conf"_s};
    PreferencesIssuePrefsStore prefs{preferences};
    QString cwd = home.path() + u"/project"_s;
    std::unique_ptr<IssueStore> store;

    // Changes the disk and nothing else; a test sees the file in the graph after its next load().
    void write(const QString& name, const QByteArray& bytes) const
    {
        home.writeFile(u"project/issues/"_s + name, bytes);
    }
    // The first call creates the issues folder, records it as the project's choice and builds the
    // store; later calls reload that same store. Either way the graph is read after loading has
    // ended.
    const IssueGraph::Graph& load()
    {
        if (!store) {
            QDir().mkpath(cwd + u"/issues"_s);
            IssueFolderPreference::setFolder(cwd + u"/issues"_s, cwd, prefs);
            store = std::make_unique<IssueStore>(cwd, prefs);
        } else {
            store->reload();
        }
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(TestWait::until([&] { return !store->isLoading(); }));
        return store->graph();
    }
};

// A chain A-1 → A-2 → A-3 with a side branch, a cycle C-1 → C-2 → C-3 → C-1 with the exit C-4, two issues
// with no relation and a relation to a missing issue.
void writeChains(const Folder& f)
{
    // Most links are written from both ends, such as A-1 before A-2 and A-2 after A-1, and count
    // as one relation. A-5 names A-9, which has no file. I-1, I-2 and I-3 carry no relation, and
    // the Kanban counts build on them.
    f.write(u"A-1.md"_s, issue(u"A-1"_s, u"done"_s, u"M1"_s, {}, u"A-2"_s));
    f.write(u"A-2.md"_s, issue(u"A-2"_s, u"doing"_s, u"M1"_s, u"A-1"_s, u"A-3 · A-5"_s));
    f.write(u"A-3.md"_s, issue(u"A-3"_s, u"todo"_s, u"M2"_s, u"A-2"_s));
    f.write(u"A-5.md"_s, issue(u"A-5"_s, u"todo"_s, u"M2"_s, u"A-2 · A-9"_s));
    f.write(u"C-1.md"_s, issue(u"C-1"_s, u"todo"_s, u"M2"_s, u"C-3"_s, u"C-2"_s));
    f.write(u"C-2.md"_s, issue(u"C-2"_s, u"todo"_s, u"M2"_s, u"C-1"_s, u"C-3"_s));
    f.write(u"C-3.md"_s, issue(u"C-3"_s, u"review"_s, u"M2"_s, u"C-2"_s, u"C-1 · C-4"_s));
    f.write(u"C-4.md"_s, issue(u"C-4"_s, u"todo"_s, u"M2"_s, u"C-3"_s));
    f.write(u"I-1.md"_s, issue(u"I-1"_s, u"todo"_s, u"M1"_s));
    f.write(u"I-2.md"_s, issue(u"I-2"_s, u"done"_s, {}));
    f.write(u"I-3.md"_s, issue(u"I-3"_s, u"parked"_s, u"M2"_s));
}

struct Pane {
    // Declared before view, which is constructed with it, and so also destroyed after it.
    IssueGraphMemo memo;
    IssueGraphPaneView view{memo, false};
    QStringList chosen;
    int cleared = 0;

    // The callbacks and the size are in place before the graph arrives, and the pending events are
    // run at the end, so a test starts with a pane that is laid out.
    explicit Pane(const IssueGraph::Graph& graph, QSize size = {900, 600})
    {
        view.onSelect = [this](const QString& id) { chosen << id; };
        view.onClearSelection = [this] { ++cleared; };
        view.resize(size);
        view.setGraph(graph);
        view.show();
        QApplication::processEvents();
    }
    IssueGraphStageView& stage() { return *view.stage(); }
    // Null while the stage holds another picture, such as the Kanban board. centreOf dereferences
    // it unchecked, so it may be called only while the graph is shown.
    const IssueGraphCanvasPicture* canvas()
    {
        return dynamic_cast<const IssueGraphCanvasPicture*>(stage().picture());
    }
    // Matches the id as the file writes it, such as C-2, not the lower-case key. The point holds
    // for the current viewport, so take it again after a zoom or a pan.
    QPointF centreOf(const QString& id)
    {
        for (const IssueGraph::Placement& p : canvas()->layout().placements)
            if (p.node.id == id)
                return stage().toStage(p.frame.center());
        // Reports the missing card and returns the origin, so the test goes on and fails with the
        // id named.
        ADD_FAILURE() << "no card " << id.toStdString();
        return {};
    }
};

void send(QWidget& w, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    // Qt's convention: a move names no button of its own and carries the held ones in buttons,
    // while a release names the left button and passes the empty set that remains.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

TEST(IssueGraphViewport, ClampAndFit)
{
    // 100 x 300 at 100 % in 800 x 600: keep 100, so pan.width within 0..700 and pan.height within -200..500.
    const QSizeF picture(100, 300);
    // The last case has a stage only 80 wide, narrower than the 100 to be kept. A pan of -50 still
    // shows 50 of the picture's width there and is left as it is.
    struct Case {
        QSizeF pan, expected;
        QSizeF stage = {800, 600};
    };
    for (const Case& c : {Case{{-50, -900}, {0, -200}}, Case{{900, 900}, {700, 500}},
                          Case{{30, 40}, {30, 40}}, Case{{-50, 0}, {-50, 0}, {80, 600}}}) {
        const IssueGraphViewport v = IssueGraphViewport{1, c.pan}.clamped(picture, c.stage);
        EXPECT_EQ(v.pan, c.expected) << c.pan.width() << "," << c.pan.height();
    }
    // Fit: smaller pictures are centred at 100 %; four times as wide gives 25 %; ten times is held at 20 %.
    EXPECT_EQ(IssueGraphViewport::fitted({400, 200}, {800, 600}, 0.2), (IssueGraphViewport{1, {200, 200}}));
    // The tighter side decides: 800 / 3200 = 0.25 against 600 / 600 = 1. At 0.25 the picture is
    // exactly 800 wide, so no room is left to centre it and the pan is 0.
    EXPECT_EQ(IssueGraphViewport::fitted({3200, 600}, {800, 600}, 0.2).zoom, 0.25);
    EXPECT_EQ(IssueGraphViewport::fitted({3200, 600}, {800, 600}, 0.2).pan.width(), 0);
    // 800 / 8000 would be 0.1, so the minimum passed as third argument takes over, first 0.2 and
    // then 0.55.
    EXPECT_EQ(IssueGraphViewport::fitted({8000, 600}, {800, 600}, 0.2).zoom, 0.2);
    EXPECT_EQ(IssueGraphViewport::fitted({8000, 600}, {800, 600}, 0.55).zoom, 0.55);
    // A picture without width has no ratio to fit and gives the default viewport.
    EXPECT_EQ(IssueGraphViewport::fitted({0, 600}, {800, 600}, 0.55), IssueGraphViewport{});
}

TEST(IssueGraphPane, ZoomLimitsStepsAndFit)
{
    Folder f;
    writeChains(f);
    Pane pane(f.load());
    IssueGraphStageView& stage = pane.stage();
    stage.setViewport({1, {0, 0}});
    QStringList shown;
    for (int i = 0; i < 5; ++i) {
        stage.zoomInButton()->click();
        shown << stage.zoomLabel()->text();
    }
    // A click multiplies by 1.2: 1.2, 1.44, 1.728 and then 2.07, which is held at 2. The fifth
    // click finds the button disabled and changes nothing.
    EXPECT_EQ(shown, (QStringList{u"120%"_s, u"144%"_s, u"173%"_s, u"200%"_s, u"200%"_s}));
    EXPECT_FALSE(stage.zoomInButton()->isEnabled());
    // Surplus clicks do no harm, since click() on a disabled button has no effect.
    for (int i = 0; i < 20; ++i)
        stage.zoomOutButton()->click();
    EXPECT_EQ(stage.zoomLabel()->text(), u"20%"_s);
    EXPECT_FALSE(stage.zoomOutButton()->isEnabled());
    EXPECT_TRUE(stage.zoomInButton()->isEnabled());
    // The wheel still asks, and is held at the limit.
    stage.zoomBy(0.5, {10, 10});
    EXPECT_DOUBLE_EQ(stage.viewport().zoom, 0.2);

    // The button zoom keeps the stage centre still.
    stage.setViewport({1, {0, 0}});
    const QPointF centre = QRectF(stage.rect()).center();
    // The picture point under the stage centre, found by undoing the pan and the zoom, which is 1
    // here.
    const QPointF before =
        (centre - QPointF(stage.viewport().pan.width(), stage.viewport().pan.height())) / 1.0;
    stage.zoomInButton()->click();
    const IssueGraphViewport after = stage.viewport();
    // The same picture point must land on the centre again. With a centre at x = 450 and no pan,
    // the point is 450; at 1.2 it lies 540 from the picture's left edge, so the pan has to become
    // -90.
    EXPECT_NEAR(after.pan.width() + before.x() * after.zoom, centre.x(), 1e-6);

    stage.fitButton()->click();
    // The button fits down to 20 %, whereas the automatic fit after a change of scope stops at 55
    // %, as a later test shows.
    EXPECT_EQ(stage.viewport(), IssueGraphViewport::fitted(pane.canvas()->size(), stage.stageSize(), 0.2));
}

TEST(IssueGraphPane, ChainsCycleExitAndClickSelection)
{
    Folder f;
    writeChains(f);
    const IssueGraph::Graph& graph = f.load();
    Pane pane(graph, {1400, 700});
    pane.stage().setViewport({1, {0, 0}});

    // Nothing selected: nothing dimmed.
    EXPECT_FALSE(pane.canvas()->chain().has_value());

    // A click on a card chooses it; the window turns the id into the file's path.
    const QPointF c2 = pane.centreOf(u"C-2"_s);
    // A press and a release at one point, with no move between them, make a click.
    send(pane.stage(), QEvent::MouseButtonPress, c2, Qt::LeftButton);
    send(pane.stage(), QEvent::MouseButtonRelease, c2, Qt::NoButton);
    ASSERT_EQ(pane.chosen, QStringList{u"C-2"_s});
    const std::optional<IssueItem> item = f.store->itemWithID(pane.chosen.first());
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(item->path.endsWith(u"/C-2.md"_s));

    // Selected, the chain runs round the cycle and out through its exit.
    pane.view.setSelectedID(item->doc.id);
    ASSERT_TRUE(pane.canvas()->chain().has_value());
    // The set holds lower-case keys, not the ids as written. From C-2 the walk forward reaches
    // C-3, then C-1 and C-4; the walk back reaches C-1 and C-3. It has to stop at issues it has
    // already seen, or the cycle would keep it going.
    EXPECT_EQ(*pane.canvas()->chain(), (QSet<QString>{u"c-1"_s, u"c-2"_s, u"c-3"_s, u"c-4"_s}));
    ASSERT_TRUE(pane.view.focusChip()->isVisible());
    // The chip's id and its word stand side by side, not over each other.
    QApplication::processEvents();
    const QList<QLabel*> words = pane.view.focusChip()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words[0]->text(), u"C-2"_s);
    // A label narrower than its size hint would cut the text, and the next check keeps the second
    // label from starting before the first one ends.
    EXPECT_GE(words[0]->width(), words[0]->sizeHint().width());
    EXPECT_GE(words[1]->x(), words[0]->geometry().right());

    // A plain chain: the side branch belongs to A-2's chain, not to A-3's.
    pane.view.setSelectedID(u"a-3"_s);
    // From A-3 the walk goes back to A-2 and A-1 and finds nothing ahead. It does not turn round
    // at A-2, so A-5 stays out.
    EXPECT_EQ(*pane.canvas()->chain(), (QSet<QString>{u"a-1"_s, u"a-2"_s, u"a-3"_s}));

    // A drag that ends on a card pans and does not choose it.
    pane.chosen.clear();
    // Taken before the drag, because the drag changes the viewport that maps cards to the stage.
    const QPointF a1 = pane.centreOf(u"A-1"_s);
    const IssueGraphViewport start = pane.stage().viewport();
    // The press lands 30 left of the card's centre. The first move covers 2 pixels, little enough
    // to pass for an unsteady click, and the next two reach 20 and 30, which make it a drag.
    send(pane.stage(), QEvent::MouseButtonPress, a1 + QPointF(-30, 0), Qt::LeftButton);
    send(pane.stage(), QEvent::MouseMove, a1 + QPointF(-28, 0), Qt::LeftButton);
    send(pane.stage(), QEvent::MouseMove, a1 + QPointF(-10, 0), Qt::LeftButton);
    send(pane.stage(), QEvent::MouseMove, a1 + QPointF(0, 0), Qt::LeftButton);
    send(pane.stage(), QEvent::MouseButtonRelease, a1, Qt::NoButton);
    EXPECT_TRUE(pane.chosen.isEmpty());
    EXPECT_NE(pane.stage().viewport(), start);
    QApplication::processEvents();

    // The focus chip clears the selection through the window.
    pane.view.focusClearButton()->click();
    // The button reports through onClearSelection; here that callback just counts.
    EXPECT_EQ(pane.cleared, 1);
}

TEST(IssueGraphPane, ChipStripScrollsSidewaysWhenNarrowKeepingChipsWhole)
{
    Folder f;
    writeChains(f);
    // The long id makes the focus chip wide, so the strip cannot hold its parts at a width of 520.
    f.write(u"LONG-ID-OF-A-SELECTED-ISSUE-1.md"_s,
            issue(u"LONG-ID-OF-A-SELECTED-ISSUE-1"_s, u"todo"_s, u"M1"_s, u"A-3"_s));
    for (const int width : {1400, 520}) {
        SCOPED_TRACE(width);
        Pane pane(f.load(), {width, 500});
        pane.view.setSelectedID(u"LONG-ID-OF-A-SELECTED-ISSUE-1"_s);
        QApplication::processEvents();
        QScrollArea* strip = pane.view.chipStrip();
        QScrollBar* bar = strip->horizontalScrollBar();
        // Every part keeps its natural width, scrolled or not; the menus stay inside the pane.
        for (QWidget* part : {static_cast<QWidget*>(pane.view.isolatedToggle()), pane.view.focusChip()}) {
            ASSERT_TRUE(part->isVisible());
            EXPECT_GE(part->width(), part->sizeHint().width());
            EXPECT_GE(part->height(), part->sizeHint().height());
        }
        // The scope menu stands to the right of the strip and outside its scrolling, so a narrow
        // pane shortens the strip and not the menu.
        EXPECT_LE(pane.view.scopeMenuButton()->geometry().right(), pane.view.width());
        EXPECT_GE(pane.view.scopeMenuButton()->x(), strip->geometry().right());
        if (width == 1400) {
            // At 1400 the parts fit, so there is nothing to scroll, and the wheel checks below
            // would have no meaning.
            EXPECT_EQ(bar->maximum(), 0);
            continue;
        }
        ASSERT_GT(bar->maximum(), 0);
        // The chosen issue's chip is scrolled into view; an upright wheel turns the strip back.
        const QRect chip(pane.view.focusChip()->mapTo(strip->viewport(), QPoint(0, 0)),
                         pane.view.focusChip()->size());
        // The chip's rectangle was mapped into the viewport's coordinates, so being contained
        // means it is visible in full and not just partly scrolled in.
        EXPECT_TRUE(strip->viewport()->rect().contains(chip));
        const int before = bar->value();
        ASSERT_GT(before, 0);
        // An upright wheel has no sideways delta, so the strip itself must turn the 120 into a
        // move to the left.
        QWheelEvent up(QPointF(10, 5), strip->viewport()->mapToGlobal(QPointF(10, 5)), QPoint(),
                       QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &up);
        EXPECT_LT(bar->value(), before);
        // Twenty notches in a single event, more than enough to reach the right end, where the
        // value must stop at the maximum.
        QWheelEvent down(QPointF(10, 5), strip->viewport()->mapToGlobal(QPointF(10, 5)), QPoint(),
                         QPoint(0, -120 * 20), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &down);
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

TEST(IssueGraphPane, KeyboardPanReusesTheFrame)
{
    Folder f;
    writeChains(f);
    Pane pane(f.load(), {500, 400});
    IssueGraphStageView& stage = pane.stage();
    stage.setViewport({1, {0, 0}});
    // repaint() paints at once, where update() would wait for the event loop, so the paint
    // counters can be compared step by step.
    stage.repaint();
    // The first pan from a whole paint draws the frame that the next steps move. Shift and an arrow pan (an
    // arrow alone moves the keyboard from card to card).
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    // One step right and one back prepare the frame and return the pan to zero, so the steps
    // measured below start from a known place.
    QApplication::sendEvent(&stage, &right);
    stage.repaint();
    QApplication::sendEvent(&stage, &left);
    stage.repaint();
    EXPECT_EQ(stage.viewport().pan, QSizeF(0, 0));
    const int full = stage.fullPaints();
    const int strips = stage.stripPaints();
    QApplication::sendEvent(&stage, &right);
    // The arrow names the way the view moves, so the picture goes 40 the other way.
    EXPECT_EQ(stage.viewport().pan, QSizeF(-40, 0));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    QApplication::sendEvent(&stage, &down);
    EXPECT_EQ(stage.viewport().pan, QSizeF(-40, -40));
    stage.repaint();
    EXPECT_EQ(stage.fullPaints(), full);
    // Two pans happened before this one repaint, and they cost a single strip paint: the frame
    // moves by the sum of both steps.
    EXPECT_EQ(stage.stripPaints(), strips + 1);

    // What the strip drew matches a frame drawn whole.
    const QImage moved = stage.grab().toImage();
    // The detour over a zoom of 1.2 makes the kept frame useless, so the return to the same
    // viewport has to be drawn whole.
    stage.setViewport({1.2, {0, 0}});
    stage.setViewport({1, {-40, -40}});
    const QImage whole = stage.grab().toImage();
    ASSERT_EQ(moved.size(), whole.size());
    // Antialiased edges cut at the strip's border may differ by a shade; nothing more.
    int differing = 0;
    // Counts the pixels whose grey value differs by more than 24 of 255. The limit below is half a
    // percent: a picture of 500 x 400 may have fewer than 1000 of them.
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            differing += qAbs(qGray(moved.pixel(x, y)) - qGray(whole.pixel(x, y))) > 24;
    EXPECT_LT(differing, whole.width() * whole.height() / 200);
}

TEST(IssueGraphPane, KanbanColumnsAndCounts)
{
    Folder f;
    writeChains(f);
    f.write(u"I-4.md"_s, issue(u"I-4"_s, u"todo"_s, u"M1"_s));
    Pane pane(f.load());
    ASSERT_TRUE(pane.view.isolatedToggle()->isVisible());
    // The four are I-1, I-2 and I-3 from writeChains and the I-4 added above; the cycle and the A
    // chain have relations and do not count.
    EXPECT_EQ(pane.view.isolatedToggle()->text(), u"의존성 없는 이슈만 보기 4"_s);
    pane.view.isolatedToggle()->click();
    ASSERT_TRUE(pane.view.isolatedOnly());
    EXPECT_TRUE(pane.view.statusMenuButton()->isVisible());
    EXPECT_FALSE(pane.view.viewMenuButton()->isVisible());
    EXPECT_EQ(pane.view.statusMenuButton()->text(), u"전체 상태"_s);
    // The toggle swaps the picture on the stage, so the cast both checks the swap and gives access
    // to the board.
    const auto* board = dynamic_cast<const IssueKanbanBoardPicture*>(pane.stage().picture());
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->headers(), (QStringList{u"todo 2"_s, u"done 1"_s, u"parked 1"_s}));
    EXPECT_EQ(board->note(), u"비어 있는 상태: doing · blocked · review · cancelled"_s);

    // A card click chooses the issue; a done card is faded.
    pane.stage().setViewport({1, {0, 0}});
    // The viewport is set one line earlier because toStage() maps the card's frame with it.
    const QPointF card = pane.stage().toStage(board->cardFrame(u"I-4"_s)->center());
    send(pane.stage(), QEvent::MouseButtonPress, card, Qt::LeftButton);
    send(pane.stage(), QEvent::MouseButtonRelease, card, Qt::NoButton);
    EXPECT_EQ(pane.chosen, QStringList{u"I-4"_s});

    // Narrowed to one status, then to a status nobody has any more.
    pane.view.setStatusScope(IssueStatus::done());
    EXPECT_EQ(pane.view.statusMenuButton()->text(), u"done 1"_s);
    pane.view.setStatusScope(IssueStatus::blocked());
    // With no card to draw, the pane shows a message in place of the board. Its count of 4 is that
    // of the whole board, not of the filter.
    ASSERT_NE(pane.view.emptyState(), nullptr);
    EXPECT_EQ(pane.view.emptyState()->title(), u"`blocked` 상태인 이슈가 없습니다"_s);
    EXPECT_EQ(pane.view.emptyState()->description(), u"상태 필터를 «전체»로 되돌리면 4건이 다시 보입니다."_s);
}

namespace {

// What assistive technology reads of the stage's cards: name, then whether it is selected.
QHash<QString, bool> readCards(IssueGraphStageView& stage)
{
    QHash<QString, bool> cards;
    // The cards are painted, not widgets, so they exist for assistive technology only as children
    // of the stage's accessible interface.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&stage);
    EXPECT_TRUE(iface);
    if (!iface)
        return cards;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // A painted card has no QObject behind it, while the zoom and fit buttons are real
        // widgets; this test keeps the buttons out of the result.
        if (child && child->role() == QAccessible::Button && !child->object())
            cards.insert(child->text(QAccessible::Name), child->state().selected);
    }
    return cards;
}

} // namespace

TEST(IssueGraphPane, KanbanCardsAndGraphNodesAreReadAloudAndTheNoteExplainsItself)
{
    Folder f;
    writeChains(f);
    Pane pane(f.load());
    pane.view.setSelectedID(u"a-2"_s);
    const QHash<QString, bool> nodes = readCards(pane.stage());
    // A-1 is done, so A-2 can start, and it holds up A-3 and A-5, hence the 2. The default of
    // false makes a missing name fail as well, and the message then lists the names that were
    // found.
    EXPECT_EQ(nodes.value(u"A-2 A-2 작업, doing, 착수 가능, 2건 막는 중"_s, false), true)
        << QStringList(nodes.keys()).join(u" | "_s).toStdString();
    // A-3 waits for A-2 alone, which is still doing, so it reads as blocked by one.
    EXPECT_TRUE(nodes.contains(u"A-3 A-3 작업, todo, 막힘, 선행 1건"_s));

    pane.view.isolatedToggle()->click();
    pane.view.setSelectedID(u"I-1"_s);
    const QHash<QString, bool> cards = readCards(pane.stage());
    EXPECT_EQ(cards.value(u"I-1 I-1 작업, todo"_s, false), true);
    // The default is true here, the opposite of what is expected, so that a missing card cannot
    // pass as an unselected one.
    EXPECT_EQ(cards.value(u"I-3 I-3 작업, parked"_s, true), false);

    // The note of statuses without a column says why they have none.
    const auto* board = dynamic_cast<const IssueKanbanBoardPicture*>(pane.stage().picture());
    ASSERT_NE(board, nullptr);
    ASSERT_FALSE(board->note().isEmpty());
    // The point is in the picture's own coordinates, near its top left corner, where the note
    // stands. The hit is not enabled: it offers help text but nothing to click.
    const std::optional<IssueGraphPicture::Hit> hit = board->hitAt({20, 12});
    ASSERT_TRUE(hit);
    EXPECT_FALSE(hit->enabled);
    EXPECT_EQ(hit->help, u"이 상태의 독립 이슈가 하나도 없어 열을 그리지 않았습니다"_s);
}

TEST(IssueGraphPane, ProblemsListBrokenRelations)
{
    Folder f;
    writeChains(f);
    const IssueGraph::Graph& graph = f.load();
    QStringList opened;
    IssueGraphProblemsView view(graph.problems, [&](const QString& id) { opened << id; });
    EXPECT_EQ(view.header()->text(), u"깨진 관계 "_s + QString::number(graph.problems.size()) + u"건"_s);
    ASSERT_EQ(view.rows().size(), graph.problems.size());
    QStringList messages;
    for (const IssueGraph::Problem& p : graph.problems)
        messages << p.message();
    EXPECT_TRUE(messages.join(u'\n').contains(u"A-9"_s));
    EXPECT_TRUE(messages.join(u'\n').contains(u"C-1"_s));
    // Shown, every row is as tall as its wrapped message and the rows stand one below another.
    view.show();
    QApplication::processEvents();
    // Holds the last pixel line of the row before. It starts at -1 so that a first row at y = 0
    // passes.
    int below = -1;
    for (QWidget* row : view.rows()) {
        EXPECT_GE(row->height(), row->fontMetrics().height()) << "a row collapsed to nothing";
        EXPECT_GT(row->y(), below);
        below = row->y() + row->height() - 1;
    }
    for (QWidget* row : view.rows()) {
        if (auto* button = qobject_cast<QPushButton*>(row))
            button->click();
    }
    // Comparing whole lists checks the order too: clicking the rows from top to bottom must report
    // the ids in the order of the problems, and a problem without a primary id must add nothing.
    QStringList expected;
    for (const IssueGraph::Problem& p : graph.problems)
        if (!IssueGraph::primaryID(p).isEmpty())
            expected << IssueGraph::primaryID(p);
    EXPECT_EQ(opened, expected);

    // Without an action every row is plain text.
    IssueGraphProblemsView plain(graph.problems, {});
    for (QWidget* row : plain.rows())
        EXPECT_NE(qobject_cast<QLabel*>(row), nullptr);
    // By default the view brings its own scroll area; the third argument, true below, leaves it
    // out.
    EXPECT_EQ(plain.findChild<QScrollArea*>() != nullptr, true);
    IssueGraphProblemsView still(graph.problems, {}, true);
    EXPECT_EQ(still.findChild<QScrollArea*>(), nullptr);
}

TEST(IssueGraphPane, AnotherScopeRefitsOnlyWhenItsLayoutSizeDiffers)
{
    Folder f;
    // M1 and M3 are both one link of two issues: their layouts have the same size; M4 is longer.
    f.write(u"A-1.md"_s, issue(u"A-1"_s, u"todo"_s, u"M1"_s, {}, u"A-2"_s));
    f.write(u"A-2.md"_s, issue(u"A-2"_s, u"todo"_s, u"M1"_s, u"A-1"_s));
    f.write(u"B-1.md"_s, issue(u"B-1"_s, u"todo"_s, u"M3"_s, {}, u"B-2"_s));
    f.write(u"B-2.md"_s, issue(u"B-2"_s, u"todo"_s, u"M3"_s, u"B-1"_s));
    f.write(u"D-1.md"_s, issue(u"D-1"_s, u"todo"_s, u"M4"_s, {}, u"D-2"_s));
    f.write(u"D-2.md"_s, issue(u"D-2"_s, u"todo"_s, u"M4"_s, u"D-1"_s, u"D-3"_s));
    f.write(u"D-3.md"_s, issue(u"D-3"_s, u"todo"_s, u"M4"_s, u"D-2"_s));
    Pane pane(f.load());
    IssueGraphStageView& stage = pane.stage();
    pane.view.setScope(u"M1"_s);
    const QSizeF m1 = pane.canvas()->size();
    stage.zoomInButton()->click();
    stage.panBy({-30, -20});
    // The zoom and pan matter for the test: a fresh fit of an equally large layout would give the
    // old fitted viewport again, and could not be told from one that was kept.
    const IssueGraphViewport chosen = stage.viewport();

    pane.view.setScope(u"M3"_s);
    ASSERT_EQ(pane.canvas()->size(), m1);
    EXPECT_EQ(stage.viewport(), chosen) << "same size: the user's zoom and pan stay";
    stage.resize(stage.width() - 40, stage.height());
    EXPECT_EQ(stage.viewport(), chosen) << "nor does a resize fit";

    pane.view.setScope(u"M4"_s);
    ASSERT_NE(pane.canvas()->size(), m1);
    // A layout of another size gives up the user's viewport and is fitted, with the zoom held at
    // 55 % or more.
    EXPECT_EQ(stage.viewport(), IssueGraphViewport::fitted(pane.canvas()->size(), stage.stageSize(), 0.55));
}

TEST(IssueGraphCanvas, LinkLooksFollowDirectionResolutionAndFocus)
{
    using TintRole = ViewStyle::TintRole;
    using Look = IssueGraphCanvasPicture::LinkLook;
    // A back edge is red whether resolved or not. A resolved link is thin and dashed. Without
    // focus an open link also drops from 1.6 to 1.0 in width, but it stays solid, so the dashes
    // keep telling resolved links apart.
    const struct {
        const char* name;
        bool backward;
        bool resolved;
        bool focused;
        Look look;
    } cases[] = {
        {"open forward", false, false, true, {TintRole::orange, 1.6, 0.75, false}},
        {"resolved forward", false, true, true, {TintRole::secondary, 1.0, 0.4, true}},
        {"open back edge of a cycle", true, false, true, {TintRole::red, 1.6, 0.75, false}},
        {"back edge through a finished issue", true, true, true, {TintRole::red, 1.0, 0.4, true}},
        {"faded open back edge", true, false, false, {TintRole::red, 1.0, 0.1, false}},
        {"faded resolved back edge", true, true, false, {TintRole::red, 1.0, 0.07, true}},
        {"faded resolved forward", false, true, false, {TintRole::secondary, 1.0, 0.07, true}},
    };
    for (const auto& c : cases) {
        IssueGraph::Link link;
        link.backward = c.backward;
        link.resolved = c.resolved;
        EXPECT_EQ(IssueGraphCanvasPicture::look(link, c.focused), c.look) << c.name;
    }
}

TEST(IssueGraphCanvas, ACycleOfFinishedIssuesHasAFaintBackEdge)
{
    Folder f;
    // Every edge leaves a finished issue, so whichever closes the cycle is resolved, and drawn faint.
    f.write(u"C-1.md"_s, issue(u"C-1"_s, u"done"_s, u"M2"_s, u"C-3"_s, u"C-2"_s));
    f.write(u"C-2.md"_s, issue(u"C-2"_s, u"cancelled"_s, u"M2"_s, u"C-1"_s, u"C-3"_s));
    f.write(u"C-3.md"_s, issue(u"C-3"_s, u"done"_s, u"M2"_s, u"C-2"_s, u"C-1"_s));
    Pane pane(f.load());
    const IssueGraph::Layout& layout = pane.canvas()->layout();
    const auto back =
        std::ranges::find_if(layout.links, [](const IssueGraph::Link& l) { return l.backward; });
    // The issues form a closed ring, so they cannot be ordered with every link pointing forward;
    // at least one has to run back.
    ASSERT_NE(back, layout.links.end());
    EXPECT_TRUE(back->resolved);
    // Asked for with focus, so the thin dashed line comes from the resolved state and not from
    // fading.
    const IssueGraphCanvasPicture::LinkLook look = IssueGraphCanvasPicture::look(*back, true);
    EXPECT_TRUE(look.dashed);
    EXPECT_DOUBLE_EQ(look.width, 1.0);
}

TEST(IssueGraphPane, MemoKeepsLayoutAndViewportAcrossReload)
{
    Folder f;
    writeChains(f);
    Pane pane(f.load());
    // The baseline is taken after the first showing, so the checks below count just the layouts
    // that the reloads cause.
    const int layouts = pane.memo.layoutComputations();
    pane.stage().zoomInButton()->click();
    pane.stage().panBy({-30, -20});
    const IssueGraphViewport kept = pane.stage().viewport();

    // The same files read again: no new layout, the user's zoom and pan stay.
    pane.view.setGraph(f.load());
    // The graph was read again from disk, so the memo must recognise equal content and not the
    // same object.
    EXPECT_EQ(pane.memo.layoutComputations(), layouts);
    EXPECT_EQ(pane.stage().viewport(), kept);

    // A changed file lays out again.
    f.write(u"A-3.md"_s, issue(u"A-3"_s, u"done"_s, u"M2"_s, u"A-2"_s));
    pane.view.setGraph(f.load());
    EXPECT_EQ(pane.memo.layoutComputations(), layouts + 1);

    // The chain is walked again after a new layout, and remembered for no issue.
    IssueGraphMemo memo;
    // A memo of its own, apart from the pane's, so its counters start at zero. No scope means the
    // whole graph.
    const auto [scoped, layout] = memo.prepared(f.store->graph(), std::nullopt);
    EXPECT_FALSE(memo.chain(scoped, std::nullopt).has_value());
    EXPECT_FALSE(memo.chain(scoped, std::nullopt).has_value());
    // Having no chosen issue is answered without a walk, so asking twice leaves the counter at 0.
    EXPECT_EQ(memo.chainComputations(), 0);
    EXPECT_TRUE(memo.chain(scoped, u"A-2"_s).has_value());
    EXPECT_TRUE(memo.chain(scoped, u"A-2"_s).has_value());
    // The second request for the same issue is served from memory.
    EXPECT_EQ(memo.chainComputations(), 1);
    // Called for its effect: preparing another scope drops the remembered chain, so the same
    // question below is walked again and the counter reaches 2.
    memo.prepared(f.store->graph(), u"M2"_s);
    memo.chain(scoped, u"A-2"_s);
    EXPECT_EQ(memo.chainComputations(), 2);
    // An id that is not in the graph has no chain, just as no choice has none.
    EXPECT_FALSE(memo.chain(scoped, u"Z-1"_s).has_value());
}

// Pictures for a person to look at: set VORN_GALLERY_DIR to keep them.
QList<QPair<QString, QByteArray>> realisticFolder(int count)
{
    const QStringList titles = {u"로그인 화면 오류 메시지 정리"_s,
                                u"세션 저장 형식 바꾸기"_s,
                                u"Slack 알림 재시도"_s,
                                u"설정 창 단축키"_s,
                                u"빌드 캐시 경로 정리"_s,
                                u"Migrate the audit log to one line per event"_s};
    QList<QPair<QString, QByteArray>> files;
    // Pads the number to three digits with zeros, so 7 becomes VRN-007.
    const auto id = [](int n) { return u"VRN-%1"_s.arg(n, 3, 10, QLatin1Char('0')); };
    for (int i = 1; i <= count; ++i) {
        // The first match wins: 35 is divisible by 7 and by 5 and is done, and 55 is doing, not
        // review.
        const QString status = i % 7 == 0    ? u"done"_s
                               : i % 5 == 0  ? u"doing"_s
                               : i % 11 == 0 ? u"review"_s
                                             : u"todo"_s;
        QString after;
        // An issue follows the one before it, except that 1, 10, 19 and so on start a new chain of
        // nine.
        if (i % 9 != 1 && i > 1)
            after = id(i - 1);
        // Adds a second link six back: 8 follows VRN-007 and VRN-002. The separator is left out
        // when the first link is absent, as for 28, which follows VRN-022 alone. Links point to
        // lower numbers, so no cycle can arise.
        if (i % 4 == 0 && i > 6)
            after += (after.isEmpty() ? u""_s : u" · "_s) + id(i - 6);
        // Multiples of 13 lose both links and begin a chain in the middle of another.
        if (i % 13 == 0)
            after.clear();
        // i / 20 is an integer division, so 1 to 19 belong to M1, 20 to 39 to M2 and so on.
        files.append({id(i) + u".md"_s, issue(id(i), status, u"M"_s + QString::number(1 + i / 20), after, {},
                                              titles[i % titles.size()])});
    }
    return files;
}

TEST(IssueGraphPane, GalleryPictures)
{
    // Without the variable the pictures are still drawn and checked for content, but nothing is
    // written.
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    const auto save = [&](QWidget& w, const QString& name) {
        const QImage picture = w.grab().toImage();
        EXPECT_FALSE(picture.isNull());
        if (!folder.isEmpty()) {
            // save() returns false when the folder does not exist, and that fails the test.
            EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
        }
    };
    Folder f;
    for (const auto& [name, bytes] : realisticFolder(60))
        f.write(name, bytes);
    // Refers to an issue that has no file, which gives the problems picture below something to
    // list.
    f.write(u"VRN-090.md"_s, issue(u"VRN-090"_s, u"todo"_s, u"M1"_s, u"VRN-404"_s));
    {
        Pane pane(f.load(), {1100, 640});
        pane.view.setSelectedID(u"VRN-012"_s);
        QApplication::processEvents();
        save(pane.view, u"issue-graph.png"_s);
        // Too narrow for the checkbox, legend and chip: the strip scrolls.
        pane.view.resize(460, 420);
        QApplication::processEvents();
        save(pane.view, u"issue-graph-narrow.png"_s);
        pane.view.resize(1100, 640);
        pane.view.setSelectedID(std::nullopt);
        pane.view.isolatedToggle()->click();
        QApplication::processEvents();
        save(pane.view, u"issue-graph-kanban.png"_s);
    }
    IssueGraphProblemsView problems(f.store->graph().problems, [](const QString&) {});
    problems.show();
    QApplication::processEvents();
    save(problems, u"issue-graph-problems.png"_s);

    Folder big;
    for (const auto& [name, bytes] : realisticFolder(600))
        big.write(name, bytes);
    Pane pane(big.load(), {1200, 760});
    // The lowest zoom, so that as much as possible of the 600 issues comes into one picture.
    pane.stage().setViewport({0.2, {0, 0}});
    QApplication::processEvents();
    save(pane.view, u"issue-graph-600.png"_s);
}

} // namespace

TEST(IssueGraphCanvas, EdgesAlongARowGoRoundTheCardsAndAPairBothWaysDrawsTwoLines)
{
    Folder f;
    // A chain of four on one row whose last blocks the first again, and beside it a finished pair that
    // blocks each other: a forward edge and a resolved back edge between the same two cards.
    f.write(u"R-1.md"_s, issue(u"R-1"_s, u"todo"_s, u"M1"_s, u"R-4"_s, u"R-2"_s));
    f.write(u"R-2.md"_s, issue(u"R-2"_s, u"todo"_s, u"M1"_s, u"R-1"_s, u"R-3"_s));
    f.write(u"R-3.md"_s, issue(u"R-3"_s, u"todo"_s, u"M1"_s, u"R-2"_s, u"R-4"_s));
    f.write(u"R-4.md"_s, issue(u"R-4"_s, u"todo"_s, u"M1"_s, u"R-3"_s, u"R-1"_s));
    f.write(u"P-1.md"_s, issue(u"P-1"_s, u"todo"_s, u"M1"_s, u"P-2"_s, u"P-2"_s));
    f.write(u"P-2.md"_s, issue(u"P-2"_s, u"done"_s, u"M1"_s, u"P-1"_s, u"P-1"_s));
    // Lanes and cards of other rows in the way of a longer back edge.
    writeChains(f);
    Pane pane(f.load(), {1400, 800});
    const IssueGraphCanvasPicture* canvas = pane.canvas();
    ASSERT_TRUE(canvas);
    const IssueGraph::Layout& layout = canvas->layout();
    // Links name their ends by key, so the frames are looked up by key and not by id.
    QHash<QString, QRectF> frames;
    for (const IssueGraph::Placement& p : layout.placements)
        frames.insert(p.node.key, p.frame);

    // intersects() treats a path as a filled area and closes an open one, so a bare curve would
    // claim the space it bends round. The stroke's outline, 1.6 wide like the boldest link, covers
    // just the line.
    QPainterPathStroker stroker;
    stroker.setWidth(1.6);
    int sameRow = 0;
    int backward = 0;
    for (int i = 0; i < layout.links.size(); ++i) {
        const IssueGraph::Link& link = layout.links[i];
        const QRectF from = frames.value(link.from), to = frames.value(link.to);
        // Forward links between different rows are left out; what remains is links along a row and
        // back edges of any length.
        if (!link.backward && from.top() != to.top())
            continue;
        sameRow += from.top() == to.top() ? 1 : 0;
        backward += link.backward ? 1 : 0;
        // linkPath() takes the index in layout.links, so the list must be walked in its own order.
        const QPainterPath line = stroker.createStroke(canvas->linkPath(i));
        ASSERT_FALSE(line.isEmpty());
        for (const IssueGraph::Placement& p : layout.placements) {
            // The card's id and title: inside its padding.
            const QRectF texts = p.frame.adjusted(8, 6, -8, -6);
            EXPECT_FALSE(line.intersects(texts)) << link.from.toStdString() << " → " << link.to.toStdString()
                                                 << " crosses " << p.node.id.toStdString();
        }
    }
    // The R chain alone gives four: three links forward and the one from its end back to its
    // start.
    EXPECT_GE(sameRow, 4);
    // Back edges cross where they must but never run along one another.
    QList<int> backs;
    for (int i = 0; i < layout.links.size(); ++i)
        if (layout.links[i].backward)
            backs.append(i);
    for (int a : backs)
        for (int b : backs) {
            // Takes each pair once and skips a line against itself.
            if (a >= b)
                continue;
            const QPainterPath one = canvas->linkPath(a);
            const QPainterPath other = canvas->linkPath(b);
            QList<QPointF> along;
            // Samples one line at 401 points and the other at 201. A sample counts as together
            // when it lies within 1.5 of some point of the other line.
            for (int m = 0; m <= 400; ++m)
                along.append(other.pointAtPercent(m / 400.0));
            int together = 0;
            for (int k = 0; k <= 200; ++k) {
                const QPointF p = one.pointAtPercent(k / 200.0);
                together +=
                    std::ranges::any_of(along, [&](const QPointF& q) { return QLineF(p, q).length() < 1.5; })
                        ? 1
                        : 0;
            }
            // Two lines that merely cross are close for a few samples. Ten of 201 would mean about
            // 5 % of the length run side by side.
            EXPECT_LT(together, 10) << layout.links[a].from.toStdString() << " and "
                                    << layout.links[b].from.toStdString();
        }
    EXPECT_GE(backward, 3) << "the row's, the pair's and the cycle's back edges";

    // The pair: two lines with their own ends, apart along their whole length, not one line with a head at
    // each end.
    int forwardPair = -1, backPair = -1;
    for (int i = 0; i < layout.links.size(); ++i) {
        const IssueGraph::Link& link = layout.links[i];
        // The layout decides which of the two directions runs back, so both are accepted here and
        // the backward flag picks the slot.
        if (link.from == u"p-1"_s && link.to == u"p-2"_s)
            (link.backward ? backPair : forwardPair) = i;
        if (link.from == u"p-2"_s && link.to == u"p-1"_s)
            (link.backward ? backPair : forwardPair) = i;
    }
    ASSERT_GE(forwardPair, 0);
    ASSERT_GE(backPair, 0);
    const QPainterPath forward = canvas->linkPath(forwardPair);
    const QPainterPath back = canvas->linkPath(backPair);
    // Starts above any real distance, then takes the least over 101 x 101 pairs of points, so the
    // ends count as much as the middle.
    double closest = 1e9;
    for (int a = 0; a <= 100; ++a)
        for (int b = 0; b <= 100; ++b)
            closest = std::min(
                closest, QLineF(forward.pointAtPercent(a / 100.0), back.pointAtPercent(b / 100.0)).length());
    EXPECT_GE(closest, 8.0);

    // Comes after the checks, since it changes the viewport; without the variable the whole step
    // is skipped.
    if (const QString gallery = qEnvironmentVariable("VORN_GALLERY_DIR"); !gallery.isEmpty()) {
        pane.stage().setViewport({1.0, {0, 0}});
        QApplication::processEvents();
        EXPECT_TRUE(pane.view.grab().toImage().save(QDir(gallery).filePath(u"issue-graph-row-edges.png"_s)));
    }
}
