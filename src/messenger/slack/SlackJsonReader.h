#pragma once
// Strict field reads for Slack's JSON: a present key must hold the expected type and a required key must
// be present (null counts as absent), so an answer or envelope of the wrong shape fails to decode as a
// whole. The first fault is kept; reads after it return empty values.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <expected>
#include <optional>

class SlackJsonReader {
public:
    explicit SlackJsonReader(QJsonObject object, QString path = {});

    // The bytes as one JSON object, or the parser's complaint.
    static std::expected<QJsonObject, QString> parseObject(const QByteArray& bytes);

    bool requiredBool(const QString& key);
    QString requiredText(const QString& key);
    std::optional<bool> optionalBool(const QString& key);
    std::optional<QString> optionalText(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);

    // Takes over a nested reader's fault.
    void absorb(const std::optional<QString>& fault);
    const std::optional<QString>& fault() const { return m_fault; }
    // "channel", "members[2]": where this reader stands, for nested faults.
    QString pathOf(const QString& key) const;

private:
    QJsonValue present(const QString& key, bool required);
    void fail(const QString& key, const char* what);

    QJsonObject m_object;
    QString m_path;
    std::optional<QString> m_fault;
};
