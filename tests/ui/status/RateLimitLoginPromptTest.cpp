/*
 * Checks that the login prompt's tooltip, rendered as rich text, gives back the detail exactly,
 * its markup characters included, and is empty without a detail.
 */
#include <ui/status/RateLimitLoginPrompt.h>

#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(RateLimitLoginPrompt, TheCliDetailShowsAsWrittenInTheToolTip)
{
    const QString detail = u"<b>401</b> <a href=\"https://x\">로그인</a> 필요"_s;
    RateLimitLoginPrompt prompt(false, detail);
    QTextDocument shown;
    shown.setHtml(prompt.toolTip());
    EXPECT_EQ(shown.toPlainText(), detail);
    EXPECT_EQ(RateLimitLoginPrompt(false, std::nullopt).toolTip(), QString());
}
