/*
 * Reads settings files in layers and turns the merged result into session options. Each path goes
 * through readFile, which checks kind and size before decode validates the JSON; resolve then
 * overlays the raw values and maps them once at the end through ClaudeSettingsMap. Allow rules
 * take a separate path, from the user file alone. File access reports to FolderLanes as calls
 * return, so reading belongs on the project's lane.
 */
#include "ClaudeSettingsResolver.h"

#include "ClaudeSettingsMap.h"

#include <core/projects/FolderLanes.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ClaudeSettingsResolver {

namespace {

// The decodable shape of one file. A known key of the wrong type makes the whole file undecodable.
struct RawSettingsFile {
    RawClaudeSettings settings;
    std::optional<QStringList> allow;
};

// An explicit JSON null counts as a missing key, so it neither invalidates the file nor overrides
// a lower layer.
bool absent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

// False means a wrong type, not a missing key; a missing key returns true and leaves `out`
// untouched.
bool readText(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue v = object.value(key);
    if (absent(v))
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

std::optional<RawSettingsFile> decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    RawSettingsFile file;
    // Values already stored in `file` are dropped with it when a later key fails, so a file counts
    // whole or not at all.
    if (!readText(root, QStringLiteral("model"), file.settings.model) ||
        !readText(root, QStringLiteral("effortLevel"), file.settings.effortLevel))
        return std::nullopt;
    const QJsonValue ultracode = root.value(QStringLiteral("ultracode"));
    if (!absent(ultracode)) {
        if (!ultracode.isBool())
            return std::nullopt;
        file.settings.ultracode = ultracode.toBool();
    }
    const QJsonValue permissions = root.value(QStringLiteral("permissions"));
    if (absent(permissions))
        return file;
    if (!permissions.isObject())
        return std::nullopt;
    const QJsonObject perms = permissions.toObject();
    if (!readText(perms, QStringLiteral("defaultMode"), file.settings.permissionMode))
        return std::nullopt;
    const QJsonValue allow = perms.value(QStringLiteral("allow"));
    if (!absent(allow)) {
        if (!allow.isArray())
            return std::nullopt;
        QStringList rules;
        // One rule that is not a string rejects the file: with "allow": ["Read", 5], a valid
        // "model" beside it is lost too.
        for (const QJsonValue& rule : allow.toArray()) {
            if (!rule.isString())
                return std::nullopt;
            rules << rule.toString();
        }
        file.allow = rules;
    }
    return file;
}

// Far above any real settings file; a project folder may hold anything under .claude.
constexpr qint64 kMaxSettingsBytes = 1024 * 1024;

std::optional<RawSettingsFile> readFile(const QString& path)
{
    // Regular files only: opening a pipe would block until someone writes to it.
    const QFileInfo info(path);
    // isFile follows symbolic links, so a link to a regular file is accepted.
    const bool regular = info.isFile();
    // Read on the project's lane: each call that comes back is word from the folder.
    FolderLanes::heard();
    if (!regular || info.size() > kMaxSettingsBytes)
        return std::nullopt;
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    FolderLanes::heard();
    if (!opened)
        return std::nullopt;
    // The file may grow after the size check, so the read is bounded as well; asking for one byte
    // more than the limit tells a file of exactly 1048576 bytes, which is accepted, from a larger
    // one. A failed read gives empty bytes, which decode rejects.
    const QByteArray bytes = file.read(kMaxSettingsBytes + 1);
    if (bytes.size() > kMaxSettingsBytes)
        return std::nullopt;
    return decode(bytes);
}

// Presence decides, not the value: a layer's `false` replaces an earlier `true`, while an absent
// value keeps what was merged before.
template <typename T> void overlay(std::optional<T>& merged, const std::optional<T>& layer)
{
    if (layer)
        merged = layer;
}

} // namespace

RawClaudeSettings parse(const QByteArray& bytes)
{
    const std::optional<RawSettingsFile> file = decode(bytes);
    return file ? file->settings : RawClaudeSettings{};
}

std::optional<QString> configDirOf(const std::optional<AIAccount>& account)
{
    if (!account)
        return std::nullopt;
    const QMap<QString, QString> env = account->envOverrides();
    const auto it = env.constFind(QStringLiteral("CLAUDE_CONFIG_DIR"));
    if (it == env.constEnd())
        return std::nullopt;
    // The value may be an empty string; userSettingsPath treats that like no folder.
    return it.value();
}

QString userSettingsPath(const QString& home, const std::optional<QString>& configDir)
{
    if (configDir && !configDir->isEmpty())
        return *configDir + QStringLiteral("/settings.json");
    return home + QStringLiteral("/.claude/settings.json");
}

QString userSettingsDisplayPath(const QString& home, const std::optional<QString>& configDir)
{
    const QString path = userSettingsPath(home, configDir);
    // The slash in the prefix keeps sibling folders apart: with home "/home/a", the path
    // "/home/ab/settings.json" stays as it is.
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

ClaudeProjectSettings resolve(const QString& projectPath, const QString& home, bool includeLocal,
                              const std::optional<QString>& configDir)
{
    // Least specific first, because overlay lets later layers win.
    QStringList layers{userSettingsPath(home, configDir),
                       projectPath + QStringLiteral("/.claude/settings.json")};
    if (includeLocal)
        layers << projectPath + QStringLiteral("/.claude/settings.local.json");
    RawClaudeSettings merged;
    for (const QString& path : layers) {
        const std::optional<RawSettingsFile> file = readFile(path);
        if (!file)
            continue;
        overlay(merged.model, file->settings.model);
        overlay(merged.permissionMode, file->settings.permissionMode);
        overlay(merged.effortLevel, file->settings.effortLevel);
        overlay(merged.ultracode, file->settings.ultracode);
    }
    // Mapping follows merging, so the winning raw text counts even if it is unknown: user "plan"
    // under project "custom" gives no permissionMode but an unknown one. Likewise a user's
    // ultracode `true` beats a project's effortLevel "low" unless a later layer sets ultracode to
    // `false`.
    return ClaudeProjectSettings{ClaudeSettingsMap::model(merged.model),
                                 ClaudeSettingsMap::permissionMode(merged.permissionMode),
                                 ClaudeSettingsMap::effort(merged.effortLevel, merged.ultracode),
                                 ClaudeSettingsMap::unknownPermissionMode(merged.permissionMode)};
}

QStringList globalAllowRules(const QString& home, const std::optional<QString>& configDir)
{
    const std::optional<RawSettingsFile> file = readFile(userSettingsPath(home, configDir));
    if (!file || !file->allow)
        return {};
    return *file->allow;
}

} // namespace ClaudeSettingsResolver
