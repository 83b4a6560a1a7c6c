/*
 * Runs the account store against a real JSON file in a temporary home: what it writes, what a new
 * store reads back, and what it does with records or files it cannot use. A change hands its
 * completion callback to StateWrites::landed, and the tests require that result before they look
 * at the file. Reading back goes through another store on the same path, so it shows what is on
 * disk and not just in memory. A file that failed to load stays as it is until the first change,
 * which copies it aside before writing over it.
 */
#include <core/accounts/AccountStore.h>

#include "support/StateWrites.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Provider claude is what makes an account live; without dir it has no folder of its own.
AIAccount live(const QString& id, const QString& label, std::optional<QString> dir = std::nullopt)
{
    return AIAccount{id, QStringLiteral("claude"), label, std::move(dir), std::nullopt};
}

struct Store {
    TempHome home;
    // Initialised from home, so home must stay declared above it: members are set up in the order
    // they are declared.
    QString path = home.path() + QStringLiteral("/vorn/accounts.json");
    QString write(const QByteArray& json)
    {
        return home.writeFile(QStringLiteral("vorn/accounts.json"), json);
    }
};

} // namespace

TEST(AccountStore, RoundTripKeepsRetiredAccountsAndTheActiveId)
{
    Store s;
    {
        // This store is gone at the end of the block, so what the next one knows comes from the
        // file alone.
        AccountStore store(s.path);
        // No file exists yet, and that counts as a successful load, not as an error.
        ASSERT_TRUE(store.load());
        // The provider is not claude, which makes the account retired. It can no longer be used,
        // but its record and key name must survive a save.
        AIAccount retired{QStringLiteral("R1"), QStringLiteral("codex"), QStringLiteral("옛 계정"),
                          std::nullopt, QStringLiteral("OPENAI_API_KEY")};
        ASSERT_TRUE(StateWrites::landed([&](auto done) {
            store.upsert(live(QStringLiteral("A1"), QStringLiteral("회사"), QStringLiteral("/acc/A1")), done);
        }));
        ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(retired, done); }));
        ASSERT_TRUE(StateWrites::landed(
            [&](auto done) { store.upsert(live(QStringLiteral("A2"), QStringLiteral("개인")), done); }));
        ASSERT_TRUE(StateWrites::landed([&](auto done) { store.setActive(QStringLiteral("A2"), done); }));
    }
    AccountStore again(s.path);
    ASSERT_TRUE(again.load());
    // All three records are kept in the order they were added; the two snapshots then split them
    // into A1 and A2 on one side and R1 on the other.
    ASSERT_EQ(again.accounts().size(), 3);
    EXPECT_EQ(again.accounts().at(1).providerRaw, QStringLiteral("codex"));
    EXPECT_EQ(again.accounts().at(1).retiredApiKeySecretKey, QStringLiteral("OPENAI_API_KEY"));
    EXPECT_EQ(again.activeAccountId(), QStringLiteral("A2"));
    EXPECT_EQ(again.snapshot().size(), 2);
    ASSERT_EQ(again.retiredSnapshot().size(), 1);
    EXPECT_EQ(again.retiredSnapshot().first().id, QStringLiteral("R1"));
    EXPECT_EQ(again.accounts().at(0).configDirPath, QStringLiteral("/acc/A1"));

    // Sorted keys, no nulls, no folder key for an account without one.
    const QByteArray text = TempHome::readFile(s.path);
    EXPECT_FALSE(text.contains("null"));
    // Index 2 is A2, the third account added, which has no folder and no retired key.
    const QJsonObject a2 =
        QJsonDocument::fromJson(text).object()[QStringLiteral("accounts")].toArray()[2].toObject();
    EXPECT_EQ(a2.keys(),
              (QStringList{QStringLiteral("id"), QStringLiteral("label"), QStringLiteral("provider")}));
    // QJsonObject hands out its keys sorted whatever the text holds, so the order in the file has
    // to be checked on the raw bytes.
    EXPECT_LT(text.indexOf("\"accounts\""), text.indexOf("\"activeAccountId\""));
}

TEST(AccountStore, LenientRecordsAndAnActiveIdThatNamesNoLiveAccount)
{
    Store s;
    // A1 lacks provider and label and gets the defaults claude and 계정. The numeric id does not
    // cost the third record its place, and the unknown key is no error. R1 is retired through its
    // provider, so as the active id it is dropped while the load still succeeds.
    s.write(R"({"accounts":[{"id":"A1"},{"id":"R1","provider":"gemini","label":"old"},{"id":7,"label":"x"}],
               "activeAccountId":"R1","extra":true})");
    AccountStore store(s.path);
    ASSERT_TRUE(store.load());
    ASSERT_EQ(store.accounts().size(), 3);
    EXPECT_EQ(store.accounts().at(0).providerRaw, QStringLiteral("claude"));
    EXPECT_EQ(store.accounts().at(0).label, QStringLiteral("계정"));
    EXPECT_EQ(store.activeAccountId(), std::nullopt);
    EXPECT_EQ(store.activeAccount(), std::nullopt);
}

TEST(AccountStore, RecordWithoutIdKeepsTheIdItWasGivenAcrossLoads)
{
    Store s;
    s.write(R"({"accounts":[{"label":"무명"}]})");
    AccountStore first(s.path);
    ASSERT_TRUE(first.load());
    const QString given = first.accounts().at(0).id;
    // The id made up for the record has the length of a UUID with hyphens and without braces, in
    // capitals.
    EXPECT_EQ(given.size(), 36);
    EXPECT_EQ(given, given.toUpper());

    AccountStore second(s.path);
    ASSERT_TRUE(second.load());
    // A new id on each load would leave a saved active id pointing at nobody after the next start.
    EXPECT_EQ(second.accounts().at(0).id, given);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { second.setActive(given, done); }));
    AccountStore third(s.path);
    ASSERT_TRUE(third.load());
    EXPECT_EQ(third.activeAccountId(), given);
}

TEST(AccountStore, ChangesFollowTheirRules)
{
    Store s;
    AccountStore store(s.path);
    // No load() comes first: a store whose file does not exist starts empty and takes changes.
    ASSERT_TRUE(StateWrites::landed(
        [&](auto done) { store.upsert(live(QStringLiteral("A1"), QStringLiteral("one")), done); }));
    ASSERT_TRUE(StateWrites::landed(
        [&](auto done) { store.upsert(live(QStringLiteral("A2"), QStringLiteral("two")), done); }));
    ASSERT_TRUE(StateWrites::landed([&](auto done) {
        store.upsert(AIAccount{QStringLiteral("R1"), QStringLiteral("codex"), QStringLiteral("r"),
                               std::nullopt, std::nullopt},
                     done);
    }));

    // upsert of an existing id keeps its place.
    ASSERT_TRUE(StateWrites::landed(
        [&](auto done) { store.upsert(live(QStringLiteral("A1"), QStringLiteral("renamed")), done); }));
    EXPECT_EQ(store.accounts().at(0).label, QStringLiteral("renamed"));

    // A retired or unknown id never becomes active, and the file is still written.
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.setActive(QStringLiteral("A1"), done); }));
    // With the file deleted, its return proves that a write took place even though the id was
    // refused.
    QFile::remove(s.path);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.setActive(QStringLiteral("R1"), done); }));
    // A1 was active a moment ago, so a refused id clears the choice instead of leaving the former
    // one.
    EXPECT_EQ(store.activeAccountId(), std::nullopt);
    EXPECT_TRUE(QFile::exists(s.path));
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.setActive(QStringLiteral("nobody"), done); }));
    EXPECT_EQ(store.activeAccountId(), std::nullopt);

    // Removing the active account clears it; removing an unknown id still rewrites.
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.setActive(QStringLiteral("A2"), done); }));
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.remove(QStringLiteral("A2"), done); }));
    EXPECT_EQ(store.activeAccountId(), std::nullopt);
    QFile::remove(s.path);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.remove(QStringLiteral("unknown"), done); }));
    EXPECT_TRUE(QFile::exists(s.path));
    // Three were added and A2 was removed, which leaves A1 and the retired R1.
    EXPECT_EQ(store.accounts().size(), 2);
}

TEST(AccountStore, UnreadableFileIsKeptBeforeTheFirstWriteOverIt)
{
    Store s;
    // Cut off in the middle of a record, so it does not parse as JSON at all.
    const QByteArray broken = R"({"accounts": [ {"id": "A1", )";
    s.write(broken);
    AccountStore store(s.path);
    const auto loaded = store.load();
    ASSERT_FALSE(loaded);
    EXPECT_FALSE(loaded.error().message.isEmpty());
    EXPECT_TRUE(store.holdsUnreadableFile());
    EXPECT_TRUE(store.accounts().isEmpty());
    // Loading must not touch the file; its bytes are still the only record of the accounts.
    EXPECT_EQ(TempHome::readFile(s.path), broken);

    ASSERT_TRUE(StateWrites::landed(
        [&](auto done) { store.upsert(live(QStringLiteral("A2"), QStringLiteral("new")), done); }));
    ASSERT_TRUE(store.preservedCopyPath().has_value());
    EXPECT_EQ(TempHome::readFile(*store.preservedCopyPath()), broken);
    // The file on disk is now the store's own output, so there is nothing left to protect.
    EXPECT_FALSE(store.holdsUnreadableFile());
    EXPECT_TRUE(QJsonDocument::fromJson(TempHome::readFile(s.path)).isObject());

    // Only the first write keeps a copy.
    ASSERT_TRUE(StateWrites::landed(
        [&](auto done) { store.upsert(live(QStringLiteral("A3"), QStringLiteral("more")), done); }));
    // Two files are accounts.json and the one copy; a copy made by the second write would be a
    // third.
    EXPECT_EQ(QDir(s.home.path() + QStringLiteral("/vorn")).entryList(QDir::Files).size(), 2);
}

TEST(AccountStore, WrongShapesFailToLoad)
{
    // Each of these parses as JSON, so it is the structure that is refused: a list at the top,
    // accounts missing, a number for an account, accounts as an object, and an active id that is
    // no text.
    const QList<QByteArray> shapes{"[]", R"({"activeAccountId":"A"})", R"({"accounts":[1]})",
                                   R"({"accounts":{}})", R"({"accounts":[],"activeAccountId":5})"};
    for (const QByteArray& shape : shapes) {
        // Each shape gets a home of its own, so no file or copy from the one before can affect the
        // result.
        Store s;
        s.write(shape);
        AccountStore store(s.path);
        EXPECT_FALSE(store.load()) << shape.constData();
        EXPECT_TRUE(store.holdsUnreadableFile());
    }
}

// An element that is no account, or an active id that is no text, is left out with its place named; the
// other accounts load, and the first save keeps the whole file aside before it writes them.
TEST(AccountStore, WhatIsNoAccountIsSetAsideAndTheOthersLoad)
{
    const struct {
        QByteArray json;
        // Places count from 1, so the 7 behind A1 is entry 2. A place of 0 marks a top-level key,
        // which has no position in a list.
        QList<SetAsideEntry> setAside;
        std::optional<QString> active;
    } cases[] = {
        {R"({"accounts": [{"id": "A1", "label": "work"}, 7, {"id": "A2", "label": "home"}],
             "activeAccountId": "A2"})",
         {{QStringLiteral("accounts"), 2, QStringLiteral("객체({ … })가 아닙니다")}},
         QStringLiteral("A2")},
        {R"({"accounts": [{"id": "A1", "label": "work"}, {"id": "A2", "label": "home"}],
             "activeAccountId": 2})",
         {{QStringLiteral("activeAccountId"), 0, QStringLiteral("글자가 아닙니다")}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        Store s;
        s.write(c.json);
        AccountStore store(s.path);
        const auto loaded = store.load();
        // A file read in part also reports an error, so a failed load does not mean an empty
        // store: the usable accounts are there, as checked below.
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().message, SetAsideEntry::describe(c.setAside));
        EXPECT_EQ(store.setAsideEntries(), c.setAside);
        EXPECT_EQ(store.accounts(), (QList<AIAccount>{live(QStringLiteral("A1"), QStringLiteral("work")),
                                                      live(QStringLiteral("A2"), QStringLiteral("home"))}));
        EXPECT_EQ(store.activeAccountId(), c.active);
        // The entries set aside are still in the file at this point; only the change below
        // rewrites it.
        EXPECT_EQ(TempHome::readFile(s.path), c.json);

        ASSERT_TRUE(StateWrites::landed(
            [&](auto done) { store.upsert(live(QStringLiteral("A3"), QStringLiteral("new")), done); }));
        ASSERT_TRUE(store.preservedCopyPath().has_value());
        EXPECT_EQ(TempHome::readFile(*store.preservedCopyPath()), c.json);
        AccountStore again(s.path);
        // The rewritten file holds just what was understood, so it now loads without an error: two
        // accounts and A3 make three.
        ASSERT_TRUE(again.load());
        EXPECT_EQ(again.accounts().size(), 3);
    }
    // Entries are joined with " / ", and the place is spelled out only when it is not 0.
    EXPECT_EQ(
        SetAsideEntry::describe({{QStringLiteral("accounts"), 2, QStringLiteral("객체({ … })가 아닙니다")},
                                 {QStringLiteral("activeAccountId"), 0, QStringLiteral("글자가 아닙니다")}}),
        QStringLiteral(
            "\"accounts\"의 2번째 항목: 객체({ … })가 아닙니다 / \"activeAccountId\": 글자가 아닙니다"));
}

TEST(AIAccount, EnvOverridesOnlyForALiveAccountWithAFolder)
{
    const QString var = QStringLiteral("CLAUDE_CONFIG_DIR");
    // The folder is passed on exactly as stored, with its surrounding spaces.
    EXPECT_EQ(live(QStringLiteral("A"), {}, QStringLiteral(" /acc/A ")).envOverrides(),
              (QMap<QString, QString>{{var, QStringLiteral(" /acc/A ")}}));
    // An optional holding a null string counts as no folder, just like an absent one below.
    EXPECT_TRUE(live(QStringLiteral("A"), {}, QString()).envOverrides().isEmpty());
    EXPECT_TRUE(live(QStringLiteral("A"), {}).envOverrides().isEmpty());
    // The provider is compared by exact case: "Claude" is not live, so even its folder yields no
    // override.
    EXPECT_TRUE(
        AIAccount({QStringLiteral("R"), QStringLiteral("Claude"), {}, QStringLiteral("/acc/R"), std::nullopt})
            .envOverrides()
            .isEmpty());
}
