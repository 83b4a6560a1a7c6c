/*
 * Answers typed questions about the members of one object on a parsed tape. Construction indexes
 * the object's keys once; the typed getters then go through lookup(), check the node's type and
 * either convert the value or record a failure. Failures land in the outermost reader of the
 * parent chain, so nested readers share one outcome and the first failure stays. Positions are
 * tape indexes: a value sits one past its key, and the value's `next` leads to the following key.
 */
#include "JsonFieldReader.h"

#include <map>

namespace {

// Length, first, middle and last byte in one word; equal keys always give equal signatures.
quint64 signature(const char* key, qsizetype n)
{
    // Without this an empty key would read key[0] and key[-1].
    if (n == 0)
        return 0;
    const auto at = [&](qsizetype i) { return quint64(uchar(key[i])); };
    // For "id" this gives 0x0064646900000002: length 2, then 'i', 'd', 'd'. The top byte stays 0,
    // so a computed signature cannot equal kDecodedKey.
    return quint64(quint32(n)) | at(0) << 32 | at(n / 2) << 40 | at(n - 1) << 48;
}

// One of 64 bits per signature, so most absent keys are rejected by a single test.
quint64 signatureBit(quint64 signature)
{
    // The shift by 58 leaves the top six bits of the product, a bit number from 0 to 63.
    return quint64(1) << ((signature * 0x9E3779B97F4A7C15ULL) >> 58);
}

// Keys that must be decoded before they can be compared match any signature.
constexpr quint64 kDecodedKey = ~quint64(0);

} // namespace

void JsonFieldReader::indexKeys(quint32 node)
{
    // A node that is not an object leaves the index empty, so lookups find nothing. objectList()
    // depends on this, as it builds the nested reader before it checks the element's type.
    const JsonTape::Node& object = m_tape.at(node);
    if (object.type != JsonTape::Type::object)
        return;
    m_keys.reserve(object.count);
    m_signatures.reserve(object.count);
    // In {"a":[1],"b":2} the key "a" is at 1, its array at 2 and the 1 at 3; the array's `next` is
    // 4, the key "b".
    for (quint32 at = node + 1, n = 0; n < object.count; ++n, at = m_tape.at(at + 1).next) {
        m_keys.append(at);
        if (m_tape.escaped(at)) {
            m_signatures.append(kDecodedKey);
            // An escaped key could turn out to be any name, so the bit test has to let all lookups
            // through.
            m_signatureBits = ~quint64(0);
            continue;
        }
        const QByteArrayView raw = m_tape.rawString(at);
        m_signatures.append(signature(raw.data(), raw.size()));
        m_signatureBits |= signatureBit(m_signatures.back());
    }
}

std::optional<quint32> JsonFieldReader::lookup(QLatin1StringView key) const
{
    const quint64 wanted = signature(key.data(), key.size());
    if (!(m_signatureBits & signatureBit(wanted)))
        return std::nullopt;
    // The last of repeated keys wins, as in QJsonDocument.
    for (qsizetype i = m_keys.size() - 1; i >= 0; --i) {
        const quint64 s = m_signatures[i];
        if ((s != wanted && s != kDecodedKey) || !m_tape.stringEquals(m_keys[i], key))
            continue;
        const quint32 value = m_keys[i] + 1;
        // The search ends at the last occurrence even when it is null: {"a":1,"a":null} reads as
        // absent, not as 1.
        if (m_tape.at(value).type == JsonTape::Type::null)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<QString> JsonFieldReader::text(QLatin1StringView key)
{
    const std::optional<quint32> v = lookup(key);
    if (!v)
        return std::nullopt;
    if (m_tape.at(*v).type != JsonTape::Type::string)
        return fail(Failure::wrongType, key), std::nullopt;
    return m_tape.string(*v);
}

QString JsonFieldReader::requiredText(QLatin1StringView key)
{
    const std::optional<quint32> v = lookup(key);
    if (!v)
        return fail(Failure::missingKey, key), QString();
    if (m_tape.at(*v).type != JsonTape::Type::string)
        return fail(Failure::wrongType, key), QString();
    return m_tape.string(*v);
}

std::optional<qint64> JsonFieldReader::integer(QLatin1StringView key)
{
    const std::optional<quint32> v = lookup(key);
    if (!v)
        return std::nullopt;
    // The tape holds every whole number within 64 bits as an integer.
    const JsonTape::Node& n = m_tape.at(*v);
    // The flag marks a value held as a whole number, so 1.0 and 1e3 pass as 1 and 1000 while 1.5
    // fails.
    if (n.type != JsonTape::Type::number || !n.flag)
        return fail(Failure::wrongType, key), std::nullopt;
    return n.integer;
}

std::optional<double> JsonFieldReader::number(QLatin1StringView key)
{
    const std::optional<quint32> v = lookup(key);
    if (!v)
        return std::nullopt;
    if (m_tape.at(*v).type != JsonTape::Type::number)
        return fail(Failure::wrongType, key), std::nullopt;
    return m_tape.number(*v);
}

std::optional<bool> JsonFieldReader::boolean(QLatin1StringView key)
{
    const std::optional<quint32> v = lookup(key);
    if (!v)
        return std::nullopt;
    if (m_tape.at(*v).type != JsonTape::Type::boolean)
        return fail(Failure::wrongType, key), std::nullopt;
    return m_tape.at(*v).flag;
}

std::optional<QStringList> JsonFieldReader::textList(QLatin1StringView key)
{
    const std::optional<quint32> array = arrayAt(key);
    if (!array)
        return std::nullopt;
    QStringList result;
    result.reserve(m_tape.at(*array).count);
    for (quint32 at = *array + 1, n = 0; n < m_tape.at(*array).count; ++n, at = m_tape.at(at).next) {
        // One wrong element discards the whole list, and the failure names the list's key without
        // the element's position.
        if (m_tape.at(at).type != JsonTape::Type::string)
            return fail(Failure::wrongType, key), std::nullopt;
        result.append(m_tape.string(at));
    }
    return result;
}

std::optional<QJsonValue> JsonFieldReader::any(QLatin1StringView key)
{
    const std::optional<quint32> v = lookup(key);
    if (!v)
        return std::nullopt;
    return m_tape.toJsonValue(*v);
}

std::optional<quint32> JsonFieldReader::arrayAt(QLatin1StringView key)
{
    const std::optional<quint32> v = lookup(key);
    if (!v)
        return std::nullopt;
    if (m_tape.at(*v).type != JsonTape::Type::array)
        return fail(Failure::wrongType, key), std::nullopt;
    return v;
}

QList<quint32> JsonFieldReader::mapMembers(quint32 node) const
{
    // Qt orders keys by code point, which UTF-16 order is not past U+FFFF.
    const auto codePointLess = [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); };
    std::map<QString, quint32, decltype(codePointLess)> kept(codePointLess);
    const JsonTape::Node& object = m_tape.at(node);
    // A repeated key overwrites the stored position, so the last occurrence is the one kept.
    for (quint32 at = node + 1, n = 0; n < object.count; ++n, at = m_tape.at(at + 1).next)
        kept.insert_or_assign(m_tape.keyText(at), at);
    QList<quint32> members;
    members.reserve(qsizetype(kept.size()));
    for (const auto& [text, at] : kept)
        members.append(at);
    return members;
}

QString JsonFieldReader::path() const
{
    if (!m_parent)
        return QString();
    QString result = m_parent->path();
    if (!result.isEmpty())
        result += u'.';
    result += m_keyInParent;
    // Readers of plain nested objects carry -1 here and get no brackets.
    if (m_indexInParent >= 0)
        result += u'[' + QString::number(m_indexInParent) + u']';
    return result;
}

void JsonFieldReader::fail(Failure failure, QLatin1StringView key)
{
    JsonFieldReader& top = root();
    // Later failures are dropped, so the reported kind and path belong to the same, first field.
    if (top.m_failure != Failure::none)
        return;
    top.m_failure = failure;
    QString at = path();
    // objectList() passes an empty key for an element that is not an object; the path then ends at
    // the element, as in "content[2]".
    if (!key.isEmpty())
        at += (at.isEmpty() ? QString() : QStringLiteral(".")) + key;
    top.m_failedKey = at;
}
