/*
 * Drives ProjectCatalog against real files under a temporary home. The tests change the list with
 * upsert or remove, wait in StateWrites::landed until the done callback has reported the write,
 * and then look at the bytes on disk or load them into a second catalog. That order matters,
 * because a save is reported through the callback and the file is compared only after it. Together
 * they fix the JSON shape, the order of entries, alias lookup, and how a file that does not fully
 * decode is kept aside before the next save replaces it.
 */
#include <core/projects/ProjectCatalog.h>

#include "support/StateWrites.h"
#include "support/TempHome.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The path follows from the alias, so "web" gets /src/web, and the environment starts empty.
// Leaving the colour out gives nullopt, the case in which colorHex must be missing from the JSON.
ProjectCatalogEntry project(const QString& alias, std::optional<QString> color = std::nullopt)
{
    return ProjectCatalogEntry{alias, QStringLiteral("/src/") + alias, {}, std::move(color)};
}

} // namespace

TEST(ProjectCatalog, KeepsOrderAndOmitsAnAbsentColour)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/vorn/projects.json");
    {
        ProjectCatalog catalog(path);
        // Nothing has written the file yet, so a missing file has to load as success with no
        // entries.
        ASSERT_TRUE(catalog.load());
        ASSERT_TRUE(StateWrites::landed([&](auto done) {
            catalog.upsert(project(QStringLiteral("web"), QStringLiteral("#FF8800")), done);
        }));
        ASSERT_TRUE(
            StateWrites::landed([&](auto done) { catalog.upsert(project(QStringLiteral("api")), done); }));
        ASSERT_TRUE(
            StateWrites::landed([&](auto done) { catalog.upsert(project(QStringLiteral("cli")), done); }));
        // Upserting a known alias replaces that entry where it stands: web keeps index 0 with its
        // new colour and environment, and the list ends at three entries, not four.
        ProjectCatalogEntry recoloured = project(QStringLiteral("web"), QStringLiteral("#00AA11"));
        recoloured.extraEnv = {{QStringLiteral("NODE_ENV"), QStringLiteral("dev")}};
        ASSERT_TRUE(StateWrites::landed([&](auto done) { catalog.upsert(recoloured, done); }));
    }
    const QJsonArray written = QJsonDocument::fromJson(TempHome::readFile(path)).array();
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written[0].toObject()[QStringLiteral("colorHex")].toString(), QStringLiteral("#00AA11"));
    // An entry without a colour leaves the key out altogether; the search for "null" below makes
    // sure it is not written as a null value either.
    EXPECT_FALSE(written[1].toObject().contains(QStringLiteral("colorHex")));
    // An empty environment is still written as an object, because load refuses an entry that has
    // no extraEnv.
    EXPECT_TRUE(written[1].toObject()[QStringLiteral("extraEnv")].isObject());
    EXPECT_FALSE(TempHome::readFile(path).contains("null"));

    ProjectCatalog again(path);
    ASSERT_TRUE(again.load());
    QStringList aliases;
    for (const auto& e : again.entries())
        aliases << e.alias;
    EXPECT_EQ(aliases, (QStringList{QStringLiteral("web"), QStringLiteral("api"), QStringLiteral("cli")}));
    EXPECT_EQ(again.entry(QStringLiteral("web"))->extraEnv.value(QStringLiteral("NODE_ENV")),
              QStringLiteral("dev"));
    EXPECT_EQ(again.entry(QStringLiteral("api"))->colorHex, std::nullopt);
    // Aliases compare with case, so "WEB" does not find "web".
    EXPECT_EQ(again.entry(QStringLiteral("WEB")), std::nullopt);
}

TEST(ProjectCatalog, RemoveRewritesEvenWhenNothingMatched)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/vorn/projects.json");
    ProjectCatalog catalog(path);
    // This catalog was never loaded and holds nothing, yet remove still has to write a file,
    // containing an empty array.
    ASSERT_TRUE(StateWrites::landed([&](auto done) { catalog.remove(QStringLiteral("none"), done); }));
    EXPECT_EQ(QJsonDocument::fromJson(TempHome::readFile(path)).array().size(), 0);
    // The size alone proves little: a document that fails to parse also gives an array of size 0.
    EXPECT_TRUE(QJsonDocument::fromJson(TempHome::readFile(path)).isArray());

    ASSERT_TRUE(StateWrites::landed([&](auto done) { catalog.upsert(project(QStringLiteral("a")), done); }));
    const QByteArray before = TempHome::readFile(path);
    // With the file deleted, a skipped write would show as a missing file. Had it stayed, equal
    // bytes would not tell a rewrite from no write at all.
    QFile::remove(path);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { catalog.remove(QStringLiteral("none"), done); }));
    EXPECT_EQ(TempHome::readFile(path), before);
}

TEST(ProjectCatalog, RepeatedAliasInAHandEditedFileFindsTheFirst)
{
    TempHome home;
    // Both entries share the alias "a" and differ in path, so the path tells which one a lookup
    // returned. The second also has an explicit null colour, which loads like an absent one,
    // whereas a number there is an error.
    const QString path = home.writeFile(
        QStringLiteral("vorn/projects.json"),
        R"([{"alias":"a","path":"/one","extraEnv":{}},{"alias":"a","path":"/two","extraEnv":{},"colorHex":null}])");
    ProjectCatalog catalog(path);
    ASSERT_TRUE(catalog.load());
    EXPECT_EQ(catalog.entries().size(), 2);
    EXPECT_EQ(catalog.entry(QStringLiteral("a"))->path, QStringLiteral("/one"));
    // Lookup stops at the first match, but remove takes out every entry with the alias, so both go
    // and the list is empty.
    ASSERT_TRUE(StateWrites::landed([&](auto done) { catalog.remove(QStringLiteral("a"), done); }));
    EXPECT_TRUE(catalog.entries().isEmpty());
}

TEST(ProjectCatalog, UndecodableFilesFailAndAreKeptBeforeReplacement)
{
    const QList<QByteArray> broken{
        R"([{"alias":"a","path":"/p"}])",                            // no extraEnv
        R"([{"alias":"a","path":"/p","extraEnv":{"K":1}}])",         // non-text env value
        R"([{"alias":"a","path":5,"extraEnv":{}}])",                 // mistyped path
        R"([{"alias":"a","path":"/p","extraEnv":{},"colorHex":3}])", // mistyped colour
        R"({"alias":"a"})",                                          // not an array
        R"([{"alias":"a",)",                                         // not JSON
    };
    for (const QByteArray& bytes : broken) {
        // A new home for each case keeps a copy preserved by one case from being taken for that of
        // the next.
        TempHome home;
        const QString path = home.writeFile(QStringLiteral("vorn/projects.json"), bytes);
        ProjectCatalog catalog(path);
        const auto loaded = catalog.load();
        ASSERT_FALSE(loaded) << bytes.constData();
        EXPECT_FALSE(loaded.error().message.isEmpty());
        // A failed load does not block later changes. This save replaces the broken file, so its
        // bytes must have been copied elsewhere first, and the copy has to match them exactly.
        ASSERT_TRUE(
            StateWrites::landed([&](auto done) { catalog.upsert(project(QStringLiteral("b")), done); }));
        ASSERT_TRUE(catalog.preservedCopyPath().has_value());
        EXPECT_EQ(TempHome::readFile(*catalog.preservedCopyPath()), bytes);
    }
}

// A hand-edited catalog with one bad entry among good ones: the good ones load in order, the bad one is
// named with its place and why, and the first save keeps the whole file aside before it writes the list
// without it.
TEST(ProjectCatalog, OneBadEntryIsSetAsideAndTheOthersLoad)
{
    using namespace Qt::StringLiterals;
    const struct {
        QByteArray bad;
        QString reason;
    } cases[] = {
        {R"({"alias": 7, "path": "/src/bad", "extraEnv": {}})", u"\"alias\" 값이 없거나 글자가 아닙니다"_s},
        {R"({"alias": "bad", "path": "/src/bad"})", u"\"extraEnv\" 값이 없거나 객체({ … })가 아닙니다"_s},
        {R"({"alias": "bad", "path": "/src/bad", "extraEnv": {"K": 1}})",
         u"\"extraEnv\"의 \"K\" 값이 글자가 아닙니다"_s},
        {R"("bad")", u"객체({ … })가 아닙니다"_s},
    };
    const ProjectCatalogEntry web = project(u"web"_s, u"#112233"_s), api = project(u"api"_s);
    // Uses the entry's own toJson, so the good entries in the file have the form the catalog
    // itself writes.
    const auto json = [](const ProjectCatalogEntry& e) {
        return QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad.toStdString());
        TempHome home;
        // The bad entry sits between two good ones, which shows that loading goes on after it.
        // Positions are counted from 1, so it is reported as item 2.
        const QByteArray bytes = "[" + json(web) + ",\n" + c.bad + ",\n" + json(api) + "]\n";
        const QString path = home.writeFile(u"vorn/projects.json"_s, bytes);
        ProjectCatalog catalog(path);

        const auto loaded = catalog.load();
        // A false result does not mean an empty list: load reports the bad entry and still keeps
        // web and api.
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().message, u"2번째 항목: "_s + c.reason);
        EXPECT_EQ(catalog.entries(), (QList<ProjectCatalogEntry>{web, api}));
        EXPECT_EQ(catalog.setAsideEntries(), (QList<SetAsideEntry>{{QString(), 2, c.reason}}));
        // Loading alone leaves the file untouched; the copy is made by the first save.
        EXPECT_EQ(TempHome::readFile(path), bytes);

        ASSERT_TRUE(StateWrites::landed([&](auto done) { catalog.upsert(project(u"cli"_s), done); }));
        ASSERT_TRUE(catalog.preservedCopyPath().has_value());
        EXPECT_EQ(TempHome::readFile(*catalog.preservedCopyPath()), bytes);
        ProjectCatalog again(path);
        // The rewritten file holds only good entries, so a fresh catalog loads it without an error
        // and finds cli after the two that survived.
        ASSERT_TRUE(again.load());
        EXPECT_EQ(again.entries(), (QList<ProjectCatalogEntry>{web, api, project(u"cli"_s)}));
    }
}
