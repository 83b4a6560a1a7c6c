#include <ui/kit/AlertText.h>

#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// What a tool tip shows: Qt reads a tip that looks like markup as rich text.
QString shownToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

TEST(AlertText, PlainToolTipShowsNamesHoldingMarkupAsWritten)
{
    const QString cases[] = {
        u"<b>dev</b> 브랜치"_s,
        u"<a href=\"https://example.com\">링크</a>"_s,
        u"issues/<i>x</i>.md — 1 < 2 & 3 > 2"_s,
        u"평범한 이름"_s,
        u"&lt;b&gt; 글자 그대로"_s,
    };
    for (const QString& text : cases)
        EXPECT_EQ(shownToolTip(AlertText::plainToolTip(text)), text) << text.toStdString();
    // Plain text that Qt would not read as markup is left untouched.
    EXPECT_EQ(AlertText::plainToolTip(u"평범한 이름"_s), u"평범한 이름"_s);
}
