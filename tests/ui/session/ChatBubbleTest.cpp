/*
 * Builds chat bubbles from hand-made messages and checks what they show, say to a screen reader
 * and measure. A message's role, text and flags decide which piece a bubble holds: spinner,
 * streamed text, markdown reply, error, activity note or tool row. Giving the same bubble a
 * changed message moves it from one piece to the next. Most layout tests place the bubble by hand,
 * taking its height from `heightForWidth` for the chosen width, then process events before reading
 * geometry or pixels. Some tests compare drawn pictures, and a few save them to a folder named by
 * an environment variable.
 */
#include <ui/kit/MessageContextChip.h>
#include <ui/kit/PlainTextView.h>
#include <ui/kit/Spinner.h>
#include <ui/kit/ViewStyle.h>
#include <ui/markdown/ChatResponseView.h>
#include <ui/session/ChatBubble.h>
#include <ui/session/ToolActivityRow.h>

#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ChatMessage message(ChatMessage::Role role, const QString& text, bool streaming = false, bool isError = false)
{
    ChatMessage m;
    // Every call makes a new id, so a test that updates a message must change and pass on the same
    // object, not build a second one.
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    m.streaming = streaming;
    m.isError = isError;
    return m;
}

QString repeated(const QString& unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

TEST(ChatBubble, ErrorTextIsClippedAt4000Characters)
{
    const QString cut = u"\n… (이후 "_s;
    // There is no slack at the limit: 4000 characters pass whole, and a single one more already
    // brings the cut and its note.
    EXPECT_EQ(ChatBubble::clippedErrorText(repeated(u"a"_s, 4000)), repeated(u"a"_s, 4000));
    EXPECT_EQ(ChatBubble::clippedErrorText(repeated(u"a"_s, 4001)),
              repeated(u"a"_s, 4000) + cut + u"1자 생략)"_s);
    // Characters of several code points count once: a thumb with a skin tone, a syllable written as jamo.
    for (const QString& unit : {u"👍🏽"_s, u"\u1112\u1161\u11AB"_s, u"한"_s}) {
        // The toned thumb takes four UTF-16 units and the jamo syllable three, so
        // `QString::size()` would give 16000 and 12000 for 4000 of them. Counting units would cut
        // these texts far too early, and could split a character in two.
        EXPECT_EQ(ChatBubble::clippedErrorText(repeated(unit, 4000)), repeated(unit, 4000));
        EXPECT_EQ(ChatBubble::clippedErrorText(repeated(unit, 4012)),
                  repeated(unit, 4000) + cut + u"12자 생략)"_s);
    }
}

TEST(ChatBubble, UserBubbleShowsTextAndAttachmentChips)
{
    // `textShown` is false for a message of attachments alone, which must have no empty text box
    // above its chips.
    struct Case {
        QString text;
        QStringList attachments;
        QString label;
        bool textShown;
    };
    const Case cases[] = {
        {u""_s,
         {u"/home/me/스크린샷 1.png"_s, u"/tmp/notes.txt"_s},
         u"나, 첨부: 스크린샷 1.png, notes.txt"_s,
         false},
        {u"빌드가 깨졌어요"_s, {}, u"나: 빌드가 깨졌어요"_s, true},
        {u"이 파일 봐줘"_s, {u"/tmp/a.log"_s}, u"나: 이 파일 봐줘, 첨부: a.log"_s, true},
    };
    for (const Case& c : cases) {
        ChatBubble bubble;
        ChatMessage m = message(ChatMessage::Role::user, c.text);
        m.attachments = c.attachments;
        bubble.setMessage(m);
        // The label names attachments by file name only, without their folder, and leaves out the
        // text part when there is no text.
        EXPECT_EQ(bubble.accessibleName(), c.label);
        const auto texts = bubble.findChildren<PlainTextView*>();
        EXPECT_EQ(!texts.isEmpty(), c.textShown) << c.label.toStdString();
        if (c.textShown) {
            EXPECT_EQ(texts.first()->text(), c.text);
        }
        const auto chips = bubble.findChildren<MessageContextChip*>();
        // Stops the test before the loop indexes both lists. Chips stand in the order of the
        // attachments, and each tooltip holds its whole path, HTML-escaped.
        ASSERT_EQ(chips.size(), c.attachments.size());
        for (qsizetype i = 0; i < chips.size(); ++i)
            EXPECT_TRUE(chips.at(i)->toolTip().contains(c.attachments.at(i).toHtmlEscaped()));
    }
}

TEST(ChatBubble, AttachmentTooltipShowsMarkupAsText)
{
    ChatBubble bubble;
    ChatMessage m = message(ChatMessage::Role::user, {});
    m.attachments = {u"/tmp/<img src=x onerror=1>.png"_s};
    bubble.setMessage(m);
    const auto chips = bubble.findChildren<MessageContextChip*>();
    ASSERT_EQ(chips.size(), 1);
    // Reads the tooltip as rich text and takes back the plain text. Had the path gone in
    // unescaped, `<img ...>` would be parsed as an image and be missing from the result.
    QTextDocument shown;
    shown.setHtml(chips.first()->toolTip());
    EXPECT_EQ(shown.toPlainText(), m.attachments.first());
}

TEST(ChatBubble, AttachmentNamesAreCutInTheMiddleAndGiveWayInANarrowColumn)
{
    ChatMessage m = message(ChatMessage::Role::user, {});
    // The names run to more than 150 and 60 characters, so both need cutting even in the wide
    // column.
    m.attachments = {u"/tmp/"_s + repeated(u"아주긴이름"_s, 30) + u"-끝.txt"_s,
                     u"/tmp/"_s + repeated(u"둘째"_s, 30) + u".png"_s};
    for (const int width : {760, 300}) {
        QWidget window;
        auto* bubble = new ChatBubble(&window);
        bubble->setMessage(m);
        window.resize(width, 200);
        // The window has no layout, so the bubble gets its size by hand, with the height it asks
        // for at this width.
        bubble->setGeometry(0, 0, width, bubble->heightForWidth(width));
        window.show();
        QCoreApplication::processEvents();
        const auto chips = bubble->findChildren<MessageContextChip*>();
        ASSERT_EQ(chips.size(), 2);
        for (const MessageContextChip* chip : chips) {
            const QLabel* name = chip->findChildren<QLabel*>().last();
            EXPECT_TRUE(name->text().contains(QChar(0x2026))) << width;
            // A name takes at most 220 pixels, even where the column has room for more.
            EXPECT_LE(name->width(), 220);
            EXPECT_LE(chip->mapTo(bubble, QPoint(chip->width(), 0)).x(), width) << width; // nothing runs off
        }
        // The end of the name, extension included, survives the cut.
        EXPECT_TRUE(chips.first()->findChildren<QLabel*>().last()->text().endsWith(u"-끝.txt"_s));
    }
}

TEST(ChatBubble, UserTextIsNeverCutAtAnyWidth)
{
    ChatMessage m = message(
        ChatMessage::Role::user,
        u"배포 스크립트가 스테이징에서만 멈춥니다. 마이그레이션 단계에서 잠금을 기다리다가 시간이 초과되는 "
        u"것 같아요. Could you look at scripts/deploy.sh and the migration lock?"_s);
    const QStringList files = {u"/home/me/staging-deploy-2026-12-01T09-00-00-full-output.log"_s,
                               u"/tmp/스크린샷.png"_s};
    // With and without attachments, since the chips share the bubble with the text and might take
    // room from it.
    for (const auto& [width, withFiles] : {std::pair{760, true}, std::pair{420, true}, std::pair{300, true},
                                           std::pair{760, false}, std::pair{300, false}}) {
        m.attachments = withFiles ? files : QStringList();
        QWidget window;
        auto* bubble = new ChatBubble(&window);
        bubble->setMessage(m);
        window.resize(width, 600);
        bubble->setGeometry(0, 0, width, bubble->heightForWidth(width));
        window.show();
        QCoreApplication::processEvents();
        const PlainTextView* text = bubble->findChild<PlainTextView*>();
        ASSERT_NE(text, nullptr);
        // Two ways of losing text are checked: a box lower than its text needs at the width it
        // really got, and a box that reaches below the bubble's bottom edge.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
        EXPECT_LE(text->mapTo(bubble, QPoint(0, text->height())).y(), bubble->height()) << width;
    }
}

// A message pasted full of emoji is laid out at several widths before it is shown: its emoji stand as
// pictures, so the colour emoji font is not made to decode them at every layout. Read, copied and measured,
// the text is the text as written.
TEST(ChatBubble, UserEmojiAreDrawnFromPicturesAndReadAndCopiedAsWritten)
{
    // Five emoji as a reader counts them. The thumb with its skin tone and the warning sign with
    // its variation selector are several code points each, but must become one picture each.
    const QString written = u"배포 끝 🎉🚀\n✅ 테스트 통과 👍🏽 ⚠️"_s;
    QWidget window;
    auto* bubble = new ChatBubble(&window);
    bubble->setMessage(message(ChatMessage::Role::user, written));
    window.resize(700, 400);
    bubble->setGeometry(0, 0, 700, bubble->heightForWidth(700));
    window.show();
    QCoreApplication::processEvents();
    auto* text = bubble->findChild<PlainTextView*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), written);
    // The document holds an object replacement character where each picture stands, while `text()`
    // gives back the emoji. Code that needs the message as written must not read the document.
    const QString held = text->document()->toPlainText();
    EXPECT_EQ(held.count(QChar::ObjectReplacementCharacter), 5) << held.toStdString();
    for (const QString& emoji : {u"🎉"_s, u"✅"_s, u"👍🏽"_s, u"⚠️"_s})
        EXPECT_FALSE(held.contains(emoji)) << emoji.toStdString();
    // Two short lines: the box hugs them, far narrower than the column.
    EXPECT_LT(text->width(), 300);
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));

    // A screen reader gets the text from this interface, so it too must give the emoji and not the
    // placeholders.
    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->text(QAccessible::Value), written);
    ASSERT_NE(reading->textInterface(), nullptr);
    // `characterCount()` must fit the written text. Counted in the document, where an emoji is one
    // placeholder, it would be too small and the end would be missing.
    EXPECT_EQ(reading->textInterface()->text(0, reading->textInterface()->characterCount()), written);

    text->selectAll();
    text->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), written);
}

// A question's box is kept as a picture of its size: a bubble made narrower draws exactly what a bubble
// made at that width draws.
TEST(ChatBubble, ResizedQuestionDrawsLikeOneMadeAtItsWidth)
{
    const ChatMessage m = message(
        ChatMessage::Role::user,
        u"배포 스크립트가 스테이징에서만 멈춥니다. Could you look at scripts/deploy.sh and the lock?"_s);
    // Resizes to the height asked for at that width, then grabs the bubble. Both bubbles go
    // through the same steps, so a difference in the pictures comes from what they hold.
    const auto drawn = [&](ChatBubble& bubble, int width) {
        bubble.resize(width, bubble.heightForWidth(width));
        QCoreApplication::processEvents();
        return bubble.grab().toImage();
    };
    ChatBubble resized;
    resized.setMessage(m);
    resized.show();
    // Drawn wide first and the picture thrown away: the point is that the bubble now has a kept
    // box of 760 pixels, which must not turn up at the next width.
    drawn(resized, 760);
    ChatBubble fresh;
    fresh.setMessage(m);
    fresh.show();
    // Two steps narrower, then back to the first width, so a box kept from before is tried in both
    // directions.
    for (const int width : {420, 300, 760}) {
        const QImage image = drawn(resized, width);
        EXPECT_EQ(image, drawn(fresh, width)) << width;
    }
}

TEST(ChatBubble, AgentReplyGoesFromSpinnerToPlainTextToMarkdown)
{
    ChatBubble bubble;
    // An empty text that is still streaming is the one state that shows the spinner.
    ChatMessage m = message(ChatMessage::Role::assistant, {}, true);
    bubble.setMessage(m);
    EXPECT_EQ(bubble.piece(), ChatBubble::Piece::spinner);
    EXPECT_EQ(bubble.findChildren<Spinner*>().size(), 1);

    // A single character is enough to replace the spinner by text.
    m.text = u"안"_s;
    bubble.setMessage(m);
    // Must hold before the cast below, as `static_cast` does not check which view `pieceView()`
    // returns.
    ASSERT_EQ(bubble.piece(), ChatBubble::Piece::streamingText);
    auto* plain = static_cast<PlainTextView*>(bubble.pieceView());
    EXPECT_EQ(plain->text(), u"안"_s);
    m.text = u"안녕하세요 **굵게**"_s;
    bubble.setMessage(m);
    EXPECT_EQ(bubble.pieceView(), plain);                      // the same view grows while the reply streams
    EXPECT_EQ(plain->toPlainText(), u"안녕하세요 **굵게**"_s); // never read as markdown while streaming

    // The same text with streaming ended: only now is it handed to the markdown view. The
    // accessible name still has the asterisks as written.
    m.streaming = false;
    bubble.setMessage(m);
    ASSERT_EQ(bubble.piece(), ChatBubble::Piece::reply);
    EXPECT_EQ(static_cast<ChatResponseView*>(bubble.pieceView())->text(), m.text);
    EXPECT_EQ(bubble.accessibleName(), u"에이전트: 안녕하세요 **굵게**"_s);
}

namespace {

// The top of each line of ink in `image`, from the top: rows with a dark pixel, grouped into lines.
QList<int> inkLineTops(const QImage& image)
{
    // A line starts at a row with ink that follows a row without. Ink in rows 3 to 9 and 14 to 20
    // gives the tops 3 and 14. Lines whose ink touches would count as one, so the text needs a
    // blank row between its lines.
    QList<int> tops;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // Ink is a pixel darker than mid grey and more than half opaque. The row's scan ends at
        // the first one found.
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128 && qAlpha(image.pixel(x, y)) > 128;
        if (ink && !inLine)
            tops.append(y);
        inLine = ink;
    }
    return tops;
}

// Kept as `name` where VORN_GALLERY_DIR names a folder.
QList<int> linesDrawn(ChatBubble& bubble, const ChatMessage& message, int width, const QString& name)
{
    // The caller passes the same bubble for both states, so the second call measures the change
    // from one piece to the other and not a new bubble.
    bubble.setMessage(message);
    bubble.setGeometry(0, 0, width, bubble.heightForWidth(width));
    QCoreApplication::processEvents();
    QImage image(bubble.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and without the fill they could be counted as ink.
    image.fill(Qt::white);
    bubble.render(&image);
    if (const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR"); !folder.isEmpty()) {
        EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
    }
    return inkLineTops(image);
}

} // namespace

// A reply that arrives as plain text and is then shown as markdown keeps its lines where they stood: the
// streamed text spaces its lines as the finished reply does.
TEST(ChatBubble, AStreamedReplyKeepsItsLinesWhenItEnds)
{
    QWidget window;
    window.resize(440, 600);
    auto* bubble = new ChatBubble(&window);
    window.show();
    // Long enough to wrap into several lines at 420 pixels, and free of markdown, so both views
    // lay out the same words.
    ChatMessage reply = message(ChatMessage::Role::assistant, repeated(u"가나다 라마바 사아자 "_s, 24), true);
    const QList<int> streaming = linesDrawn(*bubble, reply, 420, u"chat-reply-streaming.png"_s);
    reply.streaming = false;
    const QList<int> finished = linesDrawn(*bubble, reply, 420, u"chat-reply-finished.png"_s);
    // At least four lines, and equally many in both pictures, make the indexes used below valid.
    ASSERT_GE(streaming.size(), 4);
    ASSERT_EQ(streaming.size(), finished.size());
    for (qsizetype i = 0; i < streaming.size(); ++i)
        EXPECT_NEAR(streaming[i], finished[i], 1) << "line " << i;
    // A line's place may be off by one pixel, but the step from one line to the next must match
    // exactly, or the difference would add up in a long reply.
    EXPECT_EQ(streaming[2] - streaming[1], finished[2] - finished[1]);
}

TEST(ChatBubble, ErrorReplyWinsOverStreamingAndIsRed)
{
    // The error flag decides the piece whether or not the message is still streaming.
    for (const bool streaming : {true, false}) {
        ChatBubble bubble;
        // 2 × 2500 = 5000 characters, so the bubble shows 4000 and a note about the other 1000.
        const QString long_ = repeated(u"오류"_s, 2500);
        bubble.setMessage(message(ChatMessage::Role::assistant, long_, streaming, true));
        ASSERT_EQ(bubble.piece(), ChatBubble::Piece::errorText);
        auto* text = static_cast<PlainTextView*>(bubble.pieceView());
        EXPECT_EQ(text->text(), ChatBubble::clippedErrorText(long_));
        EXPECT_EQ(text->palette().color(QPalette::Text), ViewStyle::tint(ViewStyle::TintRole::red));
        EXPECT_EQ(bubble.accessibleName(), u"에이전트: "_s + long_); // the label keeps the whole text
    }
}

TEST(ChatBubble, ActivityNoteIsAtMostTwoLines)
{
    ChatBubble bubble;
    // Forty sentences need far more than two lines at 300 pixels, while the accessible name keeps
    // them all.
    bubble.setMessage(message(ChatMessage::Role::activity, repeated(u"세션을 다시 시작했습니다. "_s, 40)));
    EXPECT_EQ(bubble.accessibleName(), u"도구: "_s + repeated(u"세션을 다시 시작했습니다. "_s, 40));
    auto* text = bubble.findChild<PlainTextView*>();
    ASSERT_NE(text, nullptr);
    const qreal line = QFontMetricsF(text->font()).lineSpacing();
    // Together the two checks mean exactly a second line: no more than two line heights, rounded
    // up, but more than one.
    EXPECT_LE(text->heightForWidth(300), int(std::ceil(2 * line)));
    EXPECT_GT(text->heightForWidth(300), int(line));
}

TEST(ChatBubble, ToolsMessageWithNoCallsTakesNoRoom)
{
    ChatBubble bubble;
    bubble.setMessage(message(ChatMessage::Role::tools, {}));
    // The row exists even without calls. It just asks for no height, so an empty tools message
    // leaves no gap in the chat.
    ASSERT_NE(bubble.toolRow(), nullptr);
    EXPECT_EQ(bubble.heightForWidth(500), 0);
}

TEST(ChatBubble, SameValueAndSameLinkPresenceDrawTheSame)
{
    ChatBubble bubble;
    const ChatMessage m = message(ChatMessage::Role::assistant, u"끝"_s);
    bubble.setMessage(m);
    // The second argument says whether a link handler is there, and must agree with what the
    // bubble has.
    EXPECT_TRUE(bubble.shows(m, false));
    EXPECT_FALSE(bubble.shows(m, true)); // one with a handler and one without differ
    bubble.setOnLink([](const QUrl&) {});
    EXPECT_TRUE(bubble.shows(m, true));
    // Two closures cannot be compared, so only the presence of a handler counts. Replacing one by
    // another must not make the bubble look out of date.
    bubble.setOnLink([](const QUrl&) { /* another closure */ });
    EXPECT_TRUE(bubble.shows(m, true));
    // A copy with the same id and text. The added tool alone must be enough for the bubble to
    // count as different.
    ChatMessage other = m;
    other.tools.append(ToolActivity{});
    EXPECT_FALSE(bubble.shows(other, true));
}

TEST(ChatBubble, LinkInACompleteReplyGoesToTheHandler)
{
    ChatBubble bubble;
    bubble.setMessage(message(ChatMessage::Role::assistant, u"[이슈](https://example.com/a)"_s));
    auto* reply = static_cast<ChatResponseView*>(bubble.pieceView());
    QList<QUrl> clicked;
    // Without a handler nothing happens; with one the URL reaches it.
    auto* text = reply->findChild<QTextBrowser*>();
    ASSERT_NE(text, nullptr);
    // The signal is emitted directly, which stands in for a click without having to find the
    // link's place on the screen.
    emit text->anchorClicked(QUrl(u"https://example.com/a"_s));
    // Set after the reply's view was made, and it must still reach that view.
    bubble.setOnLink([&](const QUrl& url) { clicked.append(url); });
    emit text->anchorClicked(QUrl(u"https://example.com/a"_s));
    // Exactly one URL: the click made before there was a handler is dropped, not kept for later.
    EXPECT_EQ(clicked, (QList<QUrl>{QUrl(u"https://example.com/a"_s)}));
}

} // namespace
