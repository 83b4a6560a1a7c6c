// Texts with code go to Telegram in its HTML form, so no backtick is shown literally; others go as written.

#include <messenger/telegram/TelegramText.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TelegramText, CodeInBackticksBecomesCodeAndTheRestIsEscaped)
{
    const struct {
        QString text;
        std::optional<QString> html;
    } cases[] = {
        {u"사용법: `!start <alias>` 또는 봇을 멘션해서 `start <alias>`"_s,
         u"사용법: <code>!start &lt;alias&gt;</code> 또는 봇을 멘션해서 <code>start &lt;alias&gt;</code>"_s},
        {u"🚀 `a&b` 인앱 세션 <시작>"_s, u"🚀 <code>a&amp;b</code> 인앱 세션 &lt;시작&gt;"_s},
        {u"``a `tick` b`` then"_s, u"<code>a `tick` b</code> then"_s},
        // A space inside each fence keeps a backtick at the code's edge off the fence, and is not shown.
        {u"`` `edge `` and ``tick`x`tock``"_s, u"<code>`edge</code> and <code>tick`x`tock</code>"_s},
        {u"`  two  `"_s, u"<code> two </code>"_s},
        {u"run:\n```bash\nls -la > out.txt\n```\ndone"_s, u"run:\n<pre>ls -la &gt; out.txt</pre>\ndone"_s},
        // Nothing to mark up: sent as written.
        {u"plain <text> & more"_s, std::nullopt},
        {u"a lone ` backtick"_s, std::nullopt},
        {u"``` never closed\ncode"_s, std::nullopt},
        {u"empty `` span"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelegramText::html(c.text), c.html) << c.text.toStdString();
}
