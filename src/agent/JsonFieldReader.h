#pragma once
// Strict, typed access to the fields of one JSON object, so a record's decoder reads like its key table.
// Missing and null both give absent; a present value of the wrong type marks the whole read as failed.
// The failure is sticky and shared with the readers of nested objects, so one bad field anywhere
// discards the record; unknown keys are never looked at.

#include <QCborMap>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <optional>
#include <type_traits>

class JsonFieldReader {
public:
    enum class Failure { none, missingKey, wrongType };

    explicit JsonFieldReader(const QJsonObject& object) : m_object(object) { indexKeys(); }

    bool failed() const { return root().m_failure != Failure::none; }
    Failure failure() const { return root().m_failure; }
    // Dotted path of the first field that failed, with array positions in brackets ("message.content[2].id").
    QString failedKey() const { return root().m_failedKey; }

    std::optional<QString> text(QLatin1StringView key);
    // A required text: missing or null fails like a mistyped value.
    QString requiredText(QLatin1StringView key);
    // Whole numbers only: a fraction or a value outside 64 bits fails.
    std::optional<qint64> integer(QLatin1StringView key);
    std::optional<double> number(QLatin1StringView key);
    std::optional<bool> boolean(QLatin1StringView key);
    // Every element must be text.
    std::optional<QStringList> textList(QLatin1StringView key);
    // Any JSON value, never fails; a null value of the key itself is absent.
    std::optional<QJsonValue> any(QLatin1StringView key);
    // The array itself must be an array; its elements are left to the caller.
    std::optional<QJsonArray> array(QLatin1StringView key);

    // A nested object decoded by `decode(JsonFieldReader&)`.
    template <typename Decode>
    auto object(QLatin1StringView key, Decode decode)
        -> std::optional<std::invoke_result_t<Decode, JsonFieldReader&>>
    {
        const std::optional<QJsonValueConstRef> v = lookup(key);
        if (!v)
            return std::nullopt;
        if (!v->isObject())
            return fail(Failure::wrongType, key), std::nullopt;
        JsonFieldReader nested(v->toObject(), this, key, -1);
        return decode(nested);
    }

    // An array whose every element is an object decoded by `decode(JsonFieldReader&)`.
    template <typename Decode>
    auto objectList(QLatin1StringView key, Decode decode)
        -> std::optional<QList<std::invoke_result_t<Decode, JsonFieldReader&>>>
    {
        const std::optional<QJsonArray> elements = array(key);
        if (!elements)
            return std::nullopt;
        QList<std::invoke_result_t<Decode, JsonFieldReader&>> result;
        result.reserve(elements->size());
        for (qsizetype i = 0; i < elements->size(); ++i) {
            const QJsonValueConstRef element = *(elements->constBegin() + i);
            if (!element.isObject()) {
                JsonFieldReader at(QJsonObject(), this, key, i);
                at.fail(Failure::wrongType, {});
                return std::nullopt;
            }
            JsonFieldReader nested(element.toObject(), this, key, i);
            result.append(decode(nested));
        }
        return result;
    }

    // An object used as a map: keys kept as they are, each value an object decoded by `decode`.
    template <typename Decode>
    auto objectMap(QLatin1StringView key, Decode decode)
        -> std::optional<QMap<QString, std::invoke_result_t<Decode, JsonFieldReader&>>>
    {
        const std::optional<QJsonValueConstRef> v = lookup(key);
        if (!v)
            return std::nullopt;
        if (!v->isObject())
            return fail(Failure::wrongType, key), std::nullopt;
        const QJsonObject map = v->toObject();
        QMap<QString, std::invoke_result_t<Decode, JsonFieldReader&>> result;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!it.value().isObject())
                return fail(Failure::wrongType, key), std::nullopt;
            JsonFieldReader nested(it.value().toObject(), this, key, -1);
            result.insert(it.key(), decode(nested));
        }
        return result;
    }

private:
    JsonFieldReader(const QJsonObject& object, JsonFieldReader* parent, QLatin1StringView keyInParent,
                    qsizetype indexInParent)
        : m_object(object), m_parent(parent), m_keyInParent(keyInParent), m_indexInParent(indexInParent)
    {
        indexKeys();
    }

    void indexKeys();
    // The value of a present, non-null key, read in place: no copy of the value and no temporary string.
    std::optional<QJsonValueConstRef> lookup(QLatin1StringView key) const;
    const JsonFieldReader& root() const { return m_parent ? m_parent->root() : *this; }
    JsonFieldReader& root() { return m_parent ? m_parent->root() : *this; }
    QString path() const;
    void fail(Failure failure, QLatin1StringView key);

    QJsonObject m_object;
    // The object's keys in iteration order, each with a packed length-and-characters signature, and one
    // bit per signature. A record asks for every key it knows, most of them absent: the bits and then the
    // signatures reject those far cheaper than QJsonObject's own search (which compares whole strings at
    // every step); the full compare runs only on a signature match.
    QVarLengthArray<QString, 16> m_keys;
    QVarLengthArray<quint64, 16> m_signatures;
    quint64 m_signatureBits = 0;
    static constexpr qsizetype kSearchInPlace = 4;
    bool m_indexed = false;
    // The same object as a map, for the search in place of small objects.
    QCborMap m_map;
    JsonFieldReader* m_parent = nullptr;
    QLatin1StringView m_keyInParent;
    qsizetype m_indexInParent = -1;
    Failure m_failure = Failure::none;
    QString m_failedKey;
};
