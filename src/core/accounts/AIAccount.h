#pragma once
// One account of the `claude` CLI: which credentials folder a session hands the CLI. Accounts of an
// earlier, retired CLI stay in the list but are never active.

#include <QHashFunctions>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

struct AIAccount {
    QString id;
    QString providerRaw = liveProvider();
    QString label;
    std::optional<QString> configDirPath;
    std::optional<QString> retiredApiKeySecretKey;

    bool operator==(const AIAccount&) const = default;

    static QString liveProvider() { return QStringLiteral("claude"); }
    bool isLive() const { return providerRaw == liveProvider(); }

    // CLAUDE_CONFIG_DIR for a live account with a folder; empty otherwise.
    QMap<QString, QString> envOverrides() const;

    QJsonObject toJson() const;
    // Lenient per field; `idAssigned` tells the caller that the record had no id and got a fresh one.
    static AIAccount fromJson(const QJsonObject& object, bool* idAssigned = nullptr);
};

size_t qHash(const AIAccount& account, size_t seed = 0) noexcept;
