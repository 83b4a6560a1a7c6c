/*
 * Tests how a chat reply in Markdown is split into widgets, shown, clicked, measured and copied.
 * Most view tests set a text, fetch the widgets from the layout with children() and check their
 * types or send them real mouse clicks. Clicks need a laid-out widget, so showAt() comes before
 * clickLink() and clickLabelLink(). Links are watched at two ends: the view's own handler, and
 * DesktopOpens, which catches what would otherwise reach the desktop. The tests of
 * SelectableMarkdownText work on the text widget alone, without the view around it.
 */
#include <markdown/EmojiPictures.h>
#include <ui/markdown/ChatResponseView.h>
#include <ui/markdown/MarkdownText.h>
#include <ui/markdown/SelectableMarkdownText.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A table is what makes the view add a MarkdownText beside its text widgets. The link opens the
// first body cell, where clickLabelLink() expects it, and its target is a relative path.
const QString table = u"| 이름 | 상태 |\n|---|---|\n| [로그인](issues/ISS-002-login.md) | 진행 중 |"_s;

// Records every URL handed to the desktop, to prove that nothing was opened behind the handler's back.
class DesktopOpens : public QObject {
    Q_OBJECT
public:
    DesktopOpens()
    {
        // The slot is found by its name, so "open" has to stay a slot of a class with Q_OBJECT.
        // Handlers are registered for the whole process, which is why the destructor takes them
        // back.
        for (const QString& scheme : {u"https"_s, u"http"_s, u"file"_s})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopOpens() override
    {
        for (const QString& scheme : {u"https"_s, u"http"_s, u"file"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

QList<QWidget*> children(ChatResponseView& view)
{
    QList<QWidget*> out;
    // Layout order is the order in the reply, so the tests can index the result: 0 is the text
    // before the table, 1 the table.
    for (int i = 0; i < view.layout()->count(); ++i)
        out.append(view.layout()->itemAt(i)->widget());
    return out;
}

void showAt(QWidget& w, int width)
{
    w.resize(width, 10);
    w.show();
    // The width is set first, then the height that belongs to it; a widget without a height for
    // its width falls back to its size hint. The events are run so that positions are final before
    // a click is aimed.
    w.resize(width, w.heightForWidth(width) > 0 ? w.heightForWidth(width) : w.sizeHint().height());
    QApplication::processEvents();
}

// Clicks the middle of the first character that carries `href`.
void clickLink(SelectableMarkdownText& text, const QString& href)
{
    for (QTextBlock b = text.document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            // A link is found by the format of its text, so `href` has to be spelled as in the
            // Markdown, even when it is no valid URL.
            if (it.fragment().charFormat().anchorHref() != href)
                continue;
            QTextCursor c(text.document());
            c.setPosition(it.fragment().position());
            // cursorRect() gives the thin caret before the character, in viewport coordinates.
            // Three pixels to the right lies inside the character, and the click goes to the
            // viewport for the same reason.
            const QRect r = text.cursorRect(c);
            const QPoint at(r.left() + 3, r.center().y());
            QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, at);
            return;
        }
    }
    ADD_FAILURE() << "no link " << href.toStdString();
}

QLabel* labelWithLink(QWidget& root)
{
    // Takes the first label whose rich text holds a link, or null, which the callers assert
    // against.
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text().contains(u"<a href"_s))
            return label;
    }
    return nullptr;
}

void clickLabelLink(QLabel& label)
{
    // Aims three pixels from the left and half a line below the top margin, so the link has to
    // start the label's first line. With a margin of 4 and a line height of 16, y is 12.
    const QPoint at(3, label.contentsMargins().top() + label.fontMetrics().height() / 2);
    QTest::mouseClick(&label, Qt::LeftButton, {}, at);
}

} // namespace

TEST(ChatResponseView, StretchesByKindAndPosition)
{
    ChatResponseView view;
    // A paragraph and a list share one text widget; a table is what splits a reply.
    view.setText(u"just text\n\n- and a list"_s);
    ASSERT_EQ(children(view).size(), 1);
    EXPECT_TRUE(qobject_cast<SelectableMarkdownText*>(children(view)[0]));

    view.setText(u"intro\n"_s + table + u"\noutro"_s);
    const QList<QWidget*> three = children(view);
    ASSERT_EQ(three.size(), 3);
    EXPECT_TRUE(qobject_cast<SelectableMarkdownText*>(three[0]));
    EXPECT_TRUE(qobject_cast<MarkdownText*>(three[1]));
    EXPECT_TRUE(qobject_cast<SelectableMarkdownText*>(three[2]));
    EXPECT_EQ(view.layout()->spacing(), 10);

    view.setText(table);
    ASSERT_EQ(children(view).size(), 1);
    auto* only = qobject_cast<MarkdownText*>(children(view)[0]);
    ASSERT_TRUE(only);
    // A table alone still has diagrams switched off, as in any chat reply.
    EXPECT_FALSE(only->renderMermaid());
}

TEST(ChatResponseView, MermaidIsShownAsCode)
{
    int diagrams = 0;
    // The factory is shared by all MarkdownText objects and refers to a local counter, so it has
    // to be reset before this test returns.
    MarkdownText::setDiagramFactory([&](const QString&, QWidget* parent) {
        ++diagrams;
        return new QWidget(parent);
    });
    ChatResponseView view;
    view.setText(u"```mermaid\ngraph TD\n  A-->B\n```\n"_s + table);
    auto* text = qobject_cast<SelectableMarkdownText*>(children(view)[0]);
    ASSERT_TRUE(text);
    // The fence and the word "mermaid" are gone and the source is left, as for other code.
    EXPECT_EQ(text->document()->toPlainText(), u"graph TD\n  A-->B"_s);
    EXPECT_EQ(diagrams, 0);

    // The document preview, asked for diagrams, does use the factory.
    MarkdownText preview;
    preview.setRenderMermaid(true);
    preview.setText(u"```mermaid\ngraph TD\n```\n\n```Mermaid\nx\n```"_s);
    // The two fences differ in the case of the language name, and one diagram is expected from the
    // pair.
    EXPECT_EQ(diagrams, 1);
    MarkdownText::setDiagramFactory({});
}

TEST(ChatResponseView, LinkClicksGoToTheHandlerOnly)
{
    DesktopOpens desktop;
    QList<QUrl> handled;
    ChatResponseView view;
    view.setOnLink([&](const QUrl& url) { handled.append(url); });
    // Three targets: a proper address, one whose bracket is not closed and so cannot be parsed,
    // and a bare fragment.
    view.setText(u"See [docs](https://example.com/a), [bad](http://[::1) and [here](#section)\n"_s + table);
    showAt(view, 500);
    auto* text = qobject_cast<SelectableMarkdownText*>(children(view)[0]);
    ASSERT_TRUE(text);

    clickLink(*text, u"https://example.com/a"_s);
    // Comparing the whole list also shows that one click was not delivered twice.
    ASSERT_EQ(handled, (QList<QUrl>{QUrl(u"https://example.com/a"_s)}));

    clickLink(*text, u"http://[::1"_s); // not a URL: swallowed
    EXPECT_EQ(handled.size(), 1);

    clickLink(*text, u"#section"_s); // the handler decides, the browser does not scroll on its own
    ASSERT_EQ(handled.size(), 2);
    // takeLast() removes the entry again, so the list is back to one and the click in the table
    // cell below makes it two, at index 1.
    EXPECT_EQ(handled.takeLast(), QUrl(u"#section"_s));

    QLabel* cell = labelWithLink(*children(view)[1]);
    ASSERT_TRUE(cell);
    clickLabelLink(*cell);
    ASSERT_EQ(handled.size(), 2);
    EXPECT_EQ(handled[1], QUrl(u"issues/ISS-002-login.md"_s));
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST(ChatResponseView, WithoutAHandlerClicksDoNothing)
{
    DesktopOpens desktop;
    ChatResponseView view;
    view.setText(u"See [docs](https://example.com/a)\n"_s + table);
    showAt(view, 500);
    auto* text = qobject_cast<SelectableMarkdownText*>(children(view)[0]);
    ASSERT_TRUE(text);
    const QString before = text->document()->toPlainText();
    clickLink(*text, u"https://example.com/a"_s);
    QLabel* cell = labelWithLink(*children(view)[1]);
    ASSERT_TRUE(cell);
    clickLabelLink(*cell);
    // Gives anything the clicks may have queued the chance to run, so that the checks below would
    // see it.
    QApplication::processEvents();
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(text->document()->toPlainText(), before); // the browser did not navigate
    // An empty source means that the browser was not made to load the link as a document.
    EXPECT_TRUE(text->source().isEmpty());
}

TEST(SelectableMarkdownText, HeightIsMeasuredOncePerTextAndWidth)
{
    SelectableMarkdownText text;
    // No width, no height: zero and negative widths give 0 instead of a layout.
    EXPECT_EQ(text.heightForWidth(0), 0);
    EXPECT_EQ(text.heightForWidth(-5), 0);
    const QString reply = u"A paragraph long enough to wrap at a narrow width, and then some more words."_s;
    text.setMarkdownText(reply);
    const int narrow = text.heightForWidth(120);
    const int wide = text.heightForWidth(900);
    EXPECT_GT(narrow, wide);
    // Asked again after another width was measured, the first width must give the same height.
    EXPECT_EQ(text.heightForWidth(120), narrow);

    int changes = 0;
    // The signal reports every edit of the document, so a count of 0 proves that nothing was
    // rebuilt.
    QObject::connect(text.document(), &QTextDocument::contentsChange, [&](int, int, int) { ++changes; });
    text.setMarkdownText(reply);
    EXPECT_EQ(changes, 0); // the same text leaves the document alone
    text.setMarkdownText(reply + u"\n\nA second paragraph."_s);
    EXPECT_GT(changes, 0);
    EXPECT_GT(text.heightForWidth(900), wide); // the cache was emptied with the new text
}

TEST(SelectableMarkdownText, ReplyHtmlIsShownAsText)
{
    SelectableMarkdownText text;
    text.setMarkdownText(u"<b>not bold</b> <img src=\"file:///etc/passwd\">"_s);
    // Had the tags been parsed, the plain text would have lost them, and the image would have
    // become an object in the document.
    EXPECT_EQ(text.document()->toPlainText(), u"<b>not bold</b> <img src=\"file:///etc/passwd\">"_s);
    EXPECT_TRUE(text.isReadOnly());
}

// Renders a typical reply offscreen to a PNG for a person to look at.
TEST(ChatResponseView, ScreenshotOfAReply)
{
    const QFont original = QApplication::font();
    QApplication::setFont(QFont(u"DejaVu Sans"_s, 10));
    ChatResponseView view;
    view.setText(
        u"# 로그인 오류 분석\n\n"
        u"The **session token** expires after `30m`, so the\nAPI\n를 다시 호출해야 합니다. "
        u"See [the issue](issues/ISS-002-login.md) or <https://example.com/docs>.\n\n"
        u"## 해야 할 일\n\n"
        u"1. Reproduce with `curl`\n2. Fix the refresh\n   - keep the *old* token\n   - ~~retry forever~~\n"
        u"3. Add a test\n\n"
        u"- [x] 원인 찾기\n- [ ] 수정 배포\n\n"
        u"```cpp\nif (token.expired()) {\n    refresh(); // 갱신\n}\n```\n\n"
        u"> 참고: 토큰은 서버 시간 기준입니다.\n> > nested note\n\n"
        u"| 파일 | 변경 | 상태 |\n|---|---|---|\n| `auth.cpp` | 갱신 로직 | 완료 |\n"
        u"| 로그인화면.qml | 오류 문구 | **진행 중** |\n\n"
        u"---\n\n마지막 줄입니다."_s);
    showAt(view, 640);
    const QImage image = view.grab().toImage();
    // The name is fixed, so each run replaces the picture of the one before.
    const QString path = QDir::temp().filePath(u"vorn-chat-reply.png"_s);
    ASSERT_TRUE(image.save(path));
    // showAt() starts from a height of 10, so this fails if the view did not grow to fit the
    // reply.
    EXPECT_GT(image.height(), 400);
    QApplication::setFont(original);
}

#include "ChatResponseViewTest.moc"

// A reply full of emoji: laid out as tall as the same text with its emoji left to the colour font, drawn
// with its emoji (not blanks), copied as written, and measured at a new width without the colour font
// being asked for its glyphs again (the document holds no emoji of its own).
TEST(SelectableMarkdownText, EmojiAreShownMeasuredAndCopiedAsWritten)
{
    // Besides single characters the line has a bold emoji, a keycap and a flag; the last two are
    // made of several code points and must be treated as one.
    const QString line =
        u"✅ 항목 확인 🎉 🚀 다음 단계 🔥👍 **굵게 🐛** 끝 1️⃣ 🇰🇷"_s;
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << line;
    const QString text = lines.join(u"\n\n"_s);
    SelectableMarkdownText view;
    view.setMarkdownText(text);
    view.resize(420, view.heightForWidth(420));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QString shown = view.document()->toPlainText();
    // The document must not hold the emoji as characters, or the colour font would be asked for
    // them while measuring.
    for (const QString& emoji : {u"✅"_s, u"🎉"_s, u"🐛"_s, u"1️⃣"_s, u"🇰🇷"_s})
        EXPECT_FALSE(shown.contains(emoji)) << "laid out by the colour font: " << emoji.toStdString();
    // As tall as the words with their emoji drawn by the font, at two widths.
    for (const int width : {420, 640}) {
        SCOPED_TRACE(width);
        QTextDocument plain;
        plain.setDefaultFont(view.document()->defaultFont());
        plain.setDocumentMargin(0);
        QTextDocument written;
        written.setDocumentMargin(0);
        written.setDefaultFont(view.document()->defaultFont());
        // Works on a clone, so that setting a width does not disturb the layout of the view under
        // test.
        std::unique_ptr<QTextDocument> copy(view.document()->clone());
        copy->setTextWidth(width);
        // The same blocks and formats with the emoji back in: what the document would be without pictures.
        QTextCursor(&written).insertFragment(QTextDocumentFragment(copy.get()));
        EmojiPictures::restore(written);
        written.setTextWidth(width);
        // The widget's height is taken to be 2 pixels more than its document's, with 2 pixels of
        // tolerance: for a reference of 500, anything from 500 to 504 passes.
        EXPECT_NEAR(view.heightForWidth(width) - 2, written.size().height(), 2.0);
    }

    // Drawn: each line shows colour where the emoji stand, as the font draws them.
    const QImage picture = view.viewport()->grab().toImage();
    int coloured = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Grey and black text has channels close together, coloured pixels do not: (200, 40,
            // 40) differs by 160 and counts, (120, 120, 120) does not. The limit below is a total
            // of 800, or 40 for each of the 20 lines on average.
            coloured += std::abs(c.red() - c.green()) > 60 || std::abs(c.green() - c.blue()) > 60;
        }
    EXPECT_GT(coloured, 20 * 40) << "the emoji were drawn";

    // Copied as written, all of it or a part.
    view.selectAll();
    view.copy();
    const QString copied = QApplication::clipboard()->text();
    // One of each in every line, so 20 copies show that none was lost or doubled.
    EXPECT_EQ(copied.count(u"🐛"_s), 20);
    EXPECT_EQ(copied.count(u"🇰🇷"_s), 20);
    EXPECT_EQ(copied.count(u"1️⃣"_s), 20);
    // This character marks the place of a picture in a document and must not reach the clipboard.
    EXPECT_FALSE(copied.contains(QChar::ObjectReplacementCharacter));
    QTextCursor part(view.document());
    part.setPosition(0);
    // Selects the first paragraph alone. The expected text has no asterisks, because bold is a
    // format in the document and not part of its text.
    part.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view.setTextCursor(part);
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(),
              u"✅ 항목 확인 🎉 🚀 다음 단계 🔥👍 굵게 🐛 끝 1️⃣ 🇰🇷"_s);
}
