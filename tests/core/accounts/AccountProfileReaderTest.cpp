/*
 * Checks how a profile is read from account JSON, how raw plan names become display text, and how
 * login state follows from files on disk. The first two tests are tables of inputs and results run
 * through calls that take their data as arguments. The last one builds a temporary home with
 * several account folders and asks the two readers about the same folder in turn.
 */
#include <core/accounts/AccountCredentials.h>
#include <core/accounts/AccountPlan.h>
#include <core/accounts/AccountProfileReader.h>

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Gives an optional that holds a value, so text("") is a present but empty string, which the
// tables keep apart from std::nullopt.
std::optional<QString> text(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(AccountProfileReader, ParsesTheOAuthAccount)
{
    struct Case {
        const char* name;
        QByteArray json;
        std::optional<AccountProfile> profile;
    };
    // default_claude_max_20x holds a digit, so it wins over the type; default_claude_pro has none
    // and decides only when there is no type. A field of the wrong JSON type is dropped alone, but
    // a record that yields no usable field gives no profile at all.
    const QList<Case> cases = {
        {"full record, tier with a digit wins",
         R"({"oauthAccount":{"fullName":" Ada Lovelace ","emailAddress":"ada@example.com","organizationName":"Acme",
             "organizationRateLimitTier":"default_claude_max_20x","organizationType":"claude_max"}})",
         AccountProfile{text("Ada Lovelace"), text("ada@example.com"), text("Acme"), text("Max 20x")}},
        {"tier without a digit gives way to the type",
         R"({"oauthAccount":{"emailAddress":"a@b","organizationRateLimitTier":"default_claude_pro","organizationType":"claude_pro"}})",
         AccountProfile{std::nullopt, text("a@b"), std::nullopt, text("Pro")}},
        {"tier alone is used without a digit",
         R"({"oauthAccount":{"organizationRateLimitTier":"default_claude_pro"}})",
         AccountProfile{std::nullopt, std::nullopt, std::nullopt, text("Pro")}},
        {"blank fullName falls back to displayName",
         R"({"oauthAccount":{"fullName":"","displayName":"ada"}})",
         AccountProfile{text("ada"), std::nullopt, std::nullopt, std::nullopt}},
        {"only a blank fullName", R"({"oauthAccount":{"fullName":"   "}})", std::nullopt},
        {"numeric email is absent",
         R"({"oauthAccount":{"emailAddress":42,"organizationType":"claude_team"}})",
         AccountProfile{std::nullopt, std::nullopt, std::nullopt, text("Team")}},
        {"oauthAccount is a string", R"({"oauthAccount":"ada"})", std::nullopt},
        {"no oauthAccount", R"({"userID":"x"})", std::nullopt},
        {"top level is a list", R"([{"oauthAccount":{}}])", std::nullopt},
        {"not JSON", "{oauthAccount", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountProfileReader::parse(c.json), c.profile) << c.name;
}

TEST(AccountPlan, Prettify)
{
    struct Case {
        std::optional<QString> raw;
        std::optional<QString> shown;
    };
    // "  claude_enterprise__plus \n" is trimmed and loses claude_, and the doubled underscore adds
    // no empty word: Enterprise Plus. Input with nothing left behind its prefix gives no name.
    const QList<Case> cases = {
        {text("default_claude_max_5x"), text("Max 5x")},
        {text("max_20x"), text("Max 20x")},
        {text("claude_team"), text("Team")},
        {text("default_"), std::nullopt},
        {text("  claude_enterprise__plus \n"), text("Enterprise Plus")},
        {text("default_claude_"), std::nullopt},
        {text("claude_default_pro"), text("Default Pro")}, // only one prefix is removed
        {text(""), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountPlan::prettify(c.raw), c.shown)
            << c.raw.value_or(QStringLiteral("<absent>")).toStdString();
}

TEST(AccountProfileReader, LoginStateFromTheAccountsFiles)
{
    TempHome home;
    const QString h = home.path();
    // The default account keeps .claude.json in the home itself and its credentials under .claude;
    // an account with its own folder has both files directly in it.
    home.writeFile(QStringLiteral(".claude.json"), R"({"oauthAccount":{"emailAddress":"me@x"}})");
    home.writeFile(QStringLiteral(".claude/.credentials.json"), "{}");
    home.writeFile(QStringLiteral("acct/A/.claude.json"), R"({"oauthAccount":"nope"})");
    // An empty object and an empty file are enough for B: presence counts here, not content.
    home.writeFile(QStringLiteral("acct/B/.claude.json"), R"({"oauthAccount":{}})");
    home.writeFile(QStringLiteral("acct/B/.credentials.json"), "");

    struct Case {
        std::optional<QString> dir;
        bool oauth;
        bool credentials;
    };
    const QList<Case> cases = {
        {std::nullopt, true, true},
        {QStringLiteral(" \t "), true, true}, // blank folder: the default account
        {h + QStringLiteral("/acct/A"), false, false},
        {QStringLiteral("\t") + h + QStringLiteral("/acct/B "), true, true},
        {h + QStringLiteral("/acct/missing"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(AccountProfileReader::hasOAuthAccount(c.dir, h), c.oauth);
        EXPECT_EQ(AccountCredentials::hasCredentialFile(c.dir, h), c.credentials);
    }
}
