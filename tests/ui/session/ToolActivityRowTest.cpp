/*
 * Checks the row that sums up a group of tool calls: its headline, its expansion into one button
 * per call, and the single output that can be open below. The static text and height rules are
 * tested on plain values, the rest on a row shown in a window and driven through clicks. Each
 * click is followed by event processing and a new height, because the row gets its geometry by
 * hand here. What the tests then read is the row's state, its buttons' accessible texts, its
 * labels and the output's text box.
 */
#include <ui/kit/RowButton.h>
#include <ui/kit/ViewStyle.h>
#include <ui/session/ToolActivityRow.h>

#include "support/RecordedUsage.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed instant, so the times worked out from it do not depend on when the test runs.
const QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);

// A running call gets no finish time. For the others the default 1500 ms reads as 1.5s, and
// leaving out the output (nullopt) stays distinct from passing an empty text.
ToolActivity tool(const QString& id, const QString& name, ToolActivity::Outcome outcome,
                  std::optional<QString> output = std::nullopt, qint64 millis = 1500)
{
    ToolActivity t;
    t.id = id;
    t.name = name;
    t.summary = name + u" · "_s + id;
    t.output = std::move(output);
    t.outcome = outcome;
    t.startedAt = start;
    if (outcome != ToolActivity::Outcome::running)
        t.finishedAt = start.addMSecs(millis);
    return t;
}

// Lines are joined without a trailing break, so the text box has exactly count lines and no empty
// one at the end.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(u"line %1"_s.arg(i));
    return lines.join(u'\n');
}

// Searches children at all depths, so texts inside nested widgets are found too. Empty labels are
// left out.
QStringList labelTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// A row shown at a fixed width, as the timeline gives it one.
struct ShownRow {
    QWidget window;
    // Child of window and deleted with it, so there is no delete here.
    ToolActivityRow* row;
    explicit ShownRow(const QList<ToolActivity>& tools) : row(new ToolActivityRow(&window))
    {
        row->setTools(tools);
        window.resize(600, 800);
        row->setGeometry(0, 0, 600, 800);
        window.show();
    }
    // Callers look the button up afresh for each click, so a click that replaces buttons leaves no
    // old pointer in use. A null button ends only this function: the assertion is recorded and the
    // calling test goes on.
    void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::processEvents();
        // No layout manages the row, so its height has to follow the expanded or collapsed content
        // here. Events are processed first so that work posted by the click is done before the
        // height is asked for.
        row->setGeometry(0, 0, 600, row->heightForWidth(600));
        QCoreApplication::processEvents();
    }
};

TEST(ToolActivityRow, ElapsedText)
{
    // The unit is picked from the unrounded value and the rounding comes after: 0.9996 is below 1
    // and gives 1000ms, and 59.96 gives 60.0s. From 60 on the seconds are rounded whole, so 89.5
    // becomes 90, or 1m 30s.
    const std::pair<double, QString> cases[] = {
        {0.25, u"250ms"_s},  {0.9996, u"1000ms"_s}, {1.0, u"1.0s"_s},    {12.34, u"12.3s"_s},
        {59.96, u"60.0s"_s}, {60, u"1m 0s"_s},      {89.5, u"1m 30s"_s}, {125.4, u"2m 5s"_s},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ToolActivityRow::elapsed(seconds), text) << seconds;
}

TEST(ToolActivityRow, OutputBoxHeightFollowsTheMeasuredText)
{
    // The first argument is the text's height, the second that of one line. The cap is 16 lines,
    // 16 × 14 = 224, and it cannot apply while the line height is still 0, which is why 40 stays
    // 40.
    EXPECT_DOUBLE_EQ(ToolActivityRow::outputBoxHeight(0, 0), 18);      // nothing measured yet
    EXPECT_DOUBLE_EQ(ToolActivityRow::outputBoxHeight(40, 0), 40);     // text measured before its line
    EXPECT_DOUBLE_EQ(ToolActivityRow::outputBoxHeight(0, 14), 14);     // one line
    EXPECT_DOUBLE_EQ(ToolActivityRow::outputBoxHeight(42, 14), 42);    // three lines, no scrolling
    EXPECT_DOUBLE_EQ(ToolActivityRow::outputBoxHeight(1400, 14), 224); // 16 lines, the rest scrolls
}

TEST(ToolActivityRow, EmptyListDrawsNothing)
{
    ShownRow shown({});
    EXPECT_EQ(shown.row->summaryButton(), nullptr);
    EXPECT_EQ(shown.row->heightForWidth(600), 0);
}

TEST(ToolActivityRow, HeadlineCountsCallsAndFailures)
{
    // Read counts as a tool and the two Bash calls as commands. The failed call is counted among
    // the commands and once more in the failure part.
    ShownRow shown({tool(u"a"_s, u"Read"_s, ToolActivity::Outcome::ok),
                    tool(u"b"_s, u"Bash"_s, ToolActivity::Outcome::failed),
                    tool(u"c"_s, u"Bash"_s, ToolActivity::Outcome::ok)});
    RowButton* summary = shown.row->summaryButton();
    ASSERT_NE(summary, nullptr);
    const QString headline = u"도구 1개 사용됨, 명령어 2개 실행함 · 실패 1개"_s;
    EXPECT_EQ(summary->accessibleName(), u"실행한 도구: "_s + headline);
    EXPECT_EQ(summary->accessibleDescription(), u"펼치면 도구 목록이 보입니다"_s);
    EXPECT_EQ(summary->text(), headline);
    // What the button draws, not only what it holds: the headline in orange for failures, not in the
    // ButtonText a button would take. Glyph edges blend into the background, so count the solid pixels.
    const QColor orange = ViewStyle::tint(ViewStyle::TintRole::orange);
    // grab renders the button into a picture, so the colour is checked as painted.
    const QImage picture = summary->grab().toImage();
    int orangePixels = 0;
    // The scan starts a third of the way in, so orange at the left end of the button cannot
    // satisfy the check in place of the headline.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = picture.width() / 3; x < picture.width(); ++x)
            orangePixels += picture.pixelColor(x, y).rgb() == orange.rgb();
    EXPECT_GT(orangePixels, 20);
    // The whole headline fits a wide row, so the button asks for no more than its symbols' room.
    EXPECT_EQ(summary->height(), summary->sizeHint().height());
}

TEST(ToolActivityRow, ExpandingRecordsOncePerExpansionAndKeepsTheOpenOutput)
{
    // Set up before the first click so that both expansions fall within its life.
    RecordedUsage usage;
    ShownRow shown({tool(u"a"_s, u"Bash"_s, ToolActivity::Outcome::ok, u"ok"_s)});
    // Baseline for the later check that collapsing gives back exactly this height, even with an
    // output still marked as open.
    const int collapsed = shown.row->heightForWidth(600);
    shown.click(shown.row->summaryButton());
    EXPECT_TRUE(shown.row->state().expanded);
    EXPECT_GT(shown.row->heightForWidth(600), collapsed);
    EXPECT_EQ(shown.row->summaryButton()->accessibleDescription(), u"접으려면 누르세요"_s);
    shown.click(shown.row->toolButton(u"a"_s));
    shown.click(shown.row->summaryButton()); // collapse: nothing recorded
    EXPECT_EQ(shown.row->heightForWidth(600), collapsed);
    // Collapsing hides the output but keeps its id, which is what lets the next expansion bring it
    // back.
    EXPECT_EQ(shown.row->state().openedToolID, u"a"_s);
    shown.click(shown.row->summaryButton());
    EXPECT_NE(shown.row->openOutputText(), nullptr); // expanding again shows the same output open
    // Three clicks on the summary and one on a tool leave two events: neither collapsing nor
    // opening an output adds one.
    EXPECT_EQ(usage.names(), (QStringList{u"tool_activity_expanded"_s, u"tool_activity_expanded"_s}));
}

TEST(ToolActivityRow, OneOutputOpenAtATime)
{
    ShownRow shown({tool(u"a"_s, u"Bash"_s, ToolActivity::Outcome::ok, u"첫 번째 출력"_s),
                    tool(u"b"_s, u"Bash"_s, ToolActivity::Outcome::ok, u"두 번째 출력"_s)});
    // Starts empty and is overwritten by each state change, so it holds the id from the latest
    // callback.
    std::optional<QString> reported;
    shown.row->setOnStateChange([&](const ToolActivityRowState& state) { reported = state.openedToolID; });
    shown.click(shown.row->summaryButton());
    shown.click(shown.row->toolButton(u"a"_s));
    ASSERT_NE(shown.row->openOutputText(), nullptr);
    EXPECT_EQ(shown.row->openOutputText()->toPlainText(), u"첫 번째 출력"_s);
    EXPECT_EQ(shown.row->toolButton(u"a"_s)->accessibleDescription(), u"출력을 접으려면 누르세요"_s);
    // Opening b needs no click on a first: the one opened id moves from a to b.
    shown.click(shown.row->toolButton(u"b"_s));
    EXPECT_EQ(shown.row->openOutputText()->toPlainText(), u"두 번째 출력"_s);
    EXPECT_EQ(reported, u"b"_s);
    shown.click(shown.row->toolButton(u"b"_s));
    EXPECT_EQ(shown.row->state().openedToolID, std::nullopt);
    EXPECT_EQ(shown.row->openOutputText(), nullptr);
    EXPECT_EQ(shown.row->toolButton(u"b"_s)->accessibleDescription(), u"누르면 이 도구의 출력이 보입니다"_s);
}

TEST(ToolActivityRow, WaitingAndSilentCallsSayWhy)
{
    struct Case {
        ToolActivity call;
        QString text;
        bool showsTime;
    };
    // A running call gets its own message, while no output and empty output share one. Both
    // finished calls show a time, the failed one included.
    const Case cases[] = {
        {tool(u"r"_s, u"Bash"_s, ToolActivity::Outcome::running),
         u"아직 실행 중입니다 — 결과가 오면 여기 표시됩니다."_s, false},
        {tool(u"s"_s, u"Read"_s, ToolActivity::Outcome::ok), u"이 도구는 출력을 남기지 않았습니다."_s, true},
        {tool(u"e"_s, u"Read"_s, ToolActivity::Outcome::failed, u""_s),
         u"이 도구는 출력을 남기지 않았습니다."_s, true},
    };
    for (const Case& c : cases) {
        ShownRow shown({c.call});
        shown.click(shown.row->summaryButton());
        EXPECT_EQ(labelTexts(shown.row->toolButton(c.call.id)).contains(u"1.5s"_s), c.showsTime)
            << c.call.id.toStdString();
        shown.click(shown.row->toolButton(c.call.id));
        EXPECT_TRUE(labelTexts(shown.row).contains(c.text)) << c.call.id.toStdString();
        // The explanation is a label, so there is no text box even though the call is opened.
        EXPECT_EQ(shown.row->openOutputText(), nullptr);
    }
}

TEST(ToolActivityRow, SummaryIsOneLineOfAtMost200Bytes)
{
    ToolActivity multi = tool(u"m"_s, u"Bash"_s, ToolActivity::Outcome::ok);
    multi.summary = u"Bash · git status\ngit diff"_s;
    ToolActivity longOne = tool(u"l"_s, u"Bash"_s, ToolActivity::Outcome::ok);
    // Each of these characters takes 3 bytes in UTF-8, so 200 bytes hold 66 whole ones (198 bytes)
    // and a 67th would need 201.
    longOne.summary = QString(100, QChar(0xD55C)); // 300 bytes of Korean
    EXPECT_EQ(ToolActivityRow::oneLineSummary(multi), u"Bash · git status git diff"_s);
    EXPECT_EQ(ToolActivityRow::oneLineSummary(longOne), ToolActivity::clipBytes(longOne.summary, 200));
    EXPECT_TRUE(ToolActivityRow::oneLineSummary(longOne).startsWith(QString(66, QChar(0xD55C))));

    // The spoken name is built from the one-line form as well: the line break turns into a space
    // and the separator after the tool name into a comma.
    ShownRow shown({multi});
    shown.click(shown.row->summaryButton());
    EXPECT_EQ(shown.row->toolButton(u"m"_s)->accessibleName(), u"Bash, git status git diff, 성공"_s);
}

TEST(ToolActivityRow, EachCallIsNamedWithItsStatus)
{
    const std::pair<ToolActivity::Outcome, QString> cases[] = {
        {ToolActivity::Outcome::running, u"실행 중"_s},
        {ToolActivity::Outcome::ok, u"성공"_s},
        {ToolActivity::Outcome::failed, u"실패"_s},
    };
    // The helper's summary is "Grep · x", so the name is heard once, then x, then the status word.
    for (const auto& [outcome, word] : cases) {
        ShownRow shown({tool(u"x"_s, u"Grep"_s, outcome)});
        shown.click(shown.row->summaryButton());
        EXPECT_EQ(shown.row->toolButton(u"x"_s)->accessibleName(), u"Grep, x, "_s + word);
    }
}

// The summary starts with the tool's name, as the CLI's calls are summed up: the name is read once.
TEST(ToolActivityRow, EachCallIsNamedOnceBeforeWhatItWasGiven)
{
    // The leading name is dropped only where it is the whole summary or the separator follows it.
    // "Reader · a" merely begins with the letters of Read and is kept whole, and in "Bash · Bash
    // 설정 보기" only the first Bash goes.
    const struct {
        QString name;
        QString summary;
        QString heard;
    } cases[] = {
        {u"Read"_s, u"Read · src/main.cpp"_s, u"Read, src/main.cpp, 성공"_s},
        {u"Read"_s, u"Read · …/src/main.cpp"_s, u"Read, …/src/main.cpp, 성공"_s},
        {u"Read"_s, u"Read"_s, u"Read, 성공"_s},
        {u"Bash"_s, u"Bash · Bash 설정 보기"_s, u"Bash, Bash 설정 보기, 성공"_s},
        {u"Read"_s, u"Reader · a"_s, u"Read, Reader · a, 성공"_s},
        {u"Read"_s, u"src/a.cpp"_s, u"Read, src/a.cpp, 성공"_s},
    };
    for (const auto& c : cases) {
        ToolActivity call = tool(u"c"_s, c.name, ToolActivity::Outcome::ok);
        call.summary = c.summary;
        ShownRow shown({call});
        shown.click(shown.row->summaryButton());
        EXPECT_EQ(shown.row->toolButton(u"c"_s)->accessibleName(), c.heard) << c.summary.toStdString();
    }
}

TEST(ToolActivityRow, ShortOutputIsShownWholeAndLongOutputScrolls)
{
    // 3 lines stay below the cap of 16 and need no scrolling; 100 lines are cut to 16 and the rest
    // scrolls.
    for (const auto& [lines, scrolls] : {std::pair{3, false}, std::pair{100, true}}) {
        ShownRow shown({tool(u"o"_s, u"Bash"_s, ToolActivity::Outcome::ok, numberedLines(lines))});
        shown.click(shown.row->summaryButton());
        shown.click(shown.row->toolButton(u"o"_s));
        QTextEdit* text = shown.row->openOutputText();
        ASSERT_NE(text, nullptr);
        // Measured from the box's own font, so the expected line count holds whatever font the
        // machine provides. Rounding absorbs fractions lost to whole-pixel widget heights.
        const qreal line = QFontMetricsF(text->font()).lineSpacing();
        const int shownLines = qRound(text->height() / line);
        EXPECT_EQ(shownLines, scrolls ? 16 : lines) << lines;
        EXPECT_EQ(text->verticalScrollBar()->maximum() > 0, scrolls) << lines;
        EXPECT_DOUBLE_EQ(shown.row->state().outputLineHeight, line);
        EXPECT_GT(shown.row->state().outputContentHeight, 0);
    }
}

} // namespace
