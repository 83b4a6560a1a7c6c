#pragma once
// The Bot API's answer envelope {ok, description, result}, generic over the record in "result": a
// TelegramUser for "getMe", a list of TelegramUpdate for "getUpdates", a TelegramMessage for
// "sendMessage".

#include "messenger/telegram/TelegramJsonReader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

template <typename Record> struct TelegramRecordDecoder {
    static std::optional<Record> decode(const QJsonValue& value) { return Record::fromJson(value); }
};

// One element that fails to decode fails the whole list.
template <typename Record> struct TelegramRecordDecoder<QList<Record>> {
    static std::optional<QList<Record>> decode(const QJsonValue& value)
    {
        if (!value.isArray())
            return std::nullopt;
        QList<Record> out;
        for (const QJsonValue& element : value.toArray()) {
            std::optional<Record> decoded = TelegramRecordDecoder<Record>::decode(element);
            if (!decoded)
                return std::nullopt;
            out.append(std::move(*decoded));
        }
        return out;
    }
};

template <typename Result> struct TelegramResponse {
    bool ok = false;
    std::optional<QString> description;
    std::optional<Result> result;
    // "parameters"."retry_after" of a refusal; a missing or malformed one is left out, never a failure.
    std::optional<qint64> retryAfter;
    // "error_code" of a refusal; a missing or malformed one is left out.
    std::optional<int> errorCode;

    // The whole answer body; nothing when it is not a JSON object of this shape.
    static std::optional<TelegramResponse> decode(const QByteArray& body)
    {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        const QJsonObject object = TelegramJsonReader::convertingKeys(document.object()).toObject();
        TelegramJsonReader read(object);
        const std::optional<bool> ok = read.boolean(QStringLiteral("ok"), TelegramJsonReader::required);
        TelegramResponse response;
        response.description = read.text(QStringLiteral("description"), TelegramJsonReader::optional);
        if (read.failed() || !ok)
            return std::nullopt;
        response.ok = *ok;
        const QJsonValue wait =
            object.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("retryAfter"));
        if (wait.isDouble() && wait.toDouble() >= 0 && wait.toDouble() <= 86400)
            response.retryAfter = static_cast<qint64>(wait.toDouble());
        const QJsonValue code = object.value(QStringLiteral("errorCode"));
        if (code.isDouble() && code.toDouble() >= 100 && code.toDouble() < 1000)
            response.errorCode = static_cast<int>(code.toDouble());
        const QJsonValue result = object.value(QStringLiteral("result"));
        if (!result.isUndefined() && !result.isNull()) {
            response.result = TelegramRecordDecoder<Result>::decode(result);
            if (!response.result)
                return std::nullopt;
        }
        return response;
    }
};
