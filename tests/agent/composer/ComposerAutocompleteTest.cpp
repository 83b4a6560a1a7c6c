// The word at the composer's caret, the slash-command filter and the popup model's state.

#include <agent/composer/ComposerAutocomplete.h>
#include <agent/composer/ComposerAutocompleteModel.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ComposerAutocomplete::Detection;
using ComposerAutocomplete::Trigger;

// An expected range is a location and a length that cover the trigger and the query up to the
// caret: in "hello /co" with the caret at 9 it starts at 6 and is 3 long, while the query is only
// "co". Carets outside the text, such as -1 or 4 for "/co", give no detection, and neither does
// caret 0, which has nothing before it.
TEST(ComposerAutocomplete, DetectsOnlyATriggerThatStartsTheWordAtTheCaret)
{
    struct Case {
        QString text;
        qsizetype caret;
        std::optional<Detection> expected;
    };
    // A space, tab or newline separates words, so a trigger right after one counts, and one
    // between the trigger and the caret ends the match. "@src/ma" starts with a trigger and still
    // expects nothing, because of the slash further on in the word.
    const QList<Case> cases{
        {u"/"_s, 1, Detection{Trigger::slash, u""_s, {0, 1}}},
        {u"hello /co"_s, 9, Detection{Trigger::slash, u"co"_s, {6, 3}}},
        {u"hello/co"_s, 8, std::nullopt},
        {u"@"_s, 1, Detection{Trigger::at, u""_s, {0, 1}}},
        {u"see\n@mod"_s, 8, Detection{Trigger::at, u"mod"_s, {4, 4}}},
        {u"x\t@a"_s, 4, Detection{Trigger::at, u"a"_s, {2, 2}}},
        // The caret in the middle of the word: the query is what lies before it.
        {u"/compact"_s, 4, Detection{Trigger::slash, u"com"_s, {0, 4}}},
        {u"a/b"_s, 3, std::nullopt},
        {u"mail@x"_s, 6, std::nullopt},
        {u"@src/ma"_s, 7, std::nullopt},
        {u"/co x"_s, 5, std::nullopt},
        {u"@a b"_s, 4, std::nullopt},
        {u"/co\n"_s, 4, std::nullopt},
        {u"/co"_s, 0, std::nullopt},
        {u"/co"_s, 4, std::nullopt},
        {u"/co"_s, -1, std::nullopt},
        {u"plain"_s, 5, std::nullopt},
        // Korean before the trigger counts as part of the word, so no trigger.
        {u"한@x"_s, 3, std::nullopt},
        {u"한 @파일"_s, 5, Detection{Trigger::at, u"파일"_s, {2, 3}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposerAutocomplete::detect(c.text, c.caret), c.expected)
            << c.text.toStdString() << " @" << c.caret;
}

TEST(ComposerAutocomplete, SlashFilterMatchesPrefixIgnoringCaseSortedWithDuplicates)
{
    const QStringList commands{u"review"_s, u"compact"_s, u"Context"_s, u"cost"_s, u"compact"_s, u"clear"_s};
    // Matching ignores case but sorting does not: "Context" comes first because capitals have
    // lower code points than small letters. The repeated "compact" stays in twice.
    EXPECT_EQ(ComposerAutocomplete::filterSlash(u""_s, commands),
              (QStringList{u"Context"_s, u"clear"_s, u"compact"_s, u"compact"_s, u"cost"_s, u"review"_s}));
    EXPECT_EQ(ComposerAutocomplete::filterSlash(u"CO"_s, commands),
              (QStringList{u"Context"_s, u"compact"_s, u"compact"_s, u"cost"_s}));
    EXPECT_TRUE(ComposerAutocomplete::filterSlash(u"zz"_s, commands).isEmpty());
    EXPECT_TRUE(ComposerAutocomplete::filterSlash(u""_s, {}).isEmpty());
}

namespace {
// The query stays "c" whatever the length, since the tests that use this look at candidates and
// highlight only.
Detection slashAt(qsizetype location, qsizetype length)
{
    return {Trigger::slash, u"c"_s, {location, length}};
}
} // namespace

TEST(ComposerAutocompleteModel, OpensWithCandidatesAndClosesWithoutThem)
{
    ComposerAutocompleteModel model;
    // The spy records only what is emitted after its construction, so it has to exist before the
    // first update.
    QSignalSpy active(&model, &ComposerAutocompleteModel::isActiveChanged);
    // A detection without candidates and candidates without a detection both leave the popup
    // closed, and neither may emit a change.
    model.update(slashAt(0, 2), {});
    EXPECT_FALSE(model.isActive());
    model.update(std::nullopt, {u"a"_s});
    EXPECT_FALSE(model.isActive());
    EXPECT_EQ(active.count(), 0);

    model.update(Detection{Trigger::at, u"r"_s, {3, 2}}, {u"README.md"_s, u"docs/reader.txt"_s});
    EXPECT_TRUE(model.isActive());
    EXPECT_EQ(model.trigger(), Trigger::at);
    EXPECT_EQ(model.tokenRange(), (ComposerAutocomplete::TokenRange{3, 2}));
    EXPECT_EQ(model.selected(), u"README.md"_s);

    model.update(std::nullopt, {});
    EXPECT_FALSE(model.isActive());
    EXPECT_TRUE(model.candidates().isEmpty());
    EXPECT_EQ(model.selected(), std::nullopt);
    // The last detection's range stays for a confirmation that arrives late.
    EXPECT_EQ(model.tokenRange(), (ComposerAutocomplete::TokenRange{3, 2}));
}

TEST(ComposerAutocompleteModel, HighlightWrapsAndSurvivesOnlyWhileInRange)
{
    ComposerAutocompleteModel model;
    // With no candidates there is no count to wrap around, so the move has to leave the highlight
    // at 0.
    model.moveHighlight(1);
    EXPECT_EQ(model.highlighted(), 0);

    model.update(slashAt(0, 2), {u"a"_s, u"b"_s, u"c"_s});
    model.moveHighlight(-1);
    EXPECT_EQ(model.highlighted(), 2);
    model.moveHighlight(+1);
    EXPECT_EQ(model.highlighted(), 0);
    model.moveHighlight(+1);
    model.moveHighlight(+1);
    EXPECT_EQ(model.selected(), u"c"_s);
    // From index 2 the move lands on -5, which wraps to 1 among three candidates. The C++
    // remainder of -5 by 3 is -2, so a plain % would not be enough.
    model.moveHighlight(-7);
    EXPECT_EQ(model.highlighted(), 1);

    model.update(slashAt(0, 3), {u"x"_s, u"y"_s});
    EXPECT_EQ(model.highlighted(), 1);
    model.moveHighlight(+1);
    model.moveHighlight(+1);
    model.update(slashAt(0, 4), {u"only"_s, u"two"_s});
    EXPECT_EQ(model.highlighted(), 1);
    // Index 1 no longer exists in a list of one, so the highlight falls back to 0.
    model.update(slashAt(0, 5), {u"one"_s});
    EXPECT_EQ(model.highlighted(), 0);

    model.moveHighlight(+1);
    model.dismiss();
    EXPECT_EQ(model.highlighted(), 0);
}

TEST(ComposerAutocompleteModel, ConfirmRequestTakesOnlyIndicesOfCandidates)
{
    ComposerAutocompleteModel model;
    model.update(slashAt(0, 1), {u"a"_s, u"b"_s, u"c"_s});
    // 3 is the first index past the end. A refused request must not move the highlight either.
    for (int bad : {-1, 3, 100}) {
        model.requestConfirm(bad);
        EXPECT_FALSE(model.pendingConfirm());
        EXPECT_EQ(model.highlighted(), 0);
    }
    // A valid request both marks the confirmation as pending and moves the highlight, so
    // selected() already names the requested row.
    model.requestConfirm(2);
    EXPECT_TRUE(model.pendingConfirm());
    EXPECT_EQ(model.selected(), u"c"_s);
    model.dismiss();
    EXPECT_TRUE(model.pendingConfirm()) << "only the editor takes a request back";
}
