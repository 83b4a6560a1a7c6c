#pragma once
// The messenger senders allowed to drive sessions remotely, stored as whitelist.json. Only the Slack and
// Telegram user sets are consulted; the channel and Discord sets are kept and written back untouched.

#include <core/storage/JsonStateFile.h>
#include <core/storage/SetAsideEntry.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <expected>

struct Whitelist {
    QSet<QString> allowedSlackUserIds;
    QSet<QString> allowedSlackChannels;
    QSet<QString> allowedTelegramUserIds;
    QSet<QString> allowedDiscordUserIds;
    QSet<QString> allowedDiscordChannels;

    bool operator==(const Whitelist&) const = default;

    static const Whitelist& empty();

    // All five keys, each an array of strings (empty sets as empty arrays).
    QJsonObject toJson() const;
    // Each key is optional and may be null; unknown keys are ignored. Fails (with a description in Korean)
    // unless `value` is an object. A key that holds no list, or an id that is not text, fails the whole
    // too, unless `setAside` is given: then it is listed there and left out, so it allows nobody.
    static std::expected<Whitelist, QString> fromJson(const QJsonValue& value,
                                                      QList<SetAsideEntry>* setAside = nullptr);

    // Pretty, sorted keys, replaced atomically and readable only by the user: it names who may run
    // commands on this machine. On failure the old file is left as it was.
    std::expected<void, JsonStateFile::WriteError> save(const QString& path) const;
};

size_t qHash(const Whitelist& whitelist, size_t seed = 0) noexcept;
