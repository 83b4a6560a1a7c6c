#include "JsonFieldReader.h"

void JsonFieldReader::indexKeys()
{
    m_keys.reserve(m_object.size());
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it)
        m_keys.append(it.key());
}

QJsonValue JsonFieldReader::lookup(QLatin1StringView key) const
{
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].size() == key.size() && m_keys[i] == key)
            return (m_object.constBegin() + i).value();
    }
    return QJsonValue(QJsonValue::Undefined);
}

std::optional<QString> JsonFieldReader::text(QLatin1StringView key)
{
    const QJsonValue v = lookup(key);
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isString())
        return fail(Failure::wrongType, key), std::nullopt;
    return v.toString();
}

QString JsonFieldReader::requiredText(QLatin1StringView key)
{
    const QJsonValue v = lookup(key);
    if (isAbsent(v))
        return fail(Failure::missingKey, key), QString();
    if (!v.isString())
        return fail(Failure::wrongType, key), QString();
    return v.toString();
}

std::optional<qint64> JsonFieldReader::integer(QLatin1StringView key)
{
    const QJsonValue v = lookup(key);
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isDouble())
        return fail(Failure::wrongType, key), std::nullopt;
    // toInteger() hands back its default for fractions and values beyond 64 bits; two defaults tell them
    // apart.
    const qint64 value = v.toInteger(0);
    if (value == 0 && v.toInteger(1) == 1)
        return fail(Failure::wrongType, key), std::nullopt;
    return value;
}

std::optional<double> JsonFieldReader::number(QLatin1StringView key)
{
    const QJsonValue v = lookup(key);
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isDouble())
        return fail(Failure::wrongType, key), std::nullopt;
    return v.toDouble();
}

std::optional<bool> JsonFieldReader::boolean(QLatin1StringView key)
{
    const QJsonValue v = lookup(key);
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isBool())
        return fail(Failure::wrongType, key), std::nullopt;
    return v.toBool();
}

std::optional<QStringList> JsonFieldReader::textList(QLatin1StringView key)
{
    const std::optional<QJsonArray> elements = array(key);
    if (!elements)
        return std::nullopt;
    QStringList result;
    result.reserve(elements->size());
    for (auto it = elements->constBegin(); it != elements->constEnd(); ++it) {
        if (!it->isString())
            return fail(Failure::wrongType, key), std::nullopt;
        result.append(it->toString());
    }
    return result;
}

std::optional<QJsonValue> JsonFieldReader::any(QLatin1StringView key)
{
    const QJsonValue v = lookup(key);
    if (isAbsent(v))
        return std::nullopt;
    return v;
}

std::optional<QJsonArray> JsonFieldReader::array(QLatin1StringView key)
{
    const QJsonValue v = lookup(key);
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isArray())
        return fail(Failure::wrongType, key), std::nullopt;
    return v.toArray();
}

QString JsonFieldReader::path() const
{
    if (!m_parent)
        return QString();
    QString result = m_parent->path();
    if (!result.isEmpty())
        result += u'.';
    result += m_keyInParent;
    if (m_indexInParent >= 0)
        result += u'[' + QString::number(m_indexInParent) + u']';
    return result;
}

void JsonFieldReader::fail(Failure failure, QLatin1StringView key)
{
    JsonFieldReader& top = root();
    if (top.m_failure != Failure::none)
        return;
    top.m_failure = failure;
    QString at = path();
    if (!key.isEmpty())
        at += (at.isEmpty() ? QString() : QStringLiteral(".")) + key;
    top.m_failedKey = at;
}
