#pragma once
// Reading side of the secrets: one value per key, or absent.

#include <QString>
#include <optional>

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> read(const QString& key) const = 0;
};
