#include <ui/kit/AlertText.h>

#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AlertText, KeepsEmphasisAndLineBreaksAndEscapesEverythingElse)
{
    const struct {
        QString text;
        QString html;
    } cases[] = {
        {u"이 기록은 **이 컴퓨터의 파일에만** 저장됩니다."_s,
         u"이 기록은 <b>이 컴퓨터의 파일에만</b> 저장됩니다."_s},
        {u"첫 줄\n둘째 줄\n\n새 문단"_s, u"첫 줄<br>둘째 줄<br><br>새 문단"_s},
        {u"<a href=\"https://x\">링크</a> & <img src=x>"_s,
         u"&lt;a href=&quot;https://x&quot;&gt;링크&lt;/a&gt; &amp; &lt;img src=x&gt;"_s},
        {u"**<script>**"_s, u"<b>&lt;script&gt;</b>"_s},
        {u"홀로 남은 ** 표시"_s, u"홀로 남은 ** 표시"_s},
        {u"빈 ****강조"_s, u"빈 ****강조"_s},
        {u"**a** 그리고 **b**"_s, u"<b>a</b> 그리고 <b>b</b>"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlertText::toHtml(c.text), c.html) << c.text.toStdString();
}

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
