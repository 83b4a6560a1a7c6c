/*
 * Exercises the context budget detail view in two ways: static helpers are called directly with
 * figures, and the widget is filled through set() with an Inputs value and then searched by object
 * name. Small builders supply baselines, items and hints, so a test spells out little beyond what
 * it varies. Texts are compared word for word, so a change of wording in the view has to be made
 * here too. Tests that call set() a second time run the event loop before they look at the
 * children again.
 */
#include <agent/context/ContextBaseline.h>
#include <agent/context/ContextDietHint.h>
#include <ui/kit/UnopenedNote.h>
#include <ui/session/ContextBudgetDetail.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ContextItem item(const QString& name, qint64 tokens, std::optional<QString> source = std::nullopt)
{
    // The aggregate's order is name, source, tokens, while this helper takes the tokens first so
    // that the source can be left out.
    return ContextItem{name, std::move(source), tokens};
}

QList<ContextItem> items(int count)
{
    // Counts grow with the index: items(9) runs from skill-0 with 100 to skill-8 with 108. The
    // list arrives smallest first, so a view that kept the incoming order would put the wrong row
    // on top.
    QList<ContextItem> out;
    for (int i = 0; i < count; ++i)
        out << item(u"skill-"_s + QString::number(i), 100 + i);
    return out;
}

ContextBaseline baselineWithSections(QList<ContextSection> sections)
{
    // The window less the autocompact buffer gives the 155k compaction point used by the gauges
    // below. The three categories add up to 18000, deliberately different from the 20000 in used,
    // so a test can tell which of the two a total comes from.
    ContextBaseline b;
    b.modelRaw = u"claude-opus-4-1"_s;
    b.used = 20000;
    b.window = 200000;
    b.autocompactBuffer = 45000;
    b.categories = {item(u"System prompt"_s, 3000), item(u"System tools"_s, 12000),
                    item(u"Memory files"_s, 3000)};
    b.sections = std::move(sections);
    return b;
}

QStringList labelTexts(const QWidget* root)
{
    // isHidden() is true for a label that was itself hidden, whereas isVisible() would be false
    // for every child of a window that was not shown. Most tests here do not show the view, so the
    // second check would find nothing.
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (!label->isHidden())
            out << label->text();
    return out;
}

// The text a tooltip shows: it reads rich text whenever the string looks like markup.
QString shownToolTip(const QWidget* widget)
{
    const QString tip = widget->toolTip();
    if (!Qt::mightBeRichText(tip))
        return tip;
    // Rendering the markup undoes its escaping: an escaped angle bracket comes back as the plain
    // character, so callers can compare the result with the raw name.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

ContextDietHint memoryHint(const QString& path)
{
    return ContextDietHint{ContextDietHint::Kind::memoryFile(path), u"CLAUDE.md 12k"_s, u"줄이면"_s};
}

ContextDietHint nearHint(bool canCompact)
{
    // canCompact decides whether the card carries the insertCompact button; the card itself
    // appears either way.
    return ContextDietHint{ContextDietHint::Kind::nearCompaction(canCompact), u"압축이 가깝습니다"_s,
                           u"곧"_s};
}

} // namespace

TEST(ContextBudgetDetail, DisplayNameShortensOnlyAbsolutePaths)
{
    // An absolute path keeps its last two non-empty parts, so doubled and trailing slashes leave
    // no gaps and a lone slash becomes an empty string. A path starting with a tilde does not
    // begin with a slash and passes through whole.
    const std::pair<QString, QString> cases[] = {
        {u"/home/me/src/app/CLAUDE.md"_s, u"app/CLAUDE.md"_s},
        {u"/CLAUDE.md"_s, u"CLAUDE.md"_s},
        {u"//a//b/"_s, u"a/b"_s},
        {u"CLAUDE.md"_s, u"CLAUDE.md"_s},
        {u"~/.claude/CLAUDE.md"_s, u"~/.claude/CLAUDE.md"_s},
        {u"/"_s, u""_s},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(ContextBudgetDetail::displayName(name), shown) << name.toStdString();
}

TEST(ContextBudgetDetail, WindowSentenceByKindOfFigureAndCompactionPoint)
{
    // The gauge's fields are used, window, compaction point, baseline flag and restored flag. The
    // room left is 155000 - 18000 = 137000, shown as 137k.
    EXPECT_EQ(ContextBudgetDetail::windowSentence(ContextGauge{18000, 200000, 155000, true, false}),
              u"아직 대화 전입니다 — 입력보다 먼저 실리는 크기입니다. 첫 응답부터는 실제 대화 크기로 "
              u"바뀝니다. 155k에 닿으면 "
              u"앞의 대화가 요약으로 압축됩니다(137k 남음)."_s);
    // With no compaction point the remainder gives way to a sentence saying it is unknown,
    // although the window of 200000 is known.
    EXPECT_EQ(ContextBudgetDetail::windowSentence(ContextGauge{98000, 200000, std::nullopt, false, true}),
              u"이어 연 세션입니다 — 이전 대화를 포함한 크기이고, 저장된 기록의 마지막 응답 기준입니다. 다음 "
              u"응답부터 실제 "
              u"값으로 바뀝니다. 이 모델의 자동 압축 지점은 CLI가 알려 주지 않았습니다."_s);
    // Past the compaction point the remainder is 0.
    EXPECT_EQ(
        ContextBudgetDetail::windowSentence(ContextGauge{170000, 200000, 155000, false, false}),
        u"마지막 응답 기준 지금 대화가 차지하는 크기입니다. 155k에 닿으면 앞의 대화가 요약으로 압축됩니다(0 남음)."_s);
}

TEST(ContextBudgetDetail, SortKeepsReportOrderForEqualCounts)
{
    // The ties are the point: b and d share 9, a and c share 5, and each pair must come out in the
    // order it went in. This needs a stable sort.
    const QList<ContextItem> sorted = ContextBudgetDetail::sortedBySize(
        {item(u"a"_s, 5), item(u"b"_s, 9), item(u"c"_s, 5), item(u"d"_s, 9), item(u"e"_s, 1)});
    QStringList names;
    for (const ContextItem& i : sorted)
        names << i.name;
    EXPECT_EQ(names, (QStringList{u"b"_s, u"d"_s, u"a"_s, u"c"_s, u"e"_s}));
}

TEST(ContextBudgetDetail, ShareFillHasASliverAndStaysInTheBar)
{
    // 10 / 100000 * 200 is 0.02, which is raised to the minimum of 2 so that a tiny share can
    // still be seen.
    EXPECT_EQ(ContextBudgetDetail::shareFillWidth(10, 100000, 200), 2.0);
    EXPECT_EQ(ContextBudgetDetail::shareFillWidth(50, 100, 200), 100.0);
    // 300 of 100 would be 600 wide and is cut to the bar's 200.
    EXPECT_EQ(ContextBudgetDetail::shareFillWidth(300, 100, 200), 200.0);
    // A total of 0 divides by 1.
    EXPECT_EQ(ContextBudgetDetail::shareFillWidth(0, 0, 200), 2.0);
    // With the total taken as 1, this is 5 / 1 * 200 = 1000, cut to 200.
    EXPECT_EQ(ContextBudgetDetail::shareFillWidth(5, 0, 200), 200.0);
}

TEST(ContextBudgetDetail, SectionShowsItsSixLargestAndCountsTheRest)
{
    EXPECT_EQ(ContextBudgetDetail::remainderText(9), u"외 3개"_s);
    EXPECT_EQ(ContextBudgetDetail::remainderText(6), u""_s);

    ContextBudgetDetail detail;
    ContextBudgetDetail::Inputs in;
    // Nine items go past the limit of six and six items sit exactly on it, so both sides of the
    // boundary are covered.
    in.baseline =
        baselineWithSections({ContextSection{u"Skills"_s, items(9)}, ContextSection{u"Agents"_s, items(6)}});
    in.gauge = ContextGauge::make(std::nullopt, in.baseline);
    detail.set(in);
    const QList<QWidget*> lists = detail.findChildren<QWidget*>(u"sectionList"_s);
    // Fatal on failure, because both lists are indexed below.
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0]->findChildren<QWidget*>(u"sectionRow"_s).size(), 6);
    ASSERT_NE(lists[0]->findChild<QLabel*>(u"remainder"_s), nullptr);
    EXPECT_EQ(lists[0]->findChild<QLabel*>(u"remainder"_s)->text(), u"외 3개"_s);
    // The largest first: skill-8 (108) leads, skill-0..2 are the three left out.
    EXPECT_EQ(shownToolTip(lists[0]->findChildren<QWidget*>(u"sectionRow"_s).first()), u"skill-8"_s);
    EXPECT_EQ(lists[1]->findChildren<QWidget*>(u"sectionRow"_s).size(), 6);
    // At exactly six the label is absent altogether, not present with an empty text.
    EXPECT_EQ(lists[1]->findChild<QLabel*>(u"remainder"_s), nullptr);
    // Share rows follow the baseline's three categories, not its two sections.
    EXPECT_EQ(detail.findChildren<QWidget*>(u"shareRow"_s).size(), 3);
    // The total is the baseline's used figure; adding up the categories would give 18k.
    EXPECT_TRUE(labelTexts(&detail).contains(u"합계 20k"_s));
    EXPECT_TRUE(labelTexts(&detail).contains(u"새 세션이 먼저 싣는 것"_s));
}

TEST(ContextBudgetDetail, MemoryFileRowShowsFolderAndFileWithFullPathAsTooltip)
{
    ContextBudgetDetail detail;
    ContextBudgetDetail::Inputs in;
    in.baseline = baselineWithSections(
        {ContextSection{u"Memory Files"_s, {item(u"/home/me/app/CLAUDE.md"_s, 12000, u"Project"_s)}}});
    detail.set(in);
    const QWidget* row = detail.findChild<QWidget*>(u"sectionRow"_s);
    ASSERT_NE(row, nullptr);
    // The tooltip carries the path in full, where displayName() would cut it to app/CLAUDE.md.
    EXPECT_EQ(shownToolTip(row), u"/home/me/app/CLAUDE.md"_s);
    EXPECT_TRUE(labelTexts(row).contains(u"Project"_s));
    EXPECT_TRUE(labelTexts(row).contains(u"12k"_s));
}

TEST(ContextBudgetDetail, ItemNamesFromTheCliShowAsTypedInTheTooltip)
{
    // Put into a tooltip as they are, these names would be read as rich text and their tags would
    // vanish from what the user sees. The view has to escape them, and shownToolTip() turns the
    // escaped form back for the comparison.
    const QString names[] = {u"/home/me/<b>app</b>/CLAUDE.md"_s, u"mcp__x__<img src=a>"_s, u"a & b <i>"_s};
    for (const QString& name : names) {
        // A fresh view for each name means findChild can meet no row but the one for that name.
        ContextBudgetDetail detail;
        ContextBudgetDetail::Inputs in;
        in.baseline = baselineWithSections({ContextSection{u"Memory Files"_s, {item(name, 12000)}}});
        detail.set(in);
        const QWidget* row = detail.findChild<QWidget*>(u"sectionRow"_s);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(shownToolTip(row), name);
    }
}

TEST(ContextBudgetDetail, StatsFollowWhatTheGaugeKnows)
{
    ContextBudgetDetail detail;
    ContextBudgetDetail::Inputs in;
    // Just the used figure is known, so the compaction and window stats must be missing rather
    // than show a zero.
    in.gauge = ContextGauge{5000, std::nullopt, std::nullopt, false, false};
    detail.set(in);
    EXPECT_NE(detail.findChild<QWidget*>(u"statUsed"_s), nullptr);
    EXPECT_EQ(detail.findChild<QWidget*>(u"statCompact"_s), nullptr);
    EXPECT_EQ(detail.findChild<QWidget*>(u"statWindow"_s), nullptr);
    EXPECT_TRUE(labelTexts(&detail).contains(u"지금"_s));
    // Without a baseline: no start-up section, no model, and the empty hint text says why.
    EXPECT_EQ(detail.findChild<QWidget*>(u"startupSection"_s), nullptr);
    EXPECT_EQ(detail.findChild<QWidget*>(u"model"_s), nullptr);
    EXPECT_EQ(detail.findChild<QLabel*>(u"noHints"_s)->text(), u"분해를 아직 못 읽었습니다."_s);

    in.gauge = ContextGauge{18000, 200000, 155000, true, false};
    // A baseline with no sections is still a baseline: the empty hint text changes from not read
    // yet to nothing worth cutting.
    in.baseline = baselineWithSections({});
    detail.set(in);
    // Lets whatever the second set() left queued take effect, so the lookups below do not meet
    // widgets from the first one.
    QApplication::processEvents();
    EXPECT_NE(detail.findChild<QWidget*>(u"statCompact"_s), nullptr);
    EXPECT_NE(detail.findChild<QWidget*>(u"statWindow"_s), nullptr);
    EXPECT_TRUE(labelTexts(&detail).contains(u"시작 크기"_s));
    EXPECT_EQ(detail.findChild<QLabel*>(u"noHints"_s)->text(), u"지금은 크게 줄일 자리가 없습니다."_s);
}

TEST(ContextBudgetDetail, HeaderSpinsWhileMeasuringAndOffersRefreshOtherwise)
{
    int refreshes = 0;
    ContextBudgetDetail detail;
    detail.onRefresh = [&] { ++refreshes; };
    ContextBudgetDetail::Inputs in;
    // Loading and an error are set together: the spinner takes the place of the refresh button,
    // while the error stays readable.
    in.loading = true;
    in.error = u"claude를 찾지 못했습니다"_s;
    detail.set(in);
    EXPECT_NE(detail.findChild<QWidget*>(u"loading"_s), nullptr);
    EXPECT_EQ(detail.findChild<QToolButton*>(u"refresh"_s), nullptr);
    EXPECT_TRUE(labelTexts(detail.findChild<QWidget*>(u"error"_s)).contains(u"claude를 찾지 못했습니다"_s));
    in.loading = false;
    detail.set(in);
    QApplication::processEvents();
    QToolButton* refresh = detail.findChild<QToolButton*>(u"refresh"_s);
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->toolTip(), u"다시 재기 — claude /context (약 2초 · 비용 0)"_s);
    EXPECT_EQ(refresh->accessibleName(), u"컨텍스트 다시 재기"_s);
    // click() runs the callback before it returns, so the counter can be read at once.
    refresh->click();
    EXPECT_EQ(refreshes, 1);
}

TEST(ContextBudgetDetail, HintActionsCallBackWithTheirPathOncePerClick)
{
    QStringList revealed, optimized;
    int inserts = 0;
    ContextBudgetDetail detail;
    // The file manager answers later; the first time it shows the file, the second time nothing does.
    FileReveal::Answer answer;
    // Keeps the answer instead of calling it, so the test decides when the file manager replies
    // and with what.
    detail.onReveal = [&](const QString& p, FileReveal::Answer answered) {
        revealed << p;
        answer = std::move(answered);
    };
    detail.onOptimize = [&](const QString& p) { optimized << p; };
    detail.onInsertCompact = [&] { ++inserts; };
    ContextBudgetDetail::Inputs in;
    // The near hint brings the insert button and the memory hint brings reveal and optimize, so
    // each button name is found once in the view.
    in.hints = {nearHint(true), memoryHint(u"/home/me/app/CLAUDE.md"_s)};
    in.composerIsEmpty = true;
    detail.set(in);
    // Needed for the isVisible() checks below: a child of a window that is not shown reports false
    // whatever its own state.
    detail.show();
    detail.findChild<QPushButton*>(u"reveal"_s)->click();
    ASSERT_TRUE(answer);
    auto* note = detail.findChild<UnopenedNote*>();
    ASSERT_NE(note, nullptr);
    answer(true);
    EXPECT_FALSE(note->isVisible());
    // The second click stores a new answer in place of the one already used.
    detail.findChild<QPushButton*>(u"reveal"_s)->click();
    answer(false);
    EXPECT_TRUE(note->isVisible()) << "with no file manager the row says so";
    EXPECT_EQ(note->target(), u"/home/me/app/CLAUDE.md"_s) << "and offers the path to copy";
    // Two reveal clicks left two entries. Removing one leaves a single path for the final check,
    // which fails if a click called back twice or not at all.
    revealed.removeLast();
    detail.findChild<QPushButton*>(u"optimize"_s)->click();
    QPushButton* insert = detail.findChild<QPushButton*>(u"insertCompact"_s);
    ASSERT_NE(insert, nullptr);
    EXPECT_TRUE(insert->isEnabled());
    EXPECT_EQ(insert->toolTip(), u"보내지 않고 넣기만 합니다 — Enter로 보내면 압축됩니다"_s);
    insert->click();
    EXPECT_EQ(revealed, QStringList{u"/home/me/app/CLAUDE.md"_s});
    EXPECT_EQ(optimized, QStringList{u"/home/me/app/CLAUDE.md"_s});
    EXPECT_EQ(inserts, 1);
}

TEST(ContextBudgetDetail, InsertCompactIsDisabledWhileTheComposerHoldsText)
{
    int inserts = 0;
    ContextBudgetDetail detail;
    detail.onInsertCompact = [&] { ++inserts; };
    ContextBudgetDetail::Inputs in;
    in.hints = {nearHint(true)};
    in.composerIsEmpty = false;
    detail.set(in);
    QPushButton* insert = detail.findChild<QPushButton*>(u"insertCompact"_s);
    ASSERT_NE(insert, nullptr);
    EXPECT_FALSE(insert->isEnabled());
    EXPECT_EQ(insert->toolTip(), u"입력창에 쓰던 글이 있어 넣지 않습니다"_s);
    // Qt ignores click() on a disabled button, so the callback must stay uncalled.
    insert->click();
    EXPECT_EQ(inserts, 0);

    // A CLI without a compact command gets the card but no button.
    in.hints = {nearHint(false)};
    detail.set(in);
    QApplication::processEvents();
    EXPECT_EQ(detail.findChild<QPushButton*>(u"insertCompact"_s), nullptr);
    // The card's object name is the prefix followed by the hint's title, so changing the title in
    // nearHint() breaks this lookup.
    EXPECT_NE(detail.findChild<QWidget*>(u"hint:압축이 가깝습니다"_s), nullptr);
}
