/*
 * Checks that a QTextDocument updated by MarkdownStreamDocument from growing text ends up the same
 * as one rendered in a single pass. snapshot flattens a document into comparable values,
 * freshlyRendered builds the reference through MarkdownAttributed, and the tests compare the two
 * after calls to setText. Further tests pin what updating in place puts at risk: margins that
 * depend on a neighbouring block, and how much of the document is rewritten.
 */
#include <markdown/MarkdownAttributed.h>
#include <markdown/MarkdownStreamDocument.h>

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// Formats are compared along with the text, since a wrong margin or font would leave the text
// equal.
struct BlockShot {
    QString text;
    QTextBlockFormat format;
    QList<std::pair<QString, QTextCharFormat>> fragments;
    bool operator==(const BlockShot&) const = default;
};

void PrintTo(const BlockShot& b, std::ostream* os)
{
    const QTextBlockFormat& f = b.format;
    *os << "\n[" << b.text.toStdString() << "] top " << f.topMargin() << " bottom " << f.bottomMargin()
        << " left " << f.leftMargin() << " indent " << f.textIndent() << " line " << f.lineHeight()
        << " props " << f.properties().size();
    for (const auto& [text, format] : b.fragments)
        *os << " {" << text.toStdString() << ' ' << format.font().key().toStdString() << ' '
            << format.foreground().color().name(QColor::HexArgb).toStdString() << " props "
            << format.properties().size() << '}';
}

QList<BlockShot> snapshot(const QTextDocument& doc)
{
    QList<BlockShot> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        BlockShot s{b.text(), b.blockFormat(), {}};
        // A fragment is a run of text with one character format, so a bold word in a sentence
        // gives a pair of its own.
        for (auto it = b.begin(); !it.atEnd(); ++it)
            s.fragments.append({it.fragment().text(), it.fragment().charFormat()});
        out.append(s);
    }
    return out;
}

// The document is local, so the snapshot has to copy its values out before it goes.
QList<BlockShot> freshlyRendered(const QString& text)
{
    QTextDocument doc;
    MarkdownAttributed::append(doc, MarkdownAttributed::render(text, true).paragraphs, true);
    return snapshot(doc);
}

const QString reply =
    u"# 작업 계획\n\nFirst we read the `config` and call the\nAPI\n를 호출합니다.\n\n"
    u"- step one\n  continued\n- step **two**\n\n- after a gap\n\n1. one\n2. two\n\n"
    u"```cpp\nint main() {\n\n    return 0;\n}\n```\n\n> quoted\nlazy\n\n"
    u"| 이름 | 값 |\n|---|---|\n| 가 | 1 |\n\n---\n\nA [link](https://example.com) ~~gone~~ end.\n"_s;

} // namespace

// Streamed in pieces of any size, the document always equals a fresh rendering of the text so far.
TEST(MarkdownStreamDocument, StreamingMatchesAFreshRender)
{
    for (const int step : {1, 3, 17, 64}) {
        QTextDocument doc;
        MarkdownStreamDocument stream(&doc);
        // The loop has no end condition because the last step may overshoot. left() then returns
        // the whole reply, which is still checked before the break.
        for (qsizetype end = step;; end += step) {
            const QString text = reply.left(end);
            stream.setText(text);
            ASSERT_EQ(snapshot(doc), freshlyRendered(text)) << "step " << step << " at " << end;
            if (end >= reply.size())
                break;
        }
    }
}

// A settled block that shows nothing (an empty quote) still comes first: the heading after it keeps its gap.
TEST(MarkdownStreamDocument, AHeadingAfterAnEmptySettledBlockIsNotTheFirst)
{
    const QString text = u">\n\n# Heading\n\nbody"_s;
    QTextDocument doc;
    MarkdownStreamDocument stream(&doc);
    for (qsizetype end = 1; end <= text.size(); ++end)
        stream.setText(text.left(end));
    EXPECT_EQ(snapshot(doc), freshlyRendered(text));
    // The comparison above would also pass if both renderings lost the gap, so the number is
    // checked by itself.
    EXPECT_EQ(doc.begin().blockFormat().topMargin(), 12);
}

TEST(MarkdownStreamDocument, CrLfRepliesStreamLikeLf)
{
    QString crlf = reply;
    crlf.replace(u"\n"_s, u"\r\n"_s);
    QTextDocument doc;
    MarkdownStreamDocument stream(&doc);
    // Going one character at a time also stops between a CR and its line feed, where the prefix
    // ends in a lone CR.
    for (qsizetype end = 1; end <= crlf.size(); ++end)
        stream.setText(crlf.left(end));
    EXPECT_EQ(snapshot(doc), freshlyRendered(reply));
}

// Settled paragraphs are never rewritten: every change lands in the last paragraph or after it.
TEST(MarkdownStreamDocument, ChangesStayInTheLastParagraph)
{
    QString text;
    for (int i = 0; i < 30; ++i)
        text += u"## Section %1\n\nParagraph %1 says something *long enough* to wrap around.\n\n"_s.arg(i);
    QTextDocument doc;
    MarkdownStreamDocument stream(&doc);
    int lastStart = 0;
    int earliest = INT_MAX;
    qint64 removed = 0;
    QObject::connect(&doc, &QTextDocument::contentsChange, [&](int position, int charsRemoved, int) {
        // lastStart is taken before setText and the signal fires during it, so a negative
        // difference means that a paragraph before the last one was touched.
        earliest = std::min(earliest, position - lastStart);
        removed += charsRemoved;
    });
    // The extra 5 lets the last step reach the end: a text of 12 characters is set at 5, 10 and
    // 15.
    for (qsizetype end = 5; end < text.size() + 5; end += 5) {
        lastStart = doc.lastBlock().position();
        stream.setText(text.left(end));
    }
    EXPECT_GE(earliest, 0);
    EXPECT_LT(removed, text.size() * 3); // a full re-render per delta would remove far more
    EXPECT_EQ(snapshot(doc), freshlyRendered(text));
}

TEST(MarkdownStreamDocument, ReplacedOrShortenedTextRendersAnew)
{
    QTextDocument doc;
    MarkdownStreamDocument stream(&doc);
    // One stream takes all of these in turn: other text, a shortened form of it, nothing, then
    // text again. State left from the longer text would show in the next snapshot.
    const QString texts[] = {reply, u"- only a list\n- of two"_s, u"- only a list"_s, QString(), u"# back"_s};
    for (const QString& text : texts) {
        stream.setText(text);
        EXPECT_EQ(snapshot(doc), freshlyRendered(text)) << text.toStdString();
        EXPECT_EQ(stream.text(), text);
    }
}

TEST(MarkdownStreamDocument, ANewItemChangesTheSpacingOfTheOneBefore)
{
    QTextDocument doc;
    MarkdownStreamDocument stream(&doc);
    stream.setText(u"- a\n"_s);
    EXPECT_EQ(doc.begin().blockFormat().bottomMargin(), 10);
    // The first item's text stays the same, but it is no longer last in the list, so its bottom
    // margin drops from 10 to 5 and the new item takes the 10.
    stream.setText(u"- a\n- b"_s);
    EXPECT_EQ(doc.begin().blockFormat().bottomMargin(), 5);
    EXPECT_EQ(doc.lastBlock().blockFormat().bottomMargin(), 10);
}
