#include <messenger/slack/SlackOnboarding.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

TEST(SlackOnboarding, ManifestIsThePrettyPrintedAppDescription)
{
    const QString& manifest = SlackOnboarding::manifestJSON();
    EXPECT_EQ(manifest.size(), 842);
    EXPECT_TRUE(manifest.startsWith(QStringLiteral("{\n")));
    EXPECT_TRUE(manifest.endsWith(QLatin1Char('}')));

    QJsonParseError parseError;
    const QJsonObject root = QJsonDocument::fromJson(manifest.toUtf8(), &parseError).object();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError);
    // Every member with its value, in the order the text must hold them.
    const QList<std::pair<QStringList, QJsonValue>> members = {
        {{"display_information", "name"}, "Vorn"},
        {{"display_information", "description"},
         "Remote-control your local Claude Code sessions from Slack (DM only)"},
        {{"display_information", "background_color"}, "#143d3d"},
        {{"features", "app_home", "home_tab_enabled"}, false},
        {{"features", "app_home", "messages_tab_enabled"}, true},
        {{"features", "app_home", "messages_tab_read_only_enabled"}, false},
        {{"features", "bot_user", "display_name"}, "Vorn"},
        {{"features", "bot_user", "always_online"}, true},
        {{"oauth_config", "scopes", "bot"}, QJsonArray{"chat:write", "im:history", "im:write", "users:read"}},
        {{"settings", "event_subscriptions", "bot_events"}, QJsonArray{"message.im"}},
        {{"settings", "interactivity", "is_enabled"}, false},
        {{"settings", "org_deploy_enabled"}, false},
        {{"settings", "socket_mode_enabled"}, true},
        {{"settings", "token_rotation_enabled"}, false},
    };
    qsizetype leaves = 0;
    qsizetype at = 0;
    QStringList previous;
    for (const auto& [path, expected] : members) {
        QJsonValue value = root;
        for (qsizetype depth = 0; depth < path.size(); ++depth) {
            value = value.toObject().value(path[depth]);
            if (depth < previous.size() && previous[depth] == path[depth] &&
                previous.mid(0, depth) == path.mid(0, depth))
                continue;
            // A member not yet seen opens later in the text than everything before it.
            const qsizetype found =
                manifest.indexOf(QLatin1Char('"') + path[depth] + QStringLiteral("\": "), at);
            EXPECT_GT(found, at) << path.join('.').toStdString();
            at = std::max(at, found);
        }
        EXPECT_EQ(value, expected) << path.join('.').toStdString();
        previous = path;
        ++leaves;
    }
    // No member beyond those: the manifest holds exactly the listed leaves.
    std::function<int(const QJsonValue&)> countLeaves = [&](const QJsonValue& v) {
        if (!v.isObject())
            return 1;
        int n = 0;
        for (const QJsonValue& child : v.toObject())
            n += countLeaves(child);
        return n;
    };
    EXPECT_EQ(countLeaves(root), leaves);

    // Two-space steps, one member or element per line.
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
