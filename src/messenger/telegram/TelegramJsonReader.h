#pragma once
// Reads the fields of one Bot API object after its keys went from snake case to lower camel case. A
// required field that is missing or null, or any present value of the wrong JSON type, marks the reader
// failed; the record being decoded is then refused as a whole.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class TelegramJsonReader {
public:
    enum Need { required, optional };

    explicit TelegramJsonReader(QJsonObject object) : m_object(std::move(object)) {}

    // "update_id" -> "updateId": each underscore inside the key dropped and the letter after it upper-cased;
    // underscores at either end stay.
    static QString camelCaseKey(const QString& snakeKey);
    // The same for every key of every object in `value`, at any depth.
    static QJsonValue convertingKeys(const QJsonValue& value);

    std::optional<qint64> integer(const QString& key, Need need);
    std::optional<QString> text(const QString& key, Need need);
    std::optional<bool> boolean(const QString& key, Need need);
    template <typename Record> std::optional<Record> record(const QString& key, Need need)
    {
        const std::optional<QJsonValue> value = present(key, need);
        if (!value)
            return std::nullopt;
        std::optional<Record> decoded = Record::fromJson(*value);
        if (!decoded)
            m_failed = true;
        return decoded;
    }

    bool failed() const { return m_failed; }

private:
    // The value when present and not null; a missing required one fails the reader.
    std::optional<QJsonValue> present(const QString& key, Need need);

    QJsonObject m_object;
    bool m_failed = false;
};
