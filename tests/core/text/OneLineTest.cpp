#include <core/text/OneLine.h>

#include <QString>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// A name drawn on one line shows each of its line breaks as one mark, a CRLF pair as one; a name without
// any comes back as it was.
TEST(OneLine, ShowsEachLineBreakOfANameAsOneMark)
{
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {u"web"_s, u"web"_s},       {u""_s, u""_s},
        {u"we\nb"_s, u"we↵b"_s},    {u"we\r\nb"_s, u"we↵b"_s},
        {u"we\rb\n"_s, u"we↵b↵"_s}, {u"a\u2028b\u2029c\u0085d"_s, u"a↵b↵c↵d"_s},
        {u"a\n\nb"_s, u"a↵↵b"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneLine::of(c.text), c.shown) << c.text.toStdString();
}
