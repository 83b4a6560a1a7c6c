#include <messenger/slack/SlackOnboarding.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>

TEST(SlackOnboarding, ManifestIsThePrettyPrintedAppDescription)
{
    const QString& manifest = SlackOnboarding::manifestJSON();
    EXPECT_EQ(manifest.size(), 846);
    EXPECT_TRUE(manifest.startsWith(QStringLiteral("{\n")));
    EXPECT_TRUE(manifest.endsWith(QLatin1Char('}')));

    const QJsonObject root = QJsonDocument::fromJson(manifest.toUtf8()).object();
    const QJsonObject settings = root["settings"].toObject();
    EXPECT_EQ(root["oauth_config"]["scopes"]["bot"].toArray(),
              (QJsonArray{"chat:write", "im:history", "im:write", "users:read"}));
    EXPECT_EQ(settings["event_subscriptions"]["bot_events"].toArray(), QJsonArray{"message.im"});
    EXPECT_EQ(settings["socket_mode_enabled"], QJsonValue(true));
    EXPECT_EQ(settings["token_rotation_enabled"], QJsonValue(false));
    EXPECT_EQ(root["display_information"]["name"], QJsonValue("drovik"));

    // Two-space steps, one member or element per line, members in the given order.
    static const QRegularExpression line(
        QStringLiteral(R"(^( *)(\"[a-z_]+\": .*|\"[^\"]+\",?|[\]}],?|\{)$)"));
    int previousIndent = 0;
    for (const QString& text : manifest.split(QLatin1Char('\n'))) {
        const auto match = line.match(text);
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        const int indent = int(match.capturedLength(1));
        EXPECT_EQ(indent % 2, 0) << text.toStdString();
        EXPECT_LE(indent, previousIndent + 2) << text.toStdString();
        previousIndent = indent;
    }
    const QStringList order = {"display_information",
                               "features",
                               "app_home",
                               "bot_user",
                               "oauth_config",
                               "settings",
                               "event_subscriptions",
                               "interactivity",
                               "org_deploy_enabled",
                               "socket_mode_enabled",
                               "token_rotation_enabled"};
    qsizetype at = 0;
    for (const QString& key : order) {
        const qsizetype found = manifest.indexOf(QLatin1Char('"') + key + QLatin1Char('"'), at);
        EXPECT_GT(found, at) << key.toStdString();
        at = found;
    }
}

TEST(SlackOnboarding, CreateAppLinkCarriesTheManifestIntact)
{
    const auto url = SlackOnboarding::createAppURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("https"));
    EXPECT_EQ(url->path(), QStringLiteral("/apps"));
    const QString encoded = url->query(QUrl::FullyEncoded);
    EXPECT_TRUE(encoded.startsWith(QStringLiteral("new_app=1&manifest_json=")));
    for (const char* raw : {"\n", " ", "\"", "{", "}", "#"})
        EXPECT_FALSE(encoded.mid(24).contains(QLatin1String(raw))) << raw;
    const QUrlQuery query(*url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, QStringLiteral("new_app"));
    EXPECT_EQ(items[0].second, QStringLiteral("1"));
    EXPECT_EQ(items[1].first, QStringLiteral("manifest_json"));
    EXPECT_EQ(items[1].second, SlackOnboarding::manifestJSON());
}

TEST(SlackOnboarding, AppLevelTokenHelpPointsAtTheTokenTypes)
{
    const QUrl& url = SlackOnboarding::appLevelTokenHelpURL();
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.path(), QStringLiteral("/authentication/token-types"));
    EXPECT_EQ(url.fragment(), QStringLiteral("app-level"));
    EXPECT_EQ(url.host(), SlackOnboarding::createAppURL()->host());
}
