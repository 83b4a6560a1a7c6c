/*
 * Rewrites snake case JSON keys to camel case and reads typed fields from an object. The typed
 * reads here let present() settle absence, then check the type themselves. A fault sets a flag
 * that nothing here clears, so a caller can make several reads and test once. Lookups use the key
 * as given, so conversion has to come first.
 */
#include "messenger/telegram/TelegramJsonReader.h"

#include <QJsonArray>

QString TelegramJsonReader::camelCaseKey(const QString& snakeKey)
{
    qsizetype first = 0;
    while (first < snakeKey.size() && snakeKey[first] == u'_')
        ++first;
    qsizetype last = snakeKey.size() - 1;
    while (last > first && snakeKey[last] == u'_')
        --last;
    if (first >= snakeKey.size())
        return snakeKey;
    // Outer underscores are kept and only inner ones are dropped: `_from_user_` becomes
    // `_fromUser_`.
    QString out = snakeKey.left(first);
    bool upperNext = false;
    for (qsizetype i = first; i <= last; ++i) {
        const QChar c = snakeKey[i];
        if (c == u'_') {
            upperNext = true;
            continue;
        }
        out.append(upperNext ? c.toUpper() : c);
        upperNext = false;
    }
    out.append(snakeKey.mid(last + 1));
    return out;
}

QJsonValue TelegramJsonReader::convertingKeys(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& element : value.toArray())
            out.append(convertingKeys(element));
        return out;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject out;
        // Keys that convert to the same name, such as `a_b` and `aB`, collapse into one entry, the
        // later visited winning.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            out.insert(camelCaseKey(it.key()), convertingKeys(it.value()));
        return out;
    }
    return value;
}

std::optional<QJsonValue> TelegramJsonReader::present(const QString& key, Need need)
{
    const QJsonValue value = m_object.value(key);
    // Null counts as absent, so it is a fault only for a required field.
    if (value.isUndefined() || value.isNull()) {
        if (need == required)
            m_failed = true;
        return std::nullopt;
    }
    return value;
}

std::optional<qint64> TelegramJsonReader::integer(const QString& key, Need need)
{
    const std::optional<QJsonValue> value = present(key, need);
    if (!value)
        return std::nullopt;
    // toInteger answers its default for anything that is not a whole number in range: two defaults tell.
    const qint64 a = value->toInteger(0);
    const qint64 b = value->toInteger(1);
    // For 1.5 the two reads give 0 and 1, so it fails; a real 0 gives 0 twice and passes.
    if (!value->isDouble() || a != b) {
        m_failed = true;
        return std::nullopt;
    }
    return a;
}

std::optional<QString> TelegramJsonReader::text(const QString& key, Need need)
{
    const std::optional<QJsonValue> value = present(key, need);
    if (!value)
        return std::nullopt;
    // A wrong type is a fault even for an optional field.
    if (!value->isString()) {
        m_failed = true;
        return std::nullopt;
    }
    return value->toString();
}

std::optional<bool> TelegramJsonReader::boolean(const QString& key, Need need)
{
    const std::optional<QJsonValue> value = present(key, need);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        m_failed = true;
        return std::nullopt;
    }
    return value->toBool();
}
