#pragma once
// Reads through several secrets files in order; the first non-empty value of a key wins.

#include "SecretStore.h"

#include <QList>
#include <memory>

class CompositeSecretStore : public SecretStore {
public:
    explicit CompositeSecretStore(QList<std::shared_ptr<const SecretStore>> stores);

    std::optional<QString> read(const QString& key) const override;
    // The store whose value read() answers for `key`; null when none has a non-empty one.
    std::shared_ptr<const SecretStore> supplierOf(const QString& key) const;

    QList<std::shared_ptr<const SecretStore>> stores;
};
