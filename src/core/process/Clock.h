#pragma once
// The application's one clock. Callers use the static functions; tests install a manual clock.

#include <QDateTime>

class Clock {
public:
    virtual ~Clock() = default;

    static QDateTime now();
    // Milliseconds on a clock that keeps counting during system sleep (CLOCK_BOOTTIME).
    static qint64 bootMillis();

    // Installs `clock` (owned by the caller) or, with nullptr, the system clock again.
    static void setInstance(Clock* clock);

protected:
    virtual QDateTime nowImpl() const;
    virtual qint64 bootMillisImpl() const;
};

// A clock for tests that only moves when told.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start) : m_now(std::move(start)) {}
    void set(const QDateTime& t) { m_now = t; }
    void advanceSeconds(qint64 s)
    {
        m_now = m_now.addSecs(s);
        m_boot += s * 1000;
    }
    void advanceMillis(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_boot += ms;
    }

protected:
    QDateTime nowImpl() const override { return m_now; }
    qint64 bootMillisImpl() const override { return m_boot; }

private:
    QDateTime m_now;
    qint64 m_boot = 0;
};
