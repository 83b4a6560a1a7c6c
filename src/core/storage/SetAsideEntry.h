#pragma once
// An entry of a state file that could not be read and was left out of what loaded, with where it stood and
// why (in Korean). The file keeps it until the first save, which keeps a copy of the whole file first.

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <expected>

struct SetAsideEntry {
    // The key whose value held it; empty for the file's own top-level list.
    QString list;
    // Its 1-based place in that list; 0 when the key's value as a whole could not be used.
    qsizetype position = 0;
    QString reason;

    bool operator==(const SetAsideEntry&) const = default;

    // "2번째 항목: …", "\"allowedSlackUserIds\"의 2번째 항목: …" or "\"activeAccountId\": …".
    QString text() const;
    // Every entry's text, one after the other.
    static QString describe(const QList<SetAsideEntry>& entries);

    // Decodes each element of `list` on its own: the good ones come back in order, each bad one is
    // appended to `setAside` with its place under `listKey`.
    template <typename T, typename Decode>
    static QList<T> decodeEach(const QJsonArray& list, const QString& listKey, Decode&& decode,
                               QList<SetAsideEntry>& setAside)
    {
        QList<T> good;
        for (qsizetype i = 0; i < list.size(); ++i) {
            std::expected<T, QString> item = decode(list.at(i));
            if (item)
                good.append(std::move(*item));
            else
                setAside.append({listKey, i + 1, item.error()});
        }
        return good;
    }
};
