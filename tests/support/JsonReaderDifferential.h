#pragma once
// Compares what the stream reader's field lookups find in one JSON text with what QJsonObject finds:
// every key of every object by value(), and every object read as a map by iterating it. Shared by the
// agent tests and the fuzzing harness; returns the first difference, or nothing.

#include <agent/stream/JsonFieldReader.h>
#include <agent/stream/JsonTape.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <optional>
#include <string>

namespace JsonReaderDifferential {

inline QByteArray compact(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

// Keys the reader can ask for: it names keys in Latin-1, and the records only use ASCII.
inline QList<QByteArray> askableKeys(const QJsonObject& object)
{
    QList<QByteArray> keys = {"type", "a"};
    for (const QString& key : object.keys()) {
        bool ascii = true;
        for (QChar c : key)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii && !keys.contains(key.toLatin1()))
            keys.append(key.toLatin1());
    }
    return keys;
}

// The values of the keys asked for; absent and null keys give nothing.
inline QJsonObject probe(JsonFieldReader& reader, const QList<QByteArray>& keys)
{
    QJsonObject out;
    for (const QByteArray& key : keys) {
        if (const std::optional<QJsonValue> v = reader.any(QLatin1StringView(key)))
            out.insert(QString::fromLatin1(key), *v);
    }
    return out;
}

inline QJsonObject probe(const QJsonObject& object, const QList<QByteArray>& keys)
{
    QJsonObject out;
    for (const QByteArray& key : keys) {
        const QJsonValue v = object.value(QString::fromLatin1(key));
        if (!v.isUndefined() && !v.isNull())
            out.insert(QString::fromLatin1(key), v);
    }
    return out;
}

inline std::optional<std::string> compareObject(const JsonTape& tape, quint32 node, const QJsonObject& theirs,
                                                int depth)
{
    const QList<QByteArray> keys = askableKeys(theirs);
    for (const QByteArray& key : keys) {
        const QLatin1StringView name(key);
        const QJsonValue value = theirs.value(QString::fromLatin1(key));
        const bool absent = value.isUndefined() || value.isNull();
        JsonFieldReader reader(tape, node);
        const std::optional<QJsonValue> mine = reader.any(name);
        if (mine.has_value() == absent || (mine && compact(*mine) != compact(value)))
            return "value of " + key.toStdString();
        if (!value.isObject())
            continue;

        // The same object read as a map of objects.
        const QJsonObject map = value.toObject();
        QList<QByteArray> memberKeys;
        bool allObjects = true;
        QMap<QString, QJsonObject> expected;
        for (auto it = map.begin(); it != map.end(); ++it) {
            allObjects = allObjects && it.value().isObject();
            for (const QByteArray& k : askableKeys(it.value().toObject())) {
                if (!memberKeys.contains(k))
                    memberKeys.append(k);
            }
        }
        for (auto it = map.begin(); it != map.end(); ++it)
            expected.insert(it.key(), probe(it.value().toObject(), memberKeys));
        JsonFieldReader mapReader(tape, node);
        const auto read =
            mapReader.objectMap(name, [&](JsonFieldReader& member) { return probe(member, memberKeys); });
        if (read.has_value() != allObjects || mapReader.failed() == allObjects)
            return "map acceptance of " + key.toStdString();
        if (read && *read != expected)
            return "map of " + key.toStdString();

        // The object the reader looks up (the last member of that key) against Qt's, one level down.
        std::optional<quint32> found;
        for (quint32 i = node + 1, n = 0; n < tape.at(node).count; ++n, i = tape.at(i + 1).next) {
            if (tape.stringEquals(i, name))
                found = i + 1;
        }
        if (depth > 0 && found && tape.at(*found).type == JsonTape::Type::object) {
            if (const std::optional<std::string> inner = compareObject(tape, *found, map, depth - 1))
                return key.toStdString() + "." + *inner;
        }
    }
    return std::nullopt;
}

// The first difference between the two readers of `text`, which both must accept or both refuse.
inline std::optional<std::string> mismatch(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    JsonTape tape;
    const JsonTape::Error mine = tape.parse(text);
    const bool qtAccepts = error.error == QJsonParseError::NoError;
    if (qtAccepts != (mine == JsonTape::Error::none))
        return std::string("acceptance");
    if (!qtAccepts) {
        if ((error.error == QJsonParseError::IllegalUTF8String) != (mine == JsonTape::Error::invalidUtf8))
            return std::string("kind of refusal");
        return std::nullopt;
    }
    const QJsonValue value = tape.toJsonValue(0);
    const QJsonValue whole =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    if (compact(value) != compact(whole))
        return std::string("document");
    if (!document.isObject())
        return std::nullopt;
    return compareObject(tape, 0, document.object(), 3);
}

} // namespace JsonReaderDifferential
