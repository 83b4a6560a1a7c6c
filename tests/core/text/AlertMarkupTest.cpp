// The markup of alert texts: the application's emphasis, and values from elsewhere kept as written.

#include <core/text/AlertMarkup.h>

#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AlertMarkup, KeepsEmphasisAndLineBreaksAndEscapesEverythingElse)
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
        {u"\\*\\*글자\\*\\* 그대로, \\\\ 하나"_s, u"**글자** 그대로, \\ 하나"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlertMarkup::toHtml(c.text), c.html) << c.text.toStdString();
}

// A value put in through `literal` reads exactly as written, beside the application's own emphasis.
TEST(AlertMarkup, ALiteralValueIsShownAsWritten)
{
    const QString values[] = {
        u"**굵게**"_s,     u"a**b"_s,    u"**"_s,   u"_기울임_ `코드` <b>태그</b>"_s,
        u"C:\\경로\\**"_s, u"끝에 \\"_s, u"\\**"_s, QString(),
    };
    for (const QString& value : values) {
        QTextDocument shown;
        shown.setHtml(AlertMarkup::toHtml(u"**주의** ‘"_s + AlertMarkup::literal(value) + u"’ 끝"_s));
        EXPECT_EQ(shown.toPlainText(), u"주의 ‘"_s + value + u"’ 끝"_s) << value.toStdString();
    }
}
