#pragma once
// Sets the process's time zone (TZ) for one test and restores it after.

#include <QByteArray>
#include <ctime>
#include <optional>

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray& zone)
        : m_saved(qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt)
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_saved)
            qputenv("TZ", *m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<QByteArray> m_saved;
};
