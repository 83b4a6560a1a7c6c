#include <messenger/policy/Whitelist.h>
#include <messenger/policy/WhitelistFile.h>

#include "support/StateWrites.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

std::expected<Whitelist, QString> decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(error.errorString());
    return Whitelist::fromJson(document.isObject() ? QJsonValue(document.object())
                                                   : QJsonValue(document.array()));
}

QSet<QString> ids(std::initializer_list<const char*> list)
{
    QSet<QString> set;
    for (const char* id : list)
        set.insert(QString::fromUtf8(id));
    return set;
}

const QStringList allKeysSorted{u"allowedDiscordChannels"_s, u"allowedDiscordUserIds"_s,
                                u"allowedSlackChannels"_s, u"allowedSlackUserIds"_s,
                                u"allowedTelegramUserIds"_s};

} // namespace

TEST(Whitelist, Decoding)
{
    struct Case {
        const char* name;
        QByteArray json;
        std::optional<Whitelist> expected;
    };
    Whitelist telegramOnly;
    telegramOnly.allowedTelegramUserIds = ids({"812"});
    Whitelist duplicates;
    duplicates.allowedSlackUserIds = ids({"U1", "u1", " U1"});
    duplicates.allowedTelegramUserIds = ids({"U1"});
    Whitelist handKept;
    handKept.allowedSlackChannels = ids({"C1"});
    handKept.allowedDiscordUserIds = ids({"D1"});
    handKept.allowedDiscordChannels = ids({"DC1"});
    const Case cases[] = {
        {"empty object", "{}", Whitelist::empty()},
        {"only telegram", R"({"allowedTelegramUserIds":["812"]})", telegramOnly},
        {"null is empty", R"({"allowedSlackUserIds":null,"allowedTelegramUserIds":["812"]})", telegramOnly},
        {"unknown key ignored", R"({"allowedTelegramUserIds":["812"],"mode":"strict"})", telegramOnly},
        {"duplicates kept once, case and spaces kept",
         R"({"allowedSlackUserIds":["U1","U1","u1"," U1"],"allowedTelegramUserIds":["U1"]})", duplicates},
        {"unconsulted sets kept",
         R"({"allowedSlackChannels":["C1"],"allowedDiscordUserIds":["D1"],"allowedDiscordChannels":["DC1"]})",
         handKept},
        {"string instead of array", R"({"allowedSlackUserIds":"U1"})", std::nullopt},
        {"number in array", R"({"allowedTelegramUserIds":[812]})", std::nullopt},
        {"object in an unconsulted set", R"({"allowedDiscordChannels":{}})", std::nullopt},
        {"array at the top", R"([])", std::nullopt},
        {"not JSON", "allowedSlackUserIds=U1", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = decode(c.json);
        if (c.expected)
            EXPECT_EQ(decoded, *c.expected) << c.name;
        else
            EXPECT_FALSE(decoded) << c.name;
    }
}

TEST(Whitelist, SavedFileHasAllFiveKeysSortedAndReadsBack)
{
    TempHome home;
    const QString path =
        home.writeFile(u"state/whitelist.json"_s, R"({"allowedTelegramUserIds":["812"],"extra":["x"]})");
    WhitelistFile file(path);
    Whitelist whitelist = file.load();
    whitelist.allowedSlackUserIds = ids({"U2", "U1"});
    ASSERT_TRUE(StateWrites::landed([&](auto done) { file.save(whitelist, done); }));

    const QByteArray bytes = TempHome::readFile(path);
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(object.keys(), allKeysSorted);
    EXPECT_EQ(object.value(u"allowedDiscordUserIds"_s).toArray().size(), 0);
    EXPECT_FALSE(bytes.contains("extra"));
    // Keys in ascending order in the text itself, one member per line.
    qsizetype last = -1;
    for (const QString& key : allKeysSorted) {
        const qsizetype at = bytes.indexOf(key.toUtf8());
        EXPECT_GT(at, last) << key.toStdString();
        last = at;
    }
    EXPECT_GT(bytes.count('\n'), 5);
    EXPECT_EQ(WhitelistFile(path).load(), whitelist);
}

TEST(Whitelist, SavedFileIsReadableOnlyByTheUser)
{
    TempHome home;
    const QString path = home.path() + u"/whitelist.json"_s;
    Whitelist whitelist;
    whitelist.allowedSlackUserIds = ids({"U1"});
    ASSERT_TRUE(whitelist.save(path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Whitelist, FailedSaveIsReported)
{
    TempHome home;
    // A parent that is a file cannot hold the whitelist, whoever runs the test.
    home.writeFile(u"blocker"_s, "x");
    Whitelist whitelist;
    whitelist.allowedSlackUserIds = ids({"U9"});
    const auto saved = whitelist.save(home.path() + u"/blocker/whitelist.json"_s);
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().message.isEmpty());
    EXPECT_EQ(TempHome::readFile(home.path() + u"/blocker"_s), "x");
}

TEST(WhitelistFile, MissingOrDamagedFileGivesTheEmptyWhitelist)
{
    TempHome home;
    EXPECT_EQ(WhitelistFile(home.path() + u"/none.json"_s).load(), Whitelist::empty());
    for (const QByteArray& damaged : {QByteArray("{not json"), QByteArray(R"({"allowedSlackUserIds":"U1"})"),
                                      QByteArray("[]"), QByteArray()}) {
        const QString path = home.writeFile(u"whitelist.json"_s, damaged);
        WhitelistFile file(path);
        EXPECT_EQ(file.load(), Whitelist::empty()) << damaged.toStdString();
        EXPECT_TRUE(file.holdsUnreadableFile()) << damaged.toStdString();
        EXPECT_EQ(TempHome::readFile(path), damaged) << "left untouched by loading";
    }
}

TEST(WhitelistFile, DamagedFileIsKeptBeforeTheFirstSaveReplacesIt)
{
    TempHome home;
    // A hand edit with a typo: the ids in it must not vanish at the next change.
    const QByteArray handEdited = R"({"allowedSlackUserIds":["U1"],"allowedTelegramUserIds":[812]})";
    const QString path = home.writeFile(u"whitelist.json"_s, handEdited);
    WhitelistFile file(path);
    Whitelist whitelist = file.load();
    whitelist.allowedTelegramUserIds.insert(u"900"_s);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { file.save(whitelist, done); }));
    ASSERT_TRUE(file.preservedCopyPath());
    EXPECT_EQ(TempHome::readFile(*file.preservedCopyPath()), handEdited);
    EXPECT_EQ(WhitelistFile(path).load(), whitelist);

    whitelist.allowedTelegramUserIds.insert(u"901"_s);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { file.save(whitelist, done); }));
    EXPECT_EQ(QDir(home.path()).entryList({u"whitelist.json.corrupt-*"_s}, QDir::Files).size(), 1)
        << "one copy, made once";
}

// A damaged id, or a key that holds no list, is left out and named with its place; the ids that could be
// read still allow their senders, and the file is kept whole until the first save copies it aside.
TEST(WhitelistFile, ABadIdIsLeftOutAndTheOthersStillAllow)
{
    TempHome home;
    const QByteArray handEdited =
        R"({"allowedSlackUserIds": ["U1", 5, "U2"], "allowedTelegramUserIds": "812", "allowedSlackChannels": ["C1"]})";
    const QString path = home.writeFile(u"whitelist.json"_s, handEdited);
    WhitelistFile file(path);
    Whitelist expected;
    expected.allowedSlackUserIds = ids({"U1", "U2"});
    expected.allowedSlackChannels = ids({"C1"});
    EXPECT_EQ(file.load(), expected);
    const QList<SetAsideEntry> setAside{{u"allowedSlackUserIds"_s, 2, u"글자가 아닙니다"_s},
                                        {u"allowedTelegramUserIds"_s, 0, u"목록([ … ])이 아닙니다"_s}};
    EXPECT_EQ(file.setAsideEntries(), setAside);
    EXPECT_EQ(file.loadError(), u"\"allowedSlackUserIds\"의 2번째 항목: 글자가 아닙니다 / "
                                u"\"allowedTelegramUserIds\": 목록([ … ])이 아닙니다"_s);
    EXPECT_TRUE(file.holdsUnreadableFile());
    EXPECT_EQ(TempHome::readFile(path), handEdited);

    expected.allowedTelegramUserIds = ids({"900"});
    ASSERT_TRUE(StateWrites::landed([&](auto done) { file.save(expected, done); }));
    ASSERT_TRUE(file.preservedCopyPath());
    EXPECT_EQ(TempHome::readFile(*file.preservedCopyPath()), handEdited);
    EXPECT_EQ(WhitelistFile(path).load(), expected);
}

TEST(Whitelist, EqualityAndHashCoverEverySet)
{
    Whitelist a;
    Whitelist b;
    b.allowedDiscordChannels = ids({"X"});
    EXPECT_NE(a, b);
    a.allowedDiscordChannels = ids({"X"});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    Whitelist slack;
    slack.allowedSlackUserIds = ids({"X"});
    Whitelist telegram;
    telegram.allowedTelegramUserIds = ids({"X"});
    EXPECT_NE(slack, telegram);
    EXPECT_NE(qHash(slack), qHash(telegram));
}
