// The secrets file as a user may edit it by hand: any file reads without failing, and an upsert of a key
// sets that key to what reads back and leaves every other key's value as it was.

#include "FuzzCheck.h"

#include <core/secrets/EnvFileSecretStore.h>
#include <core/storage/StateFileWriter.h>

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first bytes name the key (up to the first line feed of the rest) and whether it is removed.
    const bool remove = data[0] & 1;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype cut = rest.indexOf('\n');
    const QString key = QString::fromUtf8(rest.left(cut < 0 ? 0 : cut));
    const QByteArray file = cut < 0 ? rest : rest.mid(cut + 1);
    const QString value = key + QStringLiteral("-value");

    const QString path = FuzzCheck::writeScratch(QStringLiteral("secrets.env"), file);
    EnvFileSecretStore store(path);
    QSet<QString> keys;
    for (const QString& line : QString::fromUtf8(file).split(u'\n')) {
        if (const auto pair = EnvFileSecretStore::assignment(line))
            keys.insert(pair->first);
    }
    keys.remove(key);
    QHash<QString, std::optional<QString>> before;
    for (const QString& other : std::as_const(keys))
        before.insert(other, store.read(other));

    const std::optional<QString> wanted = remove ? std::nullopt : std::optional(value);
    // A file that is no text is not replaced: its write fails.
    if (!EnvFileSecretStore::edited(path, {{key, wanted}}))
        return 0;
    if (!store.upsert(key, wanted))
        return 0;
    // Written off this thread: read back from the file once the write has ended.
    FuzzCheck::require(StateFileWriter::waitForPath(path, 60000), "the write ends");
    const EnvFileSecretStore written(path);
    const auto expected = EnvFileSecretStore::assignment(key + u'=' + value);
    FuzzCheck::require(written.read(key) == (remove ? std::nullopt : std::optional(expected->second)),
                       "the key reads back as written");
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        FuzzCheck::require(written.read(it.key()) == it.value(), "another key kept its value");
    return 0;
}
