/*
 * Checks how a Git diff and a list of changed files are put into words and rows. The first tests
 * call the DiffText functions directly for notices, counts, gutter size and byte sizes. The next
 * ones hand hand-made FileDiff values to WorkingTreeDiffContent, which shows either selectable
 * text or a panel that explains why there is none. The last test covers the file list with its
 * limit and its renames. No git process is run, so every byte count and line number is simply what
 * the test wrote.
 */
#include <ui/kit/ContentUnavailableView.h>
#include <ui/version/ChangeFileModel.h>
#include <ui/version/DiffLinesModel.h>
#include <ui/version/DiffText.h>
#include <ui/version/DiffTextView.h>
#include <ui/version/WorkingTreeDiffContent.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using GitDiff::FileDiff;
using GitDiff::Line;

namespace {

// The text is fixed because these cases depend on the line numbers and on `clipped`, the number of
// bytes cut from the line.
Line codeLine(Line::Kind kind, std::optional<int> oldNumber, std::optional<int> newNumber, qint64 clipped = 0)
{
    return Line{0, kind, u"x"_s, oldNumber, newNumber, clipped};
}

// The added and removed counts are fixed at 12 and 3 and do not follow from the two lines. A
// `read` below `total` stands for a diff that was only partly read, and `omitted` for lines that
// were read but not drawn.
FileDiff linesDiff(qint64 read, qint64 total, int omitted)
{
    FileDiff diff;
    diff.content.kind = GitDiff::Content::Kind::lines;
    diff.content.lines = {Line{0, Line::Kind::hunk, u"@@ -1 +1 @@"_s, {}, {}, 0},
                          codeLine(Line::Kind::added, std::nullopt, 1)};
    diff.readBytes = read;
    diff.totalBytes = total;
    diff.omittedLines = omitted;
    diff.added = 12;
    diff.removed = 3;
    return diff;
}

} // namespace

TEST(DiffText, NoticesCountsAndGutter)
{
    // The expected notices group their digits, as in 2,000 and 1,234, so the locale is set here
    // instead of being taken from the machine.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    // Everything was read (10 of 10 bytes), so there is nothing to announce.
    EXPECT_EQ(DiffText::readClipNotice(linesDiff(10, 10, 0)), std::nullopt);
    EXPECT_EQ(DiffText::readClipNotice(linesDiff(262144, 500000, 0)),
              u"diff가 커서 앞 "_s + DiffText::byteCount(262144) + u"만 읽었습니다(전체 "_s +
                  DiffText::byteCount(500000) + u"). 나머지는 편집기나 채팅으로 확인하세요"_s);
    // git ended at the cap: what it had written so far is not the size of the whole diff.
    FileDiff stopped = linesDiff(262144, 300000, 0);
    stopped.stoppedAtCap = true;
    EXPECT_EQ(DiffText::readClipNotice(stopped),
              u"diff가 커서 앞 "_s + DiffText::byteCount(262144) +
                  u"만 읽었습니다. 나머지는 편집기나 채팅으로 확인하세요"_s);
    EXPECT_EQ(DiffText::lineClipNotice(linesDiff(10, 10, 0)), std::nullopt);
    EXPECT_EQ(DiffText::lineClipNotice(linesDiff(10, 10, 1234)),
              u"2,000줄까지만 그립니다 — 읽은 부분에서 1,234줄을 더 생략했습니다"_s);
    EXPECT_EQ(DiffText::countLabel(linesDiff(10, 10, 0)), u"+12 \u22123"_s);
    // With 5 of 10 bytes read the unread rest may hold more changes, so the label says "or more".
    EXPECT_EQ(DiffText::countLabel(linesDiff(5, 10, 0)), u"+12 \u22123 이상"_s);
    FileDiff binary;
    binary.content.kind = GitDiff::Content::Kind::binary;
    // A binary file has no lines to count, so it gets no label rather than +0.
    EXPECT_EQ(DiffText::countLabel(binary), std::nullopt);

    // The gutter has room for at least three digits, so short files share one width; 12345 widens
    // it to five. The widths 29 and 43 fit 7 per digit plus 8: 3 * 7 + 8 and 5 * 7 + 8.
    EXPECT_EQ(DiffText::gutterDigits({}), 3);
    EXPECT_EQ(DiffText::gutterDigits({codeLine(Line::Kind::context, 99, 98)}), 3);
    EXPECT_EQ(DiffText::gutterWidth(DiffText::gutterDigits({codeLine(Line::Kind::context, 99, 98)})), 29);
    EXPECT_EQ(DiffText::gutterDigits({codeLine(Line::Kind::removed, 12345, std::nullopt)}), 5);
    EXPECT_EQ(DiffText::gutterWidth(5), 43);
    EXPECT_EQ(DiffText::displayText(codeLine(Line::Kind::added, {}, 1, 1500)),
              u"x … (이 줄 "_s + DiffText::byteCount(1500) + u" 생략)"_s);
    // The default locale is shared by the whole process, so the Korean one must not stay set for
    // later tests.
    QLocale::setDefault(QLocale::c());
}

TEST(DiffText, SizesAreWrittenInDecimalUnitsAsFileSizes)
{
    // Units step by 1000, so 262144 bytes are 262 KB and not 256. Kilobytes have no decimals (1500
    // rounds to 2), megabytes drop a trailing zero, and 999999 rounds up to 1000 KB and is
    // therefore written as 1 MB. The wording for plain bytes is taken from Qt.
    const struct {
        qint64 bytes;
        QString shown;
    } cases[] = {
        {512, QLocale::c().formattedDataSize(512, 0, QLocale::DataSizeSIFormat)},
        {1000, u"1 KB"_s},
        {1500, u"2 KB"_s},
        {262144, u"262 KB"_s},
        {999999, u"1 MB"_s},
        {1500000, u"1.5 MB"_s},
        {2000000, u"2 MB"_s},
        {3250000000, u"3.25 GB"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiffText::byteCount(c.bytes), c.shown) << c.bytes;
}

TEST(WorkingTreeDiffContent, TheCodeIsSelectableTextWithoutItsNumbers)
{
    FileDiff diff;
    diff.content.kind = GitDiff::Content::Kind::lines;
    diff.content.lines = {
        Line{0, Line::Kind::meta, u"new file mode 100644"_s, {}, {}, 0},
        Line{1, Line::Kind::hunk, u"@@ -1,2 +1,2 @@"_s, {}, {}, 0},
        Line{2, Line::Kind::context, u"int a = 1;"_s, 1, 1, 0},
        Line{3, Line::Kind::removed, u"int b = <b>2</b>;\r"_s, 2, {}, 0},
        Line{4, Line::Kind::added, u"int b = 3;"_s, {}, 2, 0},
    };
    // Equal sizes mean that nothing was cut, so no notice rows join the five lines.
    diff.readBytes = diff.totalBytes = 100;
    WorkingTreeDiffContent view;
    view.resize(500, 300);
    view.show();
    view.setDiff(diff, false);
    DiffTextView* text = view.linesView();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // One block per row; a carriage return at the end of a line does not split it.
    EXPECT_EQ(text->document()->blockCount(), 5);
    // The carriage return is gone and the tags are still there as typed: code is shown as plain
    // text, never as markup.
    EXPECT_EQ(text->rowText(3), u"int b = <b>2</b>;"_s);
    QTextCursor cursor(text->document());
    // Moves two blocks down, past the meta and hunk rows, and then selects to the end, which
    // covers the three code rows.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor, 2);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    text->copy();
    // The copy holds the code alone, without line numbers or plus and minus signs, so it can be
    // pasted into a source file.
    EXPECT_EQ(QApplication::clipboard()->text(), u"int a = 1;\nint b = <b>2</b>;\nint b = 3;"_s);
}

// The code sits between the file list's caption and the body text in size, as it does beside them on
// screen: not the fixed 11 points that outgrow a 9- or 10-point desktop font.
TEST(WorkingTreeDiffContent, CodeLinesAreSizedWithTheWindowsOtherText)
{
    FileDiff diff;
    diff.content.kind = GitDiff::Content::Kind::lines;
    diff.content.lines = {Line{0, Line::Kind::hunk, u"@@ -1 +1 @@"_s, {}, {}, 0},
                          Line{1, Line::Kind::added, u"int b = 3;"_s, {}, 1, 0}};
    diff.readBytes = diff.totalBytes = 40;
    // The application font is global, so it is kept here and put back after the loop.
    const QFont before = QApplication::font();
    for (const double points : {9.0, 10.0, 13.0}) {
        QFont app = before;
        app.setPointSizeF(points);
        QApplication::setFont(app);
        // A new view for each size, built after the font is set, so it starts out with that font.
        WorkingTreeDiffContent view;
        view.resize(500, 300);
        view.setDiff(diff, false);
        DiffTextView* text = view.linesView();
        ASSERT_TRUE(text);
        // Block 0 is the hunk header; block 1 is the added line whose font is measured.
        const QTextBlock line = text->document()->findBlockByNumber(1);
        ASSERT_EQ(line.text(), u"int b = 3;"_s);
        const double code = line.begin().fragment().charFormat().font().pointSizeF();
        EXPECT_LT(code, points) << "smaller than the body at " << points;
        // At 10 points the code must be from 8 up to, but not including, 10. A fixed 11 would fail
        // at 9 and 10 and pass only at 13.
        EXPECT_GE(code, points * 0.8) << "not below the caption at " << points;
    }
    QApplication::setFont(before);
}

TEST(WorkingTreeDiffContent, PanelsAndCutLines)
{
    struct Case {
        GitDiff::Content::Kind kind;
        bool inCommit;
        QString title;
        QString description;
    };
    const QList<Case> cases = {
        {GitDiff::Content::Kind::failed, false, u"diff를 읽지 못했습니다"_s, u"fatal: <b>bad</b> object"_s},
        {GitDiff::Content::Kind::binary, false, u"바이너리 파일"_s,
         u"내용 diff를 그리지 않습니다 — 바뀌었다는 것만 압니다."_s},
        {GitDiff::Content::Kind::empty, true, u"내용 차이가 없습니다"_s,
         u"내용은 같고 파일 모드만 바뀌었을 수 있습니다."_s},
        {GitDiff::Content::Kind::empty, false, u"내용 차이가 없습니다"_s,
         u"HEAD와 작업트리의 내용이 같습니다 — 인덱스에만 있는 변경일 수 있습니다."_s},
        {GitDiff::Content::Kind::directory, false, u"추적 안 하는 새 폴더"_s,
         u"git이 폴더 안을 펼치지 않아 파일별 diff가 없습니다. 안에 무엇이 있는지는 채팅으로 물어보세요."_s},
    };
    // One view goes through all the cases, so each setDiff() also has to replace the panel of the
    // case before.
    WorkingTreeDiffContent view;
    for (const Case& c : cases) {
        FileDiff diff;
        diff.content.kind = c.kind;
        // The message is set for every kind, yet only the failed one may show it, with its tags as
        // plain characters. For an empty diff the wording depends on whether it belongs to a
        // commit.
        diff.content.message = u"fatal: <b>bad</b> object"_s;
        view.setDiff(diff, c.inCommit);
        const auto* panel = qobject_cast<ContentUnavailableView*>(view.panel());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->title(), c.title);
        EXPECT_EQ(panel->description(), c.description);
    }

    // Partly read (5 of 10 bytes) and with 7 lines omitted, so both notices appear.
    view.setDiff(linesDiff(5, 10, 7), false);
    EXPECT_EQ(view.panel(), nullptr);
    const DiffLinesModel& model = view.linesModel();
    // The tester stays attached to the model through the next setDiff(), so it also checks the
    // signals sent when the rows are replaced. It takes a non-const pointer, hence the cast.
    QAbstractItemModelTester tester(const_cast<DiffLinesModel*>(&model),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Two notices, two lines, the end marker.
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.rowKind(0), DiffLinesModel::RowKind::notice);
    EXPECT_EQ(model.rowKind(2), DiffLinesModel::RowKind::line);
    EXPECT_EQ(model.index(4).data().toString(), u"… 여기서 잘렸습니다"_s);
    view.setDiff(linesDiff(10, 10, 0), false);
    // A complete diff has neither notices nor an end marker, just its two lines.
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(ChangeFileModel, DrawsAtMost500FilesAndSaysHowManyAreLeftOut)
{
    auto changes = [](int count) {
        QList<GitWorkingTree::Change> out;
        for (int i = 0; i < count; ++i)
            out.append({u"dir/f"_s + QString::number(i), std::nullopt, u'M', u' '});
        return out;
    };
    ChangeFileModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setChanges(changes(500), true);
    EXPECT_EQ(model.rowCount(), 500);
    model.setChanges(changes(501), true);
    // 500 files and one notice row, so the count is 501 although one file is left out.
    ASSERT_EQ(model.rowCount(), 501);
    const QModelIndex notice = model.index(500);
    EXPECT_EQ(notice.data().toString(),
              u"외 1개 — 목록은 500개까지만 그립니다. 나머지는 채팅으로 물어보세요"_s);
    // The notice stands for no file, so it must not become the selection.
    EXPECT_FALSE(model.flags(notice) & Qt::ItemIsSelectable);

    model.setChanges({{u"new/name.txt"_s, u"old/name.txt"_s, u'R', u' '}}, false);
    // The main text is the bare file name; the old path goes into the secondary text and both full
    // paths into the tooltip.
    EXPECT_EQ(model.index(0).data().toString(), u"name.txt"_s);
    EXPECT_EQ(model.index(0).data(ChangeFileModel::secondaryRole).toString(), u"\u2190 old/name.txt"_s);
    EXPECT_FALSE(model.index(0).data(Qt::ToolTipRole).toString().contains(u" · "_s));
    EXPECT_TRUE(
        model.index(0).data(Qt::ToolTipRole).toString().startsWith(u"old/name.txt → new/name.txt — "_s));
}
