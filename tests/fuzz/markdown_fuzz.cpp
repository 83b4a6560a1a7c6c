// A reply or document in markdown: the block and inline parsers take any text, and a reply streamed in
// pieces renders exactly as the whole text rendered afresh.

#include "FuzzCheck.h"

#include <markdown/MarkdownAttributed.h>
#include <markdown/MarkdownInline.h>
#include <markdown/MarkdownParser.h>
#include <markdown/MarkdownStreamDocument.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

namespace {

struct BlockShot {
    QString text;
    QTextBlockFormat format;
    QList<std::pair<QString, QTextCharFormat>> fragments;
    bool operator==(const BlockShot&) const = default;
};

QList<BlockShot> snapshot(const QTextDocument& doc)
{
    QList<BlockShot> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        BlockShot s{b.text(), b.blockFormat(), {}};
        for (auto it = b.begin(); !it.atEnd(); ++it)
            s.fragments.append({it.fragment().text(), it.fragment().charFormat()});
        out.append(s);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    // Loading the fonts takes longer than the per-input time limit on a busy machine: do it before the
    // clock starts, with a table so the column measuring runs too.
    (void)MarkdownAttributed::render(QStringLiteral("| a | 가 |\n|---|---|\n| `b` | **c** |\n"), true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the size of the streamed pieces; the rest is the text.
    const int step = 1 + data[0] % 23;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    (void)MarkdownParser::blocks(text);
    (void)MarkdownParser::splitAroundTables(text);
    (void)MarkdownInline::runs(text);
    (void)MarkdownInline::plain(text);

    QTextDocument streamed;
    MarkdownStreamDocument stream(&streamed);
    for (qsizetype end = step; end < text.size() + step; end += step)
        stream.setText(text.left(end));
    QTextDocument fresh;
    MarkdownAttributed::append(fresh, MarkdownAttributed::render(text, true).paragraphs, true);
    FuzzCheck::require(snapshot(streamed) == snapshot(fresh), "the streamed reply renders as a fresh render");
    return 0;
}
