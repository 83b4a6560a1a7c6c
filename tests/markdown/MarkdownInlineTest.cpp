/*
 * Checks the inline Markdown reader by comparing its list of runs with the runs described by a
 * piece of expected HTML. Each example goes two ways: MarkdownInline::runs() reads the Markdown,
 * while runsFromHtml() turns the HTML into the same kind of list, and the two must be equal in
 * text, attributes and link target. Because a run holds flags and not a tree, two HTML nestings
 * that set the same flags compare as equal. The remaining tests cover what stays plain text, the
 * markup-free form given by plain(), and very long input that nests deeply or never closes.
 */
#include <markdown/MarkdownInline.h>

#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;
using InlineRun = MarkdownInline::Run;

namespace MarkdownInline {
// Stands in the namespace of Run because GoogleTest finds PrintTo through the argument's
// namespace. An emphasised link "bar" to /url prints as {em a=/url "bar"}.
void PrintTo(const Run& r, std::ostream* os)
{
    *os << '{' << (r.emphasis ? "em " : "") << (r.strong ? "strong " : "") << (r.code ? "code " : "")
        << (r.strike ? "del " : "") << (r.link.isEmpty() ? "" : "a=" + r.link.toStdString() + " ") << '"'
        << r.text.toStdString() << "\"}";
}
} // namespace MarkdownInline

namespace {

// Reads the HTML that the CommonMark reference gives for an example into the runs we expect: the tags
// em, strong, code, del and a set the run's attributes; hrefs are compared percent-decoded, since we keep
// destinations as written.
QList<InlineRun> runsFromHtml(QString html)
{
    // Paragraph tags carry no attribute, so expected HTML may be written with or without them.
    html.remove(u"<p>"_s).remove(u"</p>"_s);
    QList<InlineRun> out;
    // Depths rather than flags, because a tag can sit inside itself. In <em><em>foo</em> bar</em>
    // the first closing tag lowers em from 2 to 1, and " bar" is still emphasised.
    int em = 0, strong = 0, code = 0, del = 0;
    // Open link targets, innermost last. A closing a tag removes the last one, so the expected
    // HTML must have balanced tags.
    QStringList links;
    // Captures the slash of a closing tag, the name and the href. An a tag with any other
    // attribute, such as a title, would not match and would end up in the text, so the examples
    // leave titles out.
    static const QRegularExpression tag(u"<(/?)(em|strong|code|del|a)(?: href=\"([^\"]*)\")?>"_s);
    const auto text = [&](QString t) {
        t.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s);
        // Decoded last, after the other entities. If it came first, "&amp;lt;" would become "&lt;"
        // and then "<", while the expected text is "&lt;".
        t.replace(u"&amp;"_s, u"&"_s);
        // Tags that stand side by side have nothing between them, and an empty run would never
        // match the reader's list.
        if (t.isEmpty())
            return;
        InlineRun r{t, em > 0, strong > 0, code > 0, del > 0, links.isEmpty() ? QString() : links.back()};
        // Neighbours with equal attributes become one run, as the reader is expected to do. For
        // <strong><strong>foo</strong> bar</strong> the pieces "foo" and " bar" join into a single
        // strong run "foo bar".
        if (!out.isEmpty()) {
            InlineRun& last = out.back();
            if (last.emphasis == r.emphasis && last.strong == r.strong && last.code == r.code &&
                last.strike == r.strike && last.link == r.link) {
                last.text += r.text;
                return;
            }
        }
        out.append(r);
    };
    qsizetype at = 0;
    // Tags are searched for in the HTML as written and entities are decoded afterwards, piece by
    // piece, so an escaped "&lt;a href=" stays text and is not taken for a tag.
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The text before a tag must be added before the counters change, since it belongs to the
        // attributes in force up to that tag.
        text(html.mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        const int step = m.captured(1).isEmpty() ? 1 : -1;
        // After the four counted names only "a" is left, so the last two branches need no check of
        // the name. An opening link stores its target decoded: "/my%20uri" becomes "/my uri", the
        // way the reader reports it.
        const QString name = m.captured(2);
        if (name == u"em")
            em += step;
        else if (name == u"strong")
            strong += step;
        else if (name == u"code")
            code += step;
        else if (name == u"del")
            del += step;
        else if (step > 0)
            links.append(QUrl::fromPercentEncoding(m.captured(3).toUtf8()));
        else
            links.removeLast();
    }
    // Adds what follows the last tag, or the whole text when there are no tags.
    text(html.mid(at));
    return out;
}

struct Example {
    QString markdown;
    QString html;
};

void expectExamples(std::initializer_list<Example> examples)
{
    // EXPECT_EQ lets the loop go on after a mismatch, so one run of the test reports every example
    // that fails, each with its Markdown.
    for (const Example& e : examples)
        EXPECT_EQ(MarkdownInline::runs(e.markdown), runsFromHtml(e.html)) << e.markdown.toStdString();
}

} // namespace

// Examples from the CommonMark reference's section on code spans.
TEST(MarkdownInline, CommonMarkCodeSpans)
{
    // A run of backticks is closed only by a run of the same length: in "`foo``bar``" the single
    // one stays text and the pair encloses "bar". Line breaks inside become spaces. One space is
    // then taken off each end if both ends have one and the content is not all spaces, so "`  ``
    // `" keeps one space on either side while "` `" stays as it is. A backslash has no effect
    // inside code.
    expectExamples({
        {u"`foo`"_s, u"<p><code>foo</code></p>"_s},
        {u"`` foo ` bar ``"_s, u"<p><code>foo ` bar</code></p>"_s},
        {u"` `` `"_s, u"<p><code>``</code></p>"_s},
        {u"`  ``  `"_s, u"<p><code> `` </code></p>"_s},
        {u"` a`"_s, u"<p><code> a</code></p>"_s},
        {u"`\u00a0b\u00a0`"_s, u"<p><code>\u00a0b\u00a0</code></p>"_s},
        {u"` `\n`  `"_s, u"<p><code> </code>\n<code>  </code></p>"_s},
        {u"``\nfoo\nbar  \nbaz\n``"_s, u"<p><code>foo bar   baz</code></p>"_s},
        {u"``\nfoo \n``"_s, u"<p><code>foo </code></p>"_s},
        {u"`foo   bar \nbaz`"_s, u"<p><code>foo   bar  baz</code></p>"_s},
        {u"`foo\\`bar`"_s, u"<p><code>foo\\</code>bar`</p>"_s},
        {u"``foo`bar``"_s, u"<p><code>foo`bar</code></p>"_s},
        {u"` foo `` bar `"_s, u"<p><code>foo `` bar</code></p>"_s},
        {u"*foo`*`"_s, u"<p>*foo<code>*</code></p>"_s},
        {u"[not a `link](/foo`)"_s, u"<p>[not a <code>link](/foo</code>)</p>"_s},
        {u"`<a href=\"`\">`"_s, u"<p><code>&lt;a href=&quot;</code>&quot;&gt;`</p>"_s},
        {u"`<http://foo.bar.`baz>`"_s, u"<p><code>&lt;http://foo.bar.</code>baz&gt;`</p>"_s},
        {u"<http://foo.bar.`baz>`"_s, u"<p><a href=\"http://foo.bar.%60baz\">http://foo.bar.`baz</a>`</p>"_s},
        {u"```foo``"_s, u"<p>```foo``</p>"_s},
        {u"`foo"_s, u"<p>`foo</p>"_s},
        {u"`foo``bar``"_s, u"<p>`foo<code>bar</code></p>"_s},
    });
}

// Examples from the CommonMark reference's section on emphasis and strong emphasis.
TEST(MarkdownInline, CommonMarkEmphasis)
{
    // A star can open or close inside a word and an underscore cannot: "5*6*78" has emphasis,
    // "5_6_78" has none. Markers left over stay text, as the first star of "**foo*". When a marker
    // could both open and close, lengths that add up to a multiple of 3 do not pair unless both
    // are multiples of 3. In "*foo**bar*" 1 and 2 make 3, so the double star stays text; in
    // "foo******bar*********baz" 6 and 9 may pair, leaving three stars over.
    expectExamples({
        {u"*foo bar*"_s, u"<p><em>foo bar</em></p>"_s},
        {u"a * foo bar*"_s, u"<p>a * foo bar*</p>"_s},
        {u"a*\"foo\"*"_s, u"<p>a*&quot;foo&quot;*</p>"_s},
        {u"*\u00a0a\u00a0*"_s, u"<p>*\u00a0a\u00a0*</p>"_s},
        {u"foo*bar*"_s, u"<p>foo<em>bar</em></p>"_s},
        {u"5*6*78"_s, u"<p>5<em>6</em>78</p>"_s},
        {u"_foo bar_"_s, u"<p><em>foo bar</em></p>"_s},
        {u"_ foo bar_"_s, u"<p>_ foo bar_</p>"_s},
        {u"a_\"foo\"_"_s, u"<p>a_&quot;foo&quot;_</p>"_s},
        {u"foo_bar_"_s, u"<p>foo_bar_</p>"_s},
        {u"5_6_78"_s, u"<p>5_6_78</p>"_s},
        {u"пристаням_стремятся_"_s, u"<p>пристаням_стремятся_</p>"_s},
        {u"aa_\"bb\"_cc"_s, u"<p>aa_&quot;bb&quot;_cc</p>"_s},
        {u"foo-_(bar)_"_s, u"<p>foo-<em>(bar)</em></p>"_s},
        {u"_foo*"_s, u"<p>_foo*</p>"_s},
        {u"*foo bar *"_s, u"<p>*foo bar *</p>"_s},
        {u"*foo bar\n*"_s, u"<p>*foo bar\n*</p>"_s},
        {u"*(*foo)"_s, u"<p>*(*foo)</p>"_s},
        {u"*(*foo*)*"_s, u"<p><em>(<em>foo</em>)</em></p>"_s},
        {u"*foo*bar"_s, u"<p><em>foo</em>bar</p>"_s},
        {u"_foo bar _"_s, u"<p>_foo bar _</p>"_s},
        {u"_(_foo)"_s, u"<p>_(_foo)</p>"_s},
        {u"_(_foo_)_"_s, u"<p><em>(<em>foo</em>)</em></p>"_s},
        {u"_foo_bar"_s, u"<p>_foo_bar</p>"_s},
        {u"_foo_bar_baz_"_s, u"<p><em>foo_bar_baz</em></p>"_s},
        {u"_(bar)_."_s, u"<p><em>(bar)</em>.</p>"_s},
        {u"**foo bar**"_s, u"<p><strong>foo bar</strong></p>"_s},
        {u"** foo bar**"_s, u"<p>** foo bar**</p>"_s},
        {u"a**\"foo\"**"_s, u"<p>a**&quot;foo&quot;**</p>"_s},
        {u"foo**bar**"_s, u"<p>foo<strong>bar</strong></p>"_s},
        {u"__foo bar__"_s, u"<p><strong>foo bar</strong></p>"_s},
        {u"__\nfoo bar__"_s, u"<p>__\nfoo bar__</p>"_s},
        {u"foo__bar__"_s, u"<p>foo__bar__</p>"_s},
        {u"__foo, __bar__, baz__"_s, u"<p><strong>foo, <strong>bar</strong>, baz</strong></p>"_s},
        {u"foo-__(bar)__"_s, u"<p>foo-<strong>(bar)</strong></p>"_s},
        {u"**foo bar **"_s, u"<p>**foo bar **</p>"_s},
        {u"**(**foo)"_s, u"<p>**(**foo)</p>"_s},
        {u"*(**foo**)*"_s, u"<p><em>(<strong>foo</strong>)</em></p>"_s},
        {u"**foo \"*bar*\" foo**"_s, u"<p><strong>foo &quot;<em>bar</em>&quot; foo</strong></p>"_s},
        {u"**foo**bar"_s, u"<p><strong>foo</strong>bar</p>"_s},
        {u"__(__foo)"_s, u"<p>__(__foo)</p>"_s},
        {u"__foo__bar__baz__"_s, u"<p><strong>foo__bar__baz</strong></p>"_s},
        {u"*foo [bar](/url)*"_s, u"<p><em>foo <a href=\"/url\">bar</a></em></p>"_s},
        {u"_foo __bar__ baz_"_s, u"<p><em>foo <strong>bar</strong> baz</em></p>"_s},
        {u"__foo_ bar_"_s, u"<p><em><em>foo</em> bar</em></p>"_s},
        {u"*foo**bar**baz*"_s, u"<p><em>foo<strong>bar</strong>baz</em></p>"_s},
        {u"*foo**bar*"_s, u"<p><em>foo**bar</em></p>"_s},
        {u"***foo** bar*"_s, u"<p><em><strong>foo</strong> bar</em></p>"_s},
        {u"*foo**bar***"_s, u"<p><em>foo<strong>bar</strong></em></p>"_s},
        {u"foo***bar***baz"_s, u"<p>foo<em><strong>bar</strong></em>baz</p>"_s},
        {u"foo******bar*********baz"_s,
         u"<p>foo<strong><strong><strong>bar</strong></strong></strong>***baz</p>"_s},
        {u"*foo **bar *baz* bim** bop*"_s,
         u"<p><em>foo <strong>bar <em>baz</em> bim</strong> bop</em></p>"_s},
        {u"** is not an empty emphasis"_s, u"<p>** is not an empty emphasis</p>"_s},
        {u"**** is not an empty strong emphasis"_s, u"<p>**** is not an empty strong emphasis</p>"_s},
        {u"____foo__ bar__"_s, u"<p><strong><strong>foo</strong> bar</strong></p>"_s},
        {u"***foo* bar**"_s, u"<p><strong><em>foo</em> bar</strong></p>"_s},
        {u"foo *\\**"_s, u"<p>foo <em>*</em></p>"_s},
        {u"foo *****"_s, u"<p>foo *****</p>"_s},
        {u"**foo*"_s, u"<p>*<em>foo</em></p>"_s},
        {u"*foo**"_s, u"<p><em>foo</em>*</p>"_s},
        {u"****foo*"_s, u"<p>***<em>foo</em></p>"_s},
        {u"*foo****"_s, u"<p><em>foo</em>***</p>"_s},
        {u"foo __\\___"_s, u"<p>foo <strong>_</strong></p>"_s},
        {u"___foo__"_s, u"<p>_<strong>foo</strong></p>"_s},
        {u"_foo____"_s, u"<p><em>foo</em>___</p>"_s},
        {u"*_foo_*"_s, u"<p><em><em>foo</em></em></p>"_s},
        {u"******foo******"_s, u"<p><strong><strong><strong>foo</strong></strong></strong></p>"_s},
        {u"***foo***"_s, u"<p><em><strong>foo</strong></em></p>"_s},
        {u"*foo _bar* baz_"_s, u"<p><em>foo _bar</em> baz_</p>"_s},
        {u"*foo __bar *baz bim__ bam*"_s, u"<p><em>foo <strong>bar *baz bim</strong> bam</em></p>"_s},
        {u"**foo **bar baz**"_s, u"<p>**foo <strong>bar baz</strong></p>"_s},
        {u"*foo *bar baz*"_s, u"<p>*foo <em>bar baz</em></p>"_s},
        {u"*[bar*](/url)"_s, u"<p>*<a href=\"/url\">bar*</a></p>"_s},
        {u"_foo [bar_](/url)"_s, u"<p>_foo <a href=\"/url\">bar_</a></p>"_s},
        {u"*a `*`*"_s, u"<p><em>a <code>*</code></em></p>"_s},
        {u"**a<http://foo.bar/?q=**>"_s,
         u"<p>**a<a href=\"http://foo.bar/?q=**\">http://foo.bar/?q=**</a></p>"_s},
        {u"~~Hi~~ Hello, world!"_s, u"<p><del>Hi</del> Hello, world!</p>"_s},
    });
}

// Examples from the CommonMark reference's sections on links and autolinks.
TEST(MarkdownInline, CommonMarkLinks)
{
    // Links do not nest: once the inner link of "[foo [bar](/uri)](/uri)" is made, the outer
    // brackets are text. Code spans and autolinks bind tighter than brackets, so a "]" inside them
    // closes nothing. A bare target may hold balanced parentheses but no space or line break; the
    // angle form allows spaces. Titles must be well formed for the link to count, yet a run does
    // not keep them. An e-mail autolink gains "mailto:" in its target but not in its text, and a
    // one-letter scheme such as "m:" makes no autolink.
    expectExamples({
        {u"[link](/uri \"title\")"_s, u"<p><a href=\"/uri\">link</a></p>"_s},
        {u"[link](/uri)"_s, u"<p><a href=\"/uri\">link</a></p>"_s},
        {u"[link](/my uri)"_s, u"<p>[link](/my uri)</p>"_s},
        {u"[link](</my uri>)"_s, u"<p><a href=\"/my%20uri\">link</a></p>"_s},
        {u"[link](foo\nbar)"_s, u"<p>[link](foo\nbar)</p>"_s},
        {u"[link](<foo\nbar>)"_s, u"<p>[link](<foo\nbar>)</p>"_s},
        {u"[a](<b)c>)"_s, u"<p><a href=\"b)c\">a</a></p>"_s},
        {u"[link](<foo\\>)"_s, u"<p>[link](&lt;foo&gt;)</p>"_s},
        {u"[link](\\(foo\\))"_s, u"<p><a href=\"(foo)\">link</a></p>"_s},
        {u"[link](foo(and(bar)))"_s, u"<p><a href=\"foo(and(bar))\">link</a></p>"_s},
        {u"[link](foo\\(and\\(bar\\))"_s, u"<p><a href=\"foo(and(bar)\">link</a></p>"_s},
        {u"[link](<foo(and(bar)>)"_s, u"<p><a href=\"foo(and(bar)\">link</a></p>"_s},
        {u"[link](foo\\)\\:)"_s, u"<p><a href=\"foo):\">link</a></p>"_s},
        {u"[link](#fragment)"_s, u"<p><a href=\"#fragment\">link</a></p>"_s},
        {u"[link](http://example.com?foo=3#frag)"_s,
         u"<p><a href=\"http://example.com?foo=3#frag\">link</a></p>"_s},
        {u"[link](foo\\bar)"_s, u"<p><a href=\"foo%5Cbar\">link</a></p>"_s},
        {u"[link](\"title\")"_s, u"<p><a href=\"%22title%22\">link</a></p>"_s},
        {u"[link](/url 'title')"_s, u"<p><a href=\"/url\">link</a></p>"_s},
        {u"[link](/url (title))"_s, u"<p><a href=\"/url\">link</a></p>"_s},
        {u"[link](/url\u00a0\"title\")"_s, u"<p><a href=\"/url%C2%A0%22title%22\">link</a></p>"_s},
        {u"[link](/url \"title \"and\" title\")"_s,
         u"<p>[link](/url &quot;title &quot;and&quot; title&quot;)</p>"_s},
        {u"[link](   /uri\n  \"title\"  )"_s, u"<p><a href=\"/uri\">link</a></p>"_s},
        {u"[link] (/uri)"_s, u"<p>[link] (/uri)</p>"_s},
        {u"[link [foo [bar]]](/uri)"_s, u"<p><a href=\"/uri\">link [foo [bar]]</a></p>"_s},
        {u"[link] bar](/uri)"_s, u"<p>[link] bar](/uri)</p>"_s},
        {u"[link [bar](/uri)"_s, u"<p>[link <a href=\"/uri\">bar</a></p>"_s},
        {u"[link \\[bar](/uri)"_s, u"<p><a href=\"/uri\">link [bar</a></p>"_s},
        {u"[link *foo **bar** `#`*](/uri)"_s,
         u"<p><a href=\"/uri\">link <em>foo <strong>bar</strong> <code>#</code></em></a></p>"_s},
        {u"[foo [bar](/uri)](/uri)"_s, u"<p>[foo <a href=\"/uri\">bar</a>](/uri)</p>"_s},
        {u"[foo *[bar [baz](/uri)](/uri)*](/uri)"_s,
         u"<p>[foo <em>[bar <a href=\"/uri\">baz</a>](/uri)</em>](/uri)</p>"_s},
        {u"*[foo*](/uri)"_s, u"<p>*<a href=\"/uri\">foo*</a></p>"_s},
        {u"[foo *bar](baz*)"_s, u"<p><a href=\"baz*\">foo *bar</a></p>"_s},
        {u"*foo [bar* baz]"_s, u"<p><em>foo [bar</em> baz]</p>"_s},
        {u"[foo`](/uri)`"_s, u"<p>[foo<code>](/uri)</code></p>"_s},
        {u"[foo<http://example.com/?search=](uri)>"_s,
         u"<p>[foo<a href=\"http://example.com/?search=%5D(uri)\">http://example.com/?search=](uri)</a></p>"_s},
        {u"<http://foo.bar.baz>"_s, u"<p><a href=\"http://foo.bar.baz\">http://foo.bar.baz</a></p>"_s},
        {u"<irc://foo.bar:2233/baz>"_s,
         u"<p><a href=\"irc://foo.bar:2233/baz\">irc://foo.bar:2233/baz</a></p>"_s},
        {u"<foo@bar.example.com>"_s,
         u"<p><a href=\"mailto:foo@bar.example.com\">foo@bar.example.com</a></p>"_s},
        {u"<http://foo.bar/baz bim>"_s, u"<p>&lt;http://foo.bar/baz bim&gt;</p>"_s},
        {u"<m:abc>"_s, u"<p>&lt;m:abc&gt;</p>"_s},
        {u"<>"_s, u"<p>&lt;&gt;</p>"_s},
        {u"http://example.com"_s, u"<p>http://example.com</p>"_s},
    });
}

// What the CommonMark reference leaves to the application: nothing is read as HTML, entities stay as written,
// and every other backslash stays a backslash.
TEST(MarkdownInline, EverythingElseStaysPlainText)
{
    // A backslash is dropped only before punctuation, so "\\*" becomes a star while "\\a" keeps
    // both characters. Strikethrough needs exactly two tildes here: the single ones in "3~5일,
    // 7~9일" and the triple ones stay text. An image's own brackets make no link, but a link inside
    // them still does, and escaping the "!" turns what follows back into an ordinary link.
    expectExamples({
        {u"<b>bold</b> & <script>x</script>"_s,
         u"&lt;b&gt;bold&lt;/b&gt; &amp; &lt;script&gt;x&lt;/script&gt;"_s},
        {u"&amp; &lt;"_s, u"&amp;amp; &amp;lt;"_s},
        {u"\\*not\\* \\a \\"_s, u"*not* \\a \\"_s},
        {u"[ref] and [ref][x]"_s, u"[ref] and [ref][x]"_s},
        {u"# not a heading"_s, u"# not a heading"_s},
        {u"API를 **호출**합니다"_s, u"API를 <strong>호출</strong>합니다"_s},
        {u"3~5일, 7~9일"_s, u"3~5일, 7~9일"_s},
        {u"~~~a~~~"_s, u"~~~a~~~"_s},
        {u"[이슈](issues/ISS-002-login.md)"_s, u"<a href=\"issues/ISS-002-login.md\">이슈</a>"_s},
        // Images are not read: neither a picture nor a link to one.
        {u"![screen](/tmp/shot.png)"_s, u"![screen](/tmp/shot.png)"_s},
        {u"![[a](b)](c)"_s, u"![<a href=\"b\">a</a>](c)"_s},
        {u"\\![a](b)"_s, u"!<a href=\"b\">a</a>"_s},
        {u"[x ![y] z](u)"_s, u"<a href=\"u\">x ![y] z</a>"_s},
    });
}

TEST(MarkdownInline, PlainDropsMarkupAndTargets)
{
    // Only the text of each run survives: the target "d" disappears, while the autolink's address
    // stays because it is also the visible text.
    EXPECT_EQ(MarkdownInline::plain(u"**a** `b` [c](d) <https://e>"_s), u"a b c https://e"_s);
    EXPECT_EQ(MarkdownInline::plain(u""_s), QString());
}

TEST(MarkdownInline, HostileNestingStaysFast)
{
    // Each of these would take quadratic time or deep recursion in a naive reader.
    const QString texts[] = {
        u"*a "_s.repeated(20000) + u"a*"_s.repeated(20000),
        u"[]("_s.repeated(20000),
        u"` ``"_s.repeated(20000),
        u"[a](b \""_s.repeated(20000),
        QString(40000, u'['),
        u"<a:"_s.repeated(20000),
        QString(40000, u'[') + u"[a](b)"_s.repeated(5000),
    };
    // Nothing here measures time: slowness shows in how long the test runs, and deep recursion as
    // a crash. The assertion only makes sure that text came out.
    for (const QString& text : texts) {
        const QList<InlineRun> runs = MarkdownInline::runs(text);
        QString joined;
        for (const InlineRun& r : runs)
            joined += r.text;
        EXPECT_FALSE(joined.isEmpty());
    }
    // Every link closes the brackets still open before it; each of them is closed only once.
    const QList<InlineRun> links = MarkdownInline::runs(QString(40000, u'[') + u"[a](b)"_s.repeated(5000));
    InlineRun opened;
    // The unmatched brackets come back as text, joined into one run without attributes.
    opened.text = QString(40000, u'[');
    InlineRun linked;
    // All 5,000 links share the target "b" and touch each other, so they too merge into a single
    // run of 5,000 letters.
    linked.text = QString(5000, u'a');
    linked.link = u"b"_s;
    // The extra parentheses are needed because braces do not stop the macro from splitting its
    // arguments at the comma.
    EXPECT_EQ(links, (QList<InlineRun>{opened, linked}));
}
