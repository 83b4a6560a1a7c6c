#pragma once
// Strict, typed access to the fields of one JSON object, so a record's decoder reads like its key table.
// Missing and null both give absent; a present value of the wrong type marks the whole read as failed.
// The failure is sticky and shared with the readers of nested objects, so one bad field anywhere
// discards the record; unknown keys are never looked at. Reads straight from a parsed JsonTape: a value is
// turned into a QString or QJsonValue only when it is asked for.

#include "JsonTape.h"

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

    // Reads the object at `node` of `tape`; the tape must hold an object there.
    explicit JsonFieldReader(const JsonTape& tape, quint32 node = 0) : m_tape(tape) { indexKeys(node); }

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
    // Whether the key holds text, without reading it or failing.
    bool holdsText(QLatin1StringView key) const
    {
        const std::optional<quint32> v = lookup(key);
        return v && m_tape.at(*v).type == JsonTape::Type::string;
    }

    // A nested object decoded by `decode(JsonFieldReader&)`.
    template <typename Decode>
    auto object(QLatin1StringView key, Decode decode)
        -> std::optional<std::invoke_result_t<Decode, JsonFieldReader&>>
    {
        const std::optional<quint32> v = lookup(key);
        if (!v)
            return std::nullopt;
        if (m_tape.at(*v).type != JsonTape::Type::object)
            return fail(Failure::wrongType, key), std::nullopt;
        JsonFieldReader nested(m_tape, *v, this, key, -1);
        return decode(nested);
    }

    // An array whose every element is an object decoded by `decode(JsonFieldReader&)`.
    template <typename Decode>
    auto objectList(QLatin1StringView key, Decode decode)
        -> std::optional<QList<std::invoke_result_t<Decode, JsonFieldReader&>>>
    {
        const std::optional<quint32> array = arrayAt(key);
        if (!array)
            return std::nullopt;
        QList<std::invoke_result_t<Decode, JsonFieldReader&>> result;
        result.reserve(m_tape.at(*array).count);
        qsizetype i = 0;
        for (quint32 at = *array + 1, n = 0; n < m_tape.at(*array).count; ++n, ++i, at = m_tape.at(at).next) {
            JsonFieldReader nested(m_tape, at, this, key, i);
            if (m_tape.at(at).type != JsonTape::Type::object) {
                nested.fail(Failure::wrongType, {});
                return std::nullopt;
            }
            result.append(decode(nested));
        }
        return result;
    }

    // An array read leniently: an object element is decoded by `decode(JsonFieldReader*)` with a reader whose
    // failures stay its own; any other element is decoded with no reader (null).
    template <typename Decode>
    auto looseElements(QLatin1StringView key, Decode decode)
        -> std::optional<QList<std::invoke_result_t<Decode, JsonFieldReader*>>>
    {
        const std::optional<quint32> array = arrayAt(key);
        if (!array)
            return std::nullopt;
        QList<std::invoke_result_t<Decode, JsonFieldReader*>> result;
        result.reserve(m_tape.at(*array).count);
        for (quint32 at = *array + 1, n = 0; n < m_tape.at(*array).count; ++n, at = m_tape.at(at).next) {
            if (m_tape.at(at).type != JsonTape::Type::object) {
                result.append(decode(nullptr));
                continue;
            }
            JsonFieldReader own(m_tape, at);
            result.append(decode(&own));
        }
        return result;
    }

    // An object used as a map: keys kept as they are, each value an object decoded by `decode`. The members
    // are those QJsonDocument keeps: of a repeated key only the last; two keys that differ only by a leading
    // raw byte order mark are both kept and both read as the one map key, the later in Qt's key order wins.
    template <typename Decode>
    auto objectMap(QLatin1StringView key, Decode decode)
        -> std::optional<QMap<QString, std::invoke_result_t<Decode, JsonFieldReader&>>>
    {
        const std::optional<quint32> v = lookup(key);
        if (!v)
            return std::nullopt;
        if (m_tape.at(*v).type != JsonTape::Type::object)
            return fail(Failure::wrongType, key), std::nullopt;
        QMap<QString, std::invoke_result_t<Decode, JsonFieldReader&>> result;
        for (const quint32 at : mapMembers(*v)) {
            if (m_tape.at(at + 1).type != JsonTape::Type::object)
                return fail(Failure::wrongType, key), std::nullopt;
            JsonFieldReader nested(m_tape, at + 1, this, key, -1);
            result.insert(m_tape.string(at), decode(nested));
        }
        return result;
    }

private:
    JsonFieldReader(const JsonTape& tape, quint32 node, JsonFieldReader* parent,
                    QLatin1StringView keyInParent, qsizetype indexInParent)
        : m_tape(tape), m_parent(parent), m_keyInParent(keyInParent), m_indexInParent(indexInParent)
    {
        indexKeys(node);
    }

    void indexKeys(quint32 node);
    // The tape position of the value of a present, non-null key.
    std::optional<quint32> lookup(QLatin1StringView key) const;
    std::optional<quint32> arrayAt(QLatin1StringView key);
    // The key positions of the members of the object at `node` that QJsonDocument keeps, in its key order.
    QList<quint32> mapMembers(quint32 node) const;
    const JsonFieldReader& root() const { return m_parent ? m_parent->root() : *this; }
    JsonFieldReader& root() { return m_parent ? m_parent->root() : *this; }
    QString path() const;
    void fail(Failure failure, QLatin1StringView key);

    const JsonTape& m_tape;
    // The tape positions of the object's keys, each with a packed length-and-bytes signature, and one bit
    // per signature. A record asks for every key it knows, most of them absent: the bits and then the
    // signatures reject those without touching the text; the full compare runs only on a signature match.
    QVarLengthArray<quint32, 16> m_keys;
    QVarLengthArray<quint64, 16> m_signatures;
    quint64 m_signatureBits = 0;
    JsonFieldReader* m_parent = nullptr;
    QLatin1StringView m_keyInParent;
    qsizetype m_indexInParent = -1;
    Failure m_failure = Failure::none;
    QString m_failedKey;
};
