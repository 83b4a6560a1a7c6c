// Cutting a long reply into messages: where the cuts fall, and that nothing is lost or reordered.

#include <messenger/ReplySplitter.h>

#include <gtest/gtest.h>

namespace {

QList<qsizetype> sizesOf(const QStringList& pieces)
{
    QList<qsizetype> sizes;
    for (const QString& piece : pieces)
        sizes.append(piece.size());
    return sizes;
}

} // namespace

TEST(ReplySplitter, CutsAtALineFeedNearTheLimitAndNeverInsideACharacter)
{
    // A family emoji: four people joined by zero-width joiners, eleven UTF-16 units, one character.
    const QString family = QStringLiteral("👨\u200D👩\u200D👧\u200D👦");
    const QString flag = QStringLiteral("🇰🇷");
    const QString decomposed = QStringLiteral("e\u0301"); // e with a combining acute accent
    const struct {
        const char* name;
        QString text;
        qsizetype limit;
        QList<qsizetype> sizes;
    } cases[] = {
        {"within the limit", QStringLiteral("hello"), 10, {5}},
        {"empty", QString(), 10, {0}},
        {"at the limit", QString(10, u'a'), 10, {10}},
        {"line feed in the second half", QStringLiteral("aaaaaaa\nbbbbbbbb"), 10, {8, 8}},
        {"line feed too early", QStringLiteral("a\nbbbbbbbbbbbbbb"), 10, {10, 6}},
        {"joined emoji across the limit", QString(5, u'a') + family + u'b', 10, {5, 11, 1}},
        {"flag across the limit", QString(9, u'a') + flag, 10, {9, 4}},
        {"combining accent across the limit", QString(9, u'a') + decomposed + u'z', 10, {9, 3}},
        {"one character longer than the limit", family, 4, {11}},
        {"many pieces", QString(25, u'x'), 10, {10, 10, 5}},
    };
    for (const auto& c : cases) {
        const QStringList pieces = ReplySplitter::split(c.text, c.limit);
        EXPECT_EQ(sizesOf(pieces), c.sizes) << c.name;
        EXPECT_EQ(pieces.join(QString()), c.text) << c.name;
    }
}

TEST(ReplySplitter, MeasureDecidesWhatFits)
{
    // Each "&" counts five, as Slack receives it escaped.
    const auto escaped = [](QStringView piece) { return piece.size() + 4 * piece.count(u'&'); };
    const QStringList pieces = ReplySplitter::split(QStringLiteral("&&&ab"), 10, escaped);
    EXPECT_EQ(pieces, (QStringList{QStringLiteral("&&"), QStringLiteral("&ab")}));
}
