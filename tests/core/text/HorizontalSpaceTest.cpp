#include <core/text/HorizontalSpace.h>

#include <QString>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The file readers' trim takes every Unicode space separator; the hand-typed id trim takes only blanks and
// tabs, so a no-break space or a line break stays for the validator to see.
TEST(HorizontalSpace, TrimsWhatEachReaderCallsSpaceAndNeverALineBreak)
{
    struct Case {
        QString text;
        QString trimmed;
        QString blanksAndTabs;
    };
    const QList<Case> cases = {
        {u""_s, u""_s, u""_s},
        {u" \t"_s, u""_s, u""_s},
        {u" \tU1 \t"_s, u"U1"_s, u"U1"_s},
        {u"\u00a0U1\u3000"_s, u"U1"_s, u"\u00a0U1\u3000"_s},
        {u"U1\n"_s, u"U1\n"_s, u"U1\n"_s},
        {u"\t\nU 1 "_s, u"\nU 1"_s, u"\nU 1"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HorizontalSpace::trimmed(c.text).toString(), c.trimmed) << c.text.toStdString();
        EXPECT_EQ(HorizontalSpace::trimmedBlanksAndTabs(c.text).toString(), c.blanksAndTabs)
            << c.text.toStdString();
    }
}
