#include <ui/kit/PlainTextView.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One paragraph of the kind a reply streams: Korean and English words, a path and now and then a run too
// long for a line, which has to break inside itself.
QString paragraph(qsizetype length)
{
    static const QStringList words = {u"설정"_s,
                                      u"파일을"_s,
                                      u"먼저"_s,
                                      u"읽고"_s,
                                      u"the"_s,
                                      u"loader"_s,
                                      u"calls"_s,
                                      u"API"_s,
                                      u"다시"_s,
                                      u"호출합니다,"_s,
                                      u"src/auth/login_test.go"_s,
                                      u"and"_s,
                                      u"never"_s,
                                      u"writes"_s,
                                      u"twice."_s,
                                      u"토큰이"_s,
                                      u"만료되었습니다"_s};
    QString text;
    for (int i = 0; text.size() < length; ++i) {
        text += i % 97 == 96 ? QString(150, QChar(u'a' + i % 26)) : words.at(i % words.size());
        text += u' ';
    }
    text.truncate(length);
    return text;
}

struct Shown {
    PlainTextView view;
    explicit Shown(int width)
    {
        view.resize(width, 100);
        view.show();
    }
    // Sized to its text, as its owner would size it, and drawn.
    QImage picture()
    {
        view.resize(view.width(), view.heightForWidth(view.width()));
        QCoreApplication::processEvents();
        return view.grab().toImage();
    }
    QString copied(QPoint from, QPoint to)
    {
        QTextCursor cursor = view.cursorForPosition(from);
        cursor.setPosition(view.cursorForPosition(to).position(), QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        view.copy();
        return QApplication::clipboard()->text();
    }
};

void stream(PlainTextView& view, const QString& text, qsizetype from, qsizetype step)
{
    for (qsizetype at = from + step; at < text.size() + step; at += step)
        view.setText(text.left(std::min(at, text.size())));
}

} // namespace

// A paragraph that grows by deltas past many screens draws, measures and copies exactly as the same text
// set at once; so does a new paragraph after it and the same text at another width.
TEST(PlainTextView, AGrowingParagraphDrawsAndCopiesAsTheWholeText)
{
    QString text = paragraph(9000);
    Shown grown(520);
    grown.view.setText(text.left(50));
    stream(grown.view, text, 50, 50);
    EXPECT_GT(grown.view.cutCount(), 3) << "the growing paragraph is laid out from its last line on";

    const auto same = [&](const char* what) {
        const int width = grown.view.width();
        Shown whole(width);
        whole.view.setText(text);
        ASSERT_EQ(whole.view.cutCount(), 0);
        grown.view.moveCursor(QTextCursor::Start); // no selection left from before
        EXPECT_EQ(grown.view.heightForWidth(width), whole.view.heightForWidth(width)) << what;
        EXPECT_TRUE(grown.picture() == whole.picture()) << what;
        EXPECT_EQ(grown.view.text(), text) << what;
        grown.view.selectAll();
        grown.view.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), text) << what;
        // A selection over the middle of the paragraph, crossing where it was cut, copies the same text.
        const QPoint from(width / 3, grown.view.height() / 5);
        const QPoint to(width / 2, grown.view.height() * 4 / 5);
        EXPECT_EQ(grown.copied(from, to), whole.copied(from, to)) << what;
    };
    same("one paragraph");

    // A new paragraph in a right-to-left script, whose lines order their words by what came before them, is
    // laid out whole.
    const int cuts = grown.view.cutCount();
    const QString more = u"\n\nשלום עולם, a new paragraph after the long one. "_s + paragraph(2000);
    stream(grown.view, text + more, text.size(), 50);
    text += more;
    EXPECT_EQ(grown.view.cutCount(), cuts);
    same("a right-to-left paragraph after it");

    grown.view.resize(430, grown.view.height());
    QCoreApplication::processEvents();
    same("at another width");
    text += u"\n"_s + paragraph(3000);
    stream(grown.view, text, grown.view.text().size(), 50);
    EXPECT_GT(grown.view.cutCount(), 0);
    same("grown at the other width");
}
