#include <ui/kit/ProjectColorPicker.h>
#include <ui/kit/ProjectColorTile.h>

#include "support/DialogAnswers.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ProjectCatalogEntry entry(const QString& alias, std::optional<QString> hex = std::nullopt)
{
    return {alias, u"/src/"_s + alias, {}, std::move(hex)};
}

TEST(ProjectColorTile, StableIndexIsDjb2OverTheUtf8Bytes)
{
    EXPECT_EQ(ProjectColorTile::stableIndex(QString(), 10), 1) << "5381 mod 10";
    EXPECT_EQ(ProjectColorTile::stableIndex(u"web"_s, 0), 0);
    // "a": 5381 * 33 + 97 = 177670.
    EXPECT_EQ(ProjectColorTile::stableIndex(u"a"_s, 1000), 670);
    EXPECT_EQ(ProjectColorTile::stableIndex(u"웹앱"_s, 10), ProjectColorTile::stableIndex(u"웹앱"_s, 10));
    // A long alias wraps past 2^63 and still lands in range.
    const int index = ProjectColorTile::stableIndex(QString(200, u'z'), 10);
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 10);
}

TEST(ProjectColorTile, HexTextReadsOnlyTheSixDigitForm)
{
    const struct {
        QString text;
        std::optional<QColor> color;
    } cases[] = {
        {u"#00ff00"_s, QColor(0, 255, 0)},     {u"00FF00"_s, QColor(0, 255, 0)},
        {u" \t#00FF00 "_s, QColor(0, 255, 0)}, {u"#0f0"_s, std::nullopt},
        {u"#00FF00FF"_s, std::nullopt},        {u"#GG0000"_s, std::nullopt},
        {u"#00FF00\n"_s, std::nullopt},        {QString(), std::nullopt},
        {u"##00FF00"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ProjectColorTile::colorFromHex(c.text), c.color);
    }
    EXPECT_EQ(ProjectColorTile::toHex(QColor(255, 0, 0)), u"#FF0000"_s);
    EXPECT_EQ(ProjectColorTile::toHex(QColor::fromRgbF(0.5f, 0, 0)), u"#800000"_s) << "127.5 rounds up";
}

TEST(ProjectColorTile, ColourComesFromTheEntryItsPositionOrTheAliasHash)
{
    QList<ProjectCatalogEntry> entries;
    for (int i = 0; i < 12; ++i)
        entries.append(entry(u"p%1"_s.arg(i)));
    entries[4].colorHex = u"#123456"_s;
    entries[5].colorHex = u"#0f0"_s;
    const QList<QColor>& palette = ProjectColorTile::palette();
    EXPECT_EQ(ProjectColorTile::color(u"p2"_s, entries), palette[2]) << "the third project is green";
    EXPECT_EQ(ProjectColorTile::color(u"p11"_s, entries), palette[1]) << "the twelfth is orange";
    EXPECT_EQ(ProjectColorTile::color(u"p4"_s, entries), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(ProjectColorTile::color(u"p5"_s, entries), palette[5]) << "a bad colour falls back";
    EXPECT_EQ(ProjectColorTile::color(u"gone"_s, entries),
              palette[ProjectColorTile::stableIndex(u"gone"_s, 10)]);
}

TEST(ProjectColorTile, InitialIsTheFirstCharacterUpperCased)
{
    EXPECT_EQ(ProjectColorTile::initialOf(u"web"_s), u"W"_s);
    EXPECT_EQ(ProjectColorTile::initialOf(u"ßtraße"_s), u"SS"_s);
    EXPECT_EQ(ProjectColorTile::initialOf(QString()), u"?"_s);
    EXPECT_EQ(ProjectColorTile::initialOf(u"🇰🇷app"_s), u"🇰🇷"_s) << "a whole user-perceived character";
}

TEST(ProjectColorPicker, SwatchesAndDefaultSelectACustomColourOnlyWhenItDiffers)
{
    QList<std::optional<QString>> selected;
    QStringList custom;
    ProjectColorPicker picker(
        QColor(0xFF, 0x95, 0x00), [&](std::optional<QString> hex) { selected.append(hex); },
        [&](QString hex) { custom.append(hex); });
    ASSERT_EQ(picker.swatches().size(), 10);
    picker.swatches().at(1)->click();
    picker.defaultButton()->click();
    EXPECT_EQ(selected, (QList<std::optional<QString>>{
                            ProjectColorTile::toHex(ProjectColorTile::palette()[1]), std::nullopt}));
    picker.setCustom(QColor(0xFF, 0x95, 0x00));
    EXPECT_TRUE(custom.isEmpty()) << "the colour the project has already";
    DialogAnswers dialogs;
    dialogs.answerColor(QColor(1, 2, 3));
    picker.customWell()->click();
    EXPECT_EQ(custom, QStringList{u"#010203"_s});
}

} // namespace
