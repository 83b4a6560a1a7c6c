// A reply's text, and the user's own message, as a screen reader reads it over the accessibility bus: emoji
// are read as the emoji written, not as the stand-in character of the pictures they are drawn from, and the
// offsets a reader asks for are those of that text.

#include "AtspiReader.h"

#include <agent/session/ChatMessage.h>
#include <ui/kit/AccessibleWindows.h>
#include <ui/kit/PlainTextView.h>
#include <ui/markdown/ChatResponseView.h>
#include <ui/markdown/SelectableMarkdownText.h>
#include <ui/session/ChatBubble.h>

#include "support/Wait.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ReplyTextReading, EmojiAreReadAsWrittenAndOffsetsCountTheirCharacters)
{
    AccessibleWindows::install();
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    const QString written = u"완료했어요 😀 잘 됐습니다 🎉\n\n다음은 👍🏽 입니다."_s;
    ChatResponseView reply;
    reply.resize(480, 200);
    reply.setText(written);
    reply.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reply));
    auto* text = reply.findChild<SelectableMarkdownText*>();
    ASSERT_NE(text, nullptr);
    const AtspiNode node = reader->nodeOf(text);
    const std::optional<QString> read = reader->text(node);
    ASSERT_TRUE(read.has_value()) << "the reply offers no text";
    EXPECT_FALSE(read->contains(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(read->toStdString(),
              "완료했어요 😀 잘 됐습니다 🎉\n다음은 👍🏽 입니다.");

    // A selection made in the view is read in the text's own offsets, and one asked for is made there.
    QTextCursor cursor(text->document());
    cursor.setPosition(text->document()->find(u"잘"_s).selectionStart());
    cursor.setPosition(text->document()->find(u"다음"_s).selectionStart() - 1, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    EXPECT_EQ(reader->selectedText(node).toStdString(), "잘 됐습니다 🎉");
    reader->select(node, int(read->indexOf(u"👍🏽"_s)),
                   int(read->indexOf(u"👍🏽"_s) + u"👍🏽"_s.size()));
    // The view selects the one picture the emoji is drawn from.
    EXPECT_EQ(text->textCursor().selectedText(), QString(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(reader->selectedText(node).toStdString(), "👍🏽");
}

// The user's own message draws its emoji from pictures too (a long paste of them is measured at several
// widths): it is read as written all the same.
TEST(ReplyTextReading, TheUsersOwnMessageIsReadAsWritten)
{
    AccessibleWindows::install();
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    const QString written = u"배포 끝 🎉🚀\n✅ 테스트 통과 👍🏽"_s;
    ChatMessage message;
    message.id = QUuid::createUuid();
    message.role = ChatMessage::Role::user;
    message.text = written;
    ChatBubble bubble;
    bubble.setMessage(message);
    bubble.resize(480, bubble.heightForWidth(480));
    bubble.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));
    auto* text = bubble.findChild<PlainTextView*>();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->document()->toPlainText().contains(QChar::ObjectReplacementCharacter));
    const std::optional<QString> read = reader->text(reader->nodeOf(text));
    ASSERT_TRUE(read.has_value()) << "the message offers no text";
    EXPECT_EQ(read->toStdString(), written.toStdString());
}
