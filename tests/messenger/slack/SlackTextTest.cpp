// Slack's escaping of "&", "<" and ">" in message text, both ways.

#include <messenger/slack/SlackText.h>

#include <gtest/gtest.h>

TEST(SlackText, EscapesAndUnescapesOnlyTheThreeCharactersInOnePass)
{
    const struct {
        QString typed;
        QString sent;
    } cases[] = {
        {QStringLiteral("a & b <c> &amp;"), QStringLiteral("a &amp; b &lt;c&gt; &amp;amp;")},
        {QStringLiteral("<@U123> start web"), QStringLiteral("&lt;@U123&gt; start web")},
        {QStringLiteral(":(){ :|:& };:"), QStringLiteral(":(){ :|:&amp; };:")},
        {QStringLiteral("&lt;"), QStringLiteral("&amp;lt;")},
        {QStringLiteral("plain 한글 \"quotes\""), QStringLiteral("plain 한글 \"quotes\"")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlackText::escape(c.typed), c.sent) << c.typed.toStdString();
        EXPECT_EQ(SlackText::unescape(c.sent), c.typed) << c.sent.toStdString();
    }
    // Other entities and a lone ampersand are left as they are.
    EXPECT_EQ(SlackText::unescape(QStringLiteral("&quot; & &am")), QStringLiteral("&quot; & &am"));
}
