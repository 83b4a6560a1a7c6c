#pragma once
// Reads through several secrets files in order; the first non-empty value of a key wins.

#include "SecretStore.h"

#include <QList>
#include <memory>

class CompositeSecretStore : public SecretStore {
public:
    explicit CompositeSecretStore(QList<std::shared_ptr<const SecretStore>> stores);

    std::optional<QString> read(const QString& key) const override;

    QList<std::shared_ptr<const SecretStore>> stores;
};
