/*
 * Turns the JSON text of a .claude.json into a profile, and works out where that file lies for an
 * account. parse and holdsOAuthAccount both go through the oauthAccount helper, so malformed JSON
 * or a missing object ends the same way in each. hasOAuthAccount puts the path choice and the file
 * read in front of that check. No state is kept between calls.
 */
#include "AccountProfileReader.h"

#include "AccountPlan.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace AccountProfileReader {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

std::optional<QString> configFolder(const std::optional<QString>& configDirPath)
{
    if (!configDirPath)
        return std::nullopt;
    qsizetype start = 0;
    qsizetype end = configDirPath->size();
    while (start < end && isSpaceOrTab(configDirPath->at(start)))
        ++start;
    // Looks at end - 1 only while end is past start, so text made of blanks alone stops with start
    // == end and nothing is read out of range.
    while (end > start && isSpaceOrTab(configDirPath->at(end - 1)))
        --end;
    if (start == end)
        return std::nullopt;
    return configDirPath->mid(start, end - start);
}

namespace {

std::optional<QString> string(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    // Blank text counts as absent, which is what lets parse go on from a blank "fullName" to
    // "displayName".
    const QString text = value.toString().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

std::optional<QJsonObject> oauthAccount(const QByteArray& claudeJson)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(claudeJson, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue account = doc.object().value(QStringLiteral("oauthAccount"));
    if (!account.isObject())
        return std::nullopt;
    return account.toObject();
}

bool hasDigit(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

} // namespace

std::optional<AccountProfile> parse(const QByteArray& claudeJson)
{
    const std::optional<QJsonObject> account = oauthAccount(claudeJson);
    if (!account)
        return std::nullopt;
    AccountProfile profile;
    profile.name = string(*account, "fullName");
    if (!profile.name)
        profile.name = string(*account, "displayName");
    profile.email = string(*account, "emailAddress");
    profile.organizationName = string(*account, "organizationName");
    const std::optional<QString> typePlan = AccountPlan::prettify(string(*account, "organizationType"));
    const std::optional<QString> tierPlan =
        AccountPlan::prettify(string(*account, "organizationRateLimitTier"));
    // The tier wins only when its text holds a digit; a tier without one is used only if there is
    // no type. Prettified texts "Max" for the type and "Max 5x" for the tier give "Max 5x", while
    // "Pro" and "Default" give "Pro".
    profile.plan = tierPlan && hasDigit(*tierPlan) ? tierPlan : (typePlan ? typePlan : tierPlan);
    // An account object without one usable field gives no profile, though holdsOAuthAccount is
    // still true for it.
    if (profile == AccountProfile{})
        return std::nullopt;
    return profile;
}

QString configFilePath(const std::optional<QString>& configDirPath, const QString& home)
{
    const std::optional<QString> dir = configFolder(configDirPath);
    return (dir ? *dir : home) + QStringLiteral("/.claude.json");
}

bool hasOAuthAccount(const std::optional<QString>& configDirPath, const QString& home)
{
    QFile file(configFilePath(configDirPath, home));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return holdsOAuthAccount(file.readAll());
}

bool holdsOAuthAccount(const QByteArray& claudeJson)
{
    return oauthAccount(claudeJson).has_value();
}

} // namespace AccountProfileReader
