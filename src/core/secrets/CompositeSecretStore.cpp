/*
 * Looks a key up across stores in list order, skipping null ones: supplierOf() reads each until
 * one gives a non-empty value, and read() then asks that store again for its answer.
 */
#include "CompositeSecretStore.h"

CompositeSecretStore::CompositeSecretStore(QList<std::shared_ptr<const SecretStore>> stores)
    : stores(std::move(stores))
{}

std::optional<QString> CompositeSecretStore::read(const QString& key) const
{
    if (const std::shared_ptr<const SecretStore> store = supplierOf(key))
        return store->read(key);
    return std::nullopt;
}

std::shared_ptr<const SecretStore> CompositeSecretStore::supplierOf(const QString& key) const
{
    for (const auto& store : stores) {
        if (!store)
            continue;
        if (std::optional<QString> value = store->read(key); value && !value->isEmpty())
            return store;
    }
    return nullptr;
}
