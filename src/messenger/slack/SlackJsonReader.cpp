/*
 * Reads typed fields out of one JSON object and remembers the first thing found wrong. The typed
 * getters go through present, which deals with earlier faults, missing keys and null, and then
 * check the type themselves. A caller can therefore read all its fields in a row and look at fault
 * once at the end. For a nested object it builds a second reader, with a path from pathOf, and
 * hands that reader's fault back through absorb.
 */
#include "messenger/slack/SlackJsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

SlackJsonReader::SlackJsonReader(QJsonObject object, QString path)
    : m_object(std::move(object)), m_path(std::move(path))
{}

std::expected<QJsonObject, QString> SlackJsonReader::parseObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("The answer is not valid JSON: ") + error.errorString());
    // Valid JSON such as "[]" passes the parser and is refused here.
    if (!document.isObject())
        return std::unexpected(QStringLiteral("The answer is not a JSON object"));
    return document.object();
}

QString SlackJsonReader::pathOf(const QString& key) const
{
    // Path "user" and key "profile" give "user.profile".
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

void SlackJsonReader::fail(const QString& key, const char* what)
{
    if (!m_fault)
        m_fault = QStringLiteral("Key \"%1\" %2").arg(pathOf(key), QLatin1String(what));
}

void SlackJsonReader::absorb(const std::optional<QString>& fault)
{
    // The nested reader was built with its full path, so its text is taken over unchanged.
    if (!m_fault && fault)
        m_fault = fault;
}

QJsonValue SlackJsonReader::present(const QString& key, bool required)
{
    if (m_fault)
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(key, "is missing");
        // Null becomes Undefined here, so the getters need only one test for an absent value.
        return QJsonValue(QJsonValue::Undefined);
    }
    return value;
}

bool SlackJsonReader::requiredBool(const QString& key)
{
    const QJsonValue value = present(key, true);
    if (value.isUndefined())
        return false;
    // On a wrong type the fault is recorded and toBool returns false, so the result means
    // something only while there is no fault.
    if (!value.isBool())
        fail(key, "is not a Boolean");
    return value.toBool();
}

QString SlackJsonReader::requiredText(const QString& key)
{
    const QJsonValue value = present(key, true);
    if (value.isUndefined())
        return {};
    if (!value.isString())
        fail(key, "is not text");
    return value.toString();
}

std::optional<bool> SlackJsonReader::optionalBool(const QString& key)
{
    const QJsonValue value = present(key, false);
    if (value.isUndefined())
        return std::nullopt;
    // An absent key and a wrong type both come back as nullopt; only fault tells them apart.
    if (!value.isBool()) {
        fail(key, "is not a Boolean");
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<QString> SlackJsonReader::optionalText(const QString& key)
{
    const QJsonValue value = present(key, false);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString()) {
        fail(key, "is not text");
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QJsonObject> SlackJsonReader::optionalObject(const QString& key)
{
    const QJsonValue value = present(key, false);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isObject()) {
        fail(key, "is not an object");
        return std::nullopt;
    }
    return value.toObject();
}

std::optional<QJsonArray> SlackJsonReader::optionalArray(const QString& key)
{
    const QJsonValue value = present(key, false);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isArray()) {
        fail(key, "is not an array");
        return std::nullopt;
    }
    return value.toArray();
}
