#include "JsonFieldReader.h"

namespace {

// Length, first, middle and last character in one word; equal keys always give equal signatures.
template <typename Text> quint64 signature(const Text& key)
{
    const qsizetype n = key.size();
    if (n == 0)
        return 0;
    const auto at = [&](qsizetype i) { return quint64(key[i].unicode()); };
    return quint64(quint16(n)) | at(0) << 16 | at(n / 2) << 32 | at(n - 1) << 48;
}

// One of 64 bits per signature, so most absent keys are rejected by a single test.
quint64 signatureBit(quint64 signature)
{
    return quint64(1) << ((signature * 0x9E3779B97F4A7C15ULL) >> 58);
}

} // namespace

void JsonFieldReader::indexKeys()
{
    // A small object is searched in place: copying out its few keys costs more than the searches.
    const qsizetype n = m_object.size();
    if (n <= kSearchInPlace) {
        m_map = QCborMap::fromJsonObject(m_object);
        return;
    }
    m_indexed = true;
    m_keys.reserve(n);
    m_signatures.reserve(n);
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it) {
        m_keys.append(it.key());
        m_signatures.append(signature(m_keys.back()));
        m_signatureBits |= signatureBit(m_signatures.back());
    }
}

std::optional<QJsonValueConstRef> JsonFieldReader::lookup(QLatin1StringView key) const
{
    if (!m_indexed) {
        // The map shares the object's storage, pair for pair, so its position is the object's.
        const auto at = m_map.constFind(key);
        if (at == m_map.constEnd())
            return std::nullopt;
        const QJsonValueConstRef v = *(m_object.constBegin() + (at - m_map.constBegin()));
        if (v.isNull())
            return std::nullopt;
        return v;
    }
    const quint64 wanted = signature(key);
    if (!(m_signatureBits & signatureBit(wanted)))
        return std::nullopt;
    const qsizetype n = m_signatures.size();
    const quint64* signatures = m_signatures.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (signatures[i] != wanted || m_keys[i] != key)
            continue;
        const QJsonValueConstRef v = *(m_object.constBegin() + i);
        if (v.isNull())
            return std::nullopt;
        return v;
    }
    return std::nullopt;
}

std::optional<QString> JsonFieldReader::text(QLatin1StringView key)
{
    const std::optional<QJsonValueConstRef> v = lookup(key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        return fail(Failure::wrongType, key), std::nullopt;
    return v->toString();
}

QString JsonFieldReader::requiredText(QLatin1StringView key)
{
    const std::optional<QJsonValueConstRef> v = lookup(key);
    if (!v)
        return fail(Failure::missingKey, key), QString();
    if (!v->isString())
        return fail(Failure::wrongType, key), QString();
    return v->toString();
}

std::optional<qint64> JsonFieldReader::integer(QLatin1StringView key)
{
    const std::optional<QJsonValueConstRef> v = lookup(key);
    if (!v)
        return std::nullopt;
    if (!v->isDouble())
        return fail(Failure::wrongType, key), std::nullopt;
    // toInteger() hands back its default for fractions and values beyond 64 bits; two defaults tell them
    // apart.
    const qint64 value = v->toInteger(0);
    if (value == 0 && v->toInteger(1) == 1)
        return fail(Failure::wrongType, key), std::nullopt;
    return value;
}

std::optional<double> JsonFieldReader::number(QLatin1StringView key)
{
    const std::optional<QJsonValueConstRef> v = lookup(key);
    if (!v)
        return std::nullopt;
    if (!v->isDouble())
        return fail(Failure::wrongType, key), std::nullopt;
    return v->toDouble();
}

std::optional<bool> JsonFieldReader::boolean(QLatin1StringView key)
{
    const std::optional<QJsonValueConstRef> v = lookup(key);
    if (!v)
        return std::nullopt;
    if (!v->isBool())
        return fail(Failure::wrongType, key), std::nullopt;
    return v->toBool();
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
    const std::optional<QJsonValueConstRef> v = lookup(key);
    if (!v)
        return std::nullopt;
    return QJsonValue(*v);
}

std::optional<QJsonArray> JsonFieldReader::array(QLatin1StringView key)
{
    const std::optional<QJsonValueConstRef> v = lookup(key);
    if (!v)
        return std::nullopt;
    if (!v->isArray())
        return fail(Failure::wrongType, key), std::nullopt;
    return v->toArray();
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
