#include <markdown/MarkdownBlockCache.h>
#include <markdown/MarkdownParser.h>

#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A cached answer shares its data with the earlier answer; a recomputed one does not. Checks that a cache
// holds exactly 300 entries and is emptied when the 301st arrives.
void expectBoundOfThreeHundred(const std::function<const void*(const QString&)>& lookUp, const QString& tag)
{
    int filler = 0;
    const auto fill = [&] { lookUp(u"%1 filler %2"_s.arg(tag).arg(filler++)); };
    // Find the moment the cache is emptied: a probe looked up before it is recomputed right after.
    const QString probeOne = tag + u" probe one"_s;
    const void* first = lookUp(probeOne);
    int added = 0;
    while (lookUp(probeOne) == first && added <= 300) {
        fill();
        ++added;
    }
    ASSERT_LE(added, 300);
    // Now it holds the filler that emptied it and the probe looked up anew; a second probe makes three.
    const QString probeTwo = tag + u" probe two"_s;
    const void* second = lookUp(probeTwo);
    for (int i = 0; i < 297; ++i)
        fill();
    EXPECT_EQ(lookUp(probeTwo), second); // 300 held
    fill();
    EXPECT_NE(lookUp(probeTwo), second); // the 301st emptied it
}

} // namespace

TEST(MarkdownBlockCache, BlocksAreTheParsersAndBounded)
{
    const QString text = u"# T\n\n- a\n- b"_s;
    EXPECT_EQ(MarkdownBlockCache::blocks(text), MarkdownParser::blocks(text));
    // Copies keep the answers' data alive, so a recomputed answer cannot reuse an address.
    QList<QList<MarkdownBlock>> kept;
    expectBoundOfThreeHundred(
        [&](const QString& t) {
            kept.append(MarkdownBlockCache::blocks(t));
            return static_cast<const void*>(kept.back().constData());
        },
        u"blocks"_s);
}

TEST(MarkdownBlockCache, InlineRichTextIsEscapedAndBounded)
{
    const QString html =
        MarkdownBlockCache::inlineAttributed(u"<b>x</b> **y** `z` [l](https://a.example/?q=\"1\")"_s);
    QTextDocument doc;
    doc.setHtml(html);
    EXPECT_EQ(doc.toPlainText(), u"<b>x</b> y z l"_s);
    EXPECT_TRUE(html.contains(u"<a href=\"https://a.example/?q=&quot;1&quot;\">"_s));
    EXPECT_TRUE(html.contains(u"<b>y</b>"_s));
    QStringList kept;
    expectBoundOfThreeHundred(
        [&](const QString& t) {
            kept.append(MarkdownBlockCache::inlineAttributed(u"`"_s + t + u"`"_s));
            return static_cast<const void*>(kept.back().constData());
        },
        u"inline"_s);
}
