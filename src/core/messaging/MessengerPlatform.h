#pragma once
// Which messenger a message or thread belongs to; stored as its raw value.

#include <QList>
#include <QString>
#include <optional>

class MessengerPlatform {
public:
    enum Case { slack, telegram };

    constexpr MessengerPlatform(Case c) : m_case(c) {}

    static const QList<MessengerPlatform>& allCases();
    // Exactly "slack" or "telegram".
    static std::optional<MessengerPlatform> fromRawValue(const QString& raw);

    Case value() const { return m_case; }
    QString rawValue() const;

    bool operator==(const MessengerPlatform&) const = default;

private:
    Case m_case;
};

size_t qHash(MessengerPlatform platform, size_t seed = 0) noexcept;
