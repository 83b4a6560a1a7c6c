#include <markdown/LineDiff.h>

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The comparison as a person would write it down: "  " before a line in both, "- " before one only in the
// first text, "+ " before one only in the second, "… n" for a stretch left out.
QString listing(const QList<LineDiff::Line>& lines)
{
    QStringList out;
    for (const LineDiff::Line& line : lines) {
        switch (line.kind) {
        case LineDiff::Line::Kind::both:
            out << u"  "_s + line.text;
            break;
        case LineDiff::Line::Kind::onlyBefore:
            out << u"- "_s + line.text;
            break;
        case LineDiff::Line::Kind::onlyAfter:
            out << u"+ "_s + line.text;
            break;
        case LineDiff::Line::Kind::skipped:
            out << u"… "_s + QString::number(line.count);
            break;
        }
    }
    return out.join(u'\n');
}

QString numbered(int from, int to)
{
    QStringList lines;
    for (int n = from; n <= to; ++n)
        lines << u"줄 "_s + QString::number(n);
    return lines.join(u'\n');
}

} // namespace

// What a person comparing a kept edit with the file reads: the lines only one side has, in order, with a
// little of what both have around them and the rest of it cut to a count. A final line feed makes no line
// of its own.
TEST(LineDiff, ListsTheLinesOnlyOneTextHasWithALittleOfWhatBothHave)
{
    const struct {
        const char* name;
        QString before;
        QString after;
        QString listing;
    } cases[] = {
        {"the same", u"가\n나\n다\n"_s, u"가\n나\n다\n"_s, u"… 3"_s},
        {"a line added at the end", u"# 제목\n본문\n"_s, u"# 제목\n본문\n더한 줄\n"_s,
         u"  # 제목\n  본문\n+ 더한 줄"_s},
        {"one line each side", u"# 제목\n바깥에서 더한 줄\n"_s, u"# 제목\n보관한 편집"_s,
         u"  # 제목\n- 바깥에서 더한 줄\n+ 보관한 편집"_s},
        {"a change in the middle of a long text", numbered(1, 20),
         numbered(1, 20).replace(u"줄 10\n"_s, u"줄 열\n"_s),
         u"… 7\n  줄 8\n  줄 9\n- 줄 10\n+ 줄 열\n  줄 11\n  줄 12\n… 8"_s},
        {"two changes apart", numbered(1, 12),
         numbered(1, 12).replace(u"줄 2\n"_s, u"줄 둘\n"_s).replace(u"줄 11\n"_s, u"줄 열하나\n"_s),
         u"  줄 1\n- 줄 2\n+ 줄 둘\n  줄 3\n  줄 4\n… 4\n  줄 9\n  줄 10\n- 줄 11\n+ 줄 열하나\n  줄 12"_s},
        {"lines moved apart by new ones", u"가\n나\n다"_s, u"가\n새 줄\n나\n또 새 줄\n다"_s,
         u"  가\n+ 새 줄\n  나\n+ 또 새 줄\n  다"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listing(LineDiff::compare(c.before, c.after)), c.listing)
            << c.name << ":\n"
            << listing(LineDiff::compare(c.before, c.after)).toStdString();
    }
}

// Texts too long to match line by line in bounded time are still compared, by what they share at their
// start and end.
TEST(LineDiff, TextsTooLongToMatchAreComparedByTheirCommonStartAndEnd)
{
    const QString before = u"머리\n"_s + numbered(1, 3000) + u"\n꼬리"_s;
    const QString after = u"머리\n"_s + numbered(3001, 6000) + u"\n꼬리"_s;
    const QList<LineDiff::Line> lines = LineDiff::compare(before, after, 1);
    ASSERT_EQ(lines.size(), 6002);
    EXPECT_EQ(lines.first(), (LineDiff::Line{LineDiff::Line::Kind::both, u"머리"_s, 1}));
    EXPECT_EQ(lines[1], (LineDiff::Line{LineDiff::Line::Kind::onlyBefore, u"줄 1"_s, 1}));
    EXPECT_EQ(lines[3001], (LineDiff::Line{LineDiff::Line::Kind::onlyAfter, u"줄 3001"_s, 1}));
    EXPECT_EQ(lines.last(), (LineDiff::Line{LineDiff::Line::Kind::both, u"꼬리"_s, 1}));
}
