/*
 * Checks small text helpers and the lookup of the application's asset folder against exact
 * expected results. The text helpers turn a string into a value, so their cases share nothing and
 * can run in any order. The asset lookup depends on folders on disk and on an answer kept for the
 * life of the process, so the order of steps matters there.
 */
#include <core/storage/DrovikResources.h>
#include <core/text/FileNameSlug.h>
#include <core/text/MarkdownCheckbox.h>
#include <core/text/UTF8Clip.h>

#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FileNameSlug, Table)
{
    // White space at the ends is trimmed, each inner blank becomes a hyphen, and characters such
    // as punctuation, tabs and emoji drop out. Hyphens are not merged: in the rocket case the
    // emoji goes and its two blanks leave two hyphens.
    const std::pair<QString, QString> cases[] = {
        {u"  My Issue: Fix #12  "_s, u"My-Issue-Fix-12"_s},
        {u"로그인 오류"_s, u"로그인-오류"_s},
        {u"a  b"_s, u"a--b"_s},
        {u"!!!"_s, QString()},
        {u"tab\there"_s, u"tabhere"_s},
        {u"snake_case-ok"_s, u"snake_case-ok"_s},
        {u"cafe\u0301 au lait"_s, u"cafe\u0301-au-lait"_s},
        {u"emoji 🚀 rocket"_s, u"emoji--rocket"_s},
        {u"\n Title \r\n"_s, u"Title"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FileNameSlug::slug(in), out) << in.toStdString();
}

TEST(MarkdownCheckbox, ParseTable)
{
    struct Case {
        QString line;
        std::optional<MarkdownCheckbox::Item> expected;
    };
    // parse wants an unindented dash or star, a blank, and a box holding a blank, x or X. The
    // label may be empty and is trimmed of Unicode spaces too.
    const Case cases[] = {
        {u"- [x] done"_s, MarkdownCheckbox::Item{true, u"done"_s}},
        {u"  - [x] done"_s, std::nullopt},
        {u"-[ ] x"_s, std::nullopt},
        {u"* [X]"_s, MarkdownCheckbox::Item{true, QString()}},
        {u"- [ ]todo "_s, MarkdownCheckbox::Item{false, u"todo"_s}},
        {u"- [ ]\u00a0\ttext\u3000"_s, MarkdownCheckbox::Item{false, u"text"_s}},
        {u"+ [ ] plus"_s, std::nullopt},
        {u"- [y] other"_s, std::nullopt},
        {u"- "_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownCheckbox::parse(c.line), c.expected) << c.line.toStdString();
}

TEST(MarkdownCheckbox, ProgressSkipsFencedTasks)
{
    using P = MarkdownCheckbox::Progress;
    // progress accepts the indented item that parse refuses.
    EXPECT_EQ(MarkdownCheckbox::progress(u"- [x] a\n  * [ ] b\n- [X] c\ntext\n"_s), (P{2, 3}));
    EXPECT_EQ(MarkdownCheckbox::progress(u"```\n- [x] a\n```\n- [ ] b"_s), (P{0, 1}));
    // A fence left open runs to the end of the text, so b and c are not counted.
    EXPECT_EQ(MarkdownCheckbox::progress(u"- [x] a\n ```md\n- [x] b\n- [ ] c"_s), (P{1, 1}));
    EXPECT_EQ(MarkdownCheckbox::progress(u"- [x] a\r\n- [ ] b\r\n"_s), (P{1, 2}));
    EXPECT_EQ(MarkdownCheckbox::progress(QString()), (P{0, 0}));
}

TEST(UTF8Clip, Table)
{
    using C = UTF8Clip::Clip;
    const QString hangulJamo = u"\u1112\u1161\u11AB"_s; // 한 as separate jamo, 9 bytes
    struct Case {
        QString text;
        qint64 maxBytes;
        C expected;
    };
    // Head and omitted bytes add up to the UTF-8 size: 가나다 has 9 bytes, so a budget of 7 keeps two
    // syllables (6) and omits 3. A cluster that does not fit is dropped whole.
    const Case cases[] = {
        {u"h\u00e9llo"_s, 2, C{u"h"_s, 5}},
        {u"0123456789"_s, 10, C{u"0123456789"_s, 0}},
        {u"0123456789"_s, 0, C{QString(), 10}},
        {u"0123456789"_s, -5, C{QString(), 10}},
        {u"0123456789"_s, 4, C{u"0123"_s, 6}},
        {u"가나다"_s, 7, C{u"가나"_s, 3}},
        {u"a👍🏽b"_s, 5, C{u"a"_s, 9}}, // thumbs up with a skin tone: 8 bytes together
        {u"a👍🏽b"_s, 9, C{u"a👍🏽"_s, 1}},
        {u"e\u0301x"_s, 1, C{QString(), 4}}, // e with a combining accent stays whole
        {u"e\u0301x"_s, 3, C{u"e\u0301"_s, 1}},
        {u"x"_s + hangulJamo, 7, C{u"x"_s, 9}},
        {u"👨‍👩‍👧"_s, 17, C{QString(), 18}},
        {u"\r\nz"_s, 1, C{QString(), 3}},
    };
    for (const Case& c : cases) {
        const C got = UTF8Clip::prefix(c.text, c.maxBytes);
        EXPECT_EQ(got, c.expected) << c.text.toStdString() << " / " << c.maxBytes << " -> "
                                   << got.head.toStdString() << " " << got.omittedBytes;
        EXPECT_LE(got.head.toUtf8().size(), std::max<qint64>(0, c.maxBytes));
    }
}

TEST(UTF8Clip, LongClustersAndFlagRunsAreNeverSplit)
{
    // Where a flag starts depends on how many regional indicators come before it in the run.
    const QString flag = u"\U0001F1F0\U0001F1F7"_s; // 8 bytes
    const QString flags = u"x"_s + flag.repeated(600);
    // The budget ends after 601 regional indicators, in the middle of a flag, so the clip falls
    // back to 300 whole pairs.
    const auto flagClip = UTF8Clip::prefix(flags, 1 + 4 * 601);
    EXPECT_EQ(flagClip.head, u"x"_s + flag.repeated(300));

    // One user-perceived character far longer than any look-back: a thumb with thousands of marks.
    QString thumb = u"a\U0001F44D"_s;
    for (int i = 0; i < 2000; ++i)
        thumb += u"\u0301\U0001F3FD"_s;
    // Each added pair of marks takes 2 + 4 bytes, so six budgets in a row cover every byte offset
    // within one pair.
    for (qint64 budget = 6000; budget < 6006; ++budget) {
        const auto clip = UTF8Clip::prefix(thumb + u"z"_s, budget);
        EXPECT_EQ(clip.head, u"a"_s) << budget;
        EXPECT_EQ(clip.omittedBytes, thumb.toUtf8().size()) << budget;
    }
}

TEST(UTF8Clip, LongTextCutsNearTheBudget)
{
    const QString text = QString(u"한글"_s).repeated(100000);
    const auto clip = UTF8Clip::prefix(text, 4000);
    // A syllable takes 3 bytes, so 1333 of them fit into 4000.
    EXPECT_EQ(clip.head.toUtf8().size(), 3999);
    EXPECT_EQ(clip.omittedBytes, text.toUtf8().size() - 3999);
}

TEST(DrovikResources, FirstExistingCandidateWins)
{
    TempHome home;
    const QString a = home.path() + u"/a/drovik_drovik.bundle"_s;
    const QString b = home.path() + u"/b/drovik_drovik.bundle"_s;
    EXPECT_EQ(DrovikResources::resolve({a, b}), std::nullopt);
    QDir().mkpath(b);
    EXPECT_EQ(DrovikResources::resolve({a, b}), b);
    QDir().mkpath(a);
    EXPECT_EQ(DrovikResources::resolve({a, b}), a);
}

// The first bundle() call fixes the answer as absent, so it has to come before the folder is made.
TEST(DrovikResources, AnAbsentBundleStaysAbsentForTheProcess)
{
    // The test program carries no compiled-in assets and has no bundle beside it.
    ASSERT_EQ(DrovikResources::bundle(), std::nullopt);
    const QString beside = QCoreApplication::applicationDirPath() + u"/drovik_drovik.bundle"_s;
    ASSERT_TRUE(DrovikResources::candidates().contains(beside));
    ASSERT_TRUE(QDir().mkpath(beside));
    EXPECT_EQ(DrovikResources::resolve(DrovikResources::candidates()), beside);
    EXPECT_EQ(DrovikResources::bundle(), std::nullopt);
    // This folder is outside the temporary homes; left behind, it would fail the first assertion
    // on the next run.
    QDir(beside).removeRecursively();
}
