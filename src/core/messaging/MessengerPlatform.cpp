/*
 * Maps the platforms to the texts they are stored as and back; parsing compares against rawValue,
 * so each spelling is written once.
 */
#include "core/messaging/MessengerPlatform.h"

#include <QHashFunctions>

const QList<MessengerPlatform>& MessengerPlatform::allCases()
{
    // A case left out of this list could not be parsed back by fromRawValue.
    static const QList<MessengerPlatform> cases{slack, telegram};
    return cases;
}

std::optional<MessengerPlatform> MessengerPlatform::fromRawValue(const QString& raw)
{
    for (const MessengerPlatform platform : allCases())
        if (platform.rawValue() == raw)
            return platform;
    return std::nullopt;
}

QString MessengerPlatform::rawValue() const
{
    // Whatever is not slack reads as telegram, so a third case would need its own branch.
    return m_case == slack ? QStringLiteral("slack") : QStringLiteral("telegram");
}

size_t qHash(MessengerPlatform platform, size_t seed) noexcept
{
    return qHash(platform.rawValue(), seed);
}
