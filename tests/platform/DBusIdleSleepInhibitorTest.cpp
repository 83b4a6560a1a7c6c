#include <platform/DBusIdleSleepInhibitor.h>

#include "support/TestBusConfig.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVariantMap>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One granted portal lock. It writes to a counter owned by the portal, which is also its QObject
// parent and so deletes it.
class FakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    explicit FakeRequest(int* closed, QObject* parent) : QObject(parent), m_closed(closed) {}
public slots:
    void Close() { ++*m_closed; }

private:
    int* m_closed;
};

// The desktop portal's Inhibit, as a desktop would answer it.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(std::move(bus)) {}
    int inhibits = 0;
    int closed = 0;
    uint lastFlags = 0;
    QString lastReason;
    // Also 0 before the first Inhibit, so a zero here proves a close only together with a nonzero
    // inhibits.
    int open() const { return inhibits - closed; }
public slots:
    QDBusObjectPath Inhibit(const QString&, uint flags, const QVariantMap& options)
    {
        ++inhibits;
        lastFlags = flags;
        lastReason = options.value(QStringLiteral("reason")).toString();
        // The running count keeps paths apart: the first call yields a path ending in t/1, the
        // second t/2.
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/t/%1").arg(inhibits);
        // Exported before the path is returned, so a Close sent as soon as the reply arrives finds
        // its object.
        m_bus.registerObject(path, new FakeRequest(&closed, this), QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

// logind's Inhibit: hands out the write end of a pipe; the lock lasts while any copy of it is open.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override
    {
        if (readEnd >= 0)
            ::close(readEnd);
    }
    int readEnd = -1;
    QString lastWhat;
    // Whether some holder still keeps the write end open.
    bool lockHeld() const
    {
        // The read end is non-blocking and nothing is ever written. While a write end is open,
        // read fails with EAGAIN; once the last copy is closed, it returns 0 for end of file.
        // Before any Inhibit readEnd is -1, read fails with EBADF, and the answer is false.
        char byte;
        return ::read(readEnd, &byte, 1) < 0 && errno == EAGAIN;
    }
public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString&)
    {
        lastWhat = what;
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            return {};
        readEnd = fds[0];
        // QDBusUnixFileDescriptor duplicates the descriptor it is given, so the original has to be
        // closed here; left open, it would make the lock look held forever.
        QDBusUnixFileDescriptor handed(fds[1]);
        ::close(fds[1]);
        return handed;
    }
};

// A bus of the test's own, for the session and the system side alike: it holds only what the test puts on
// it, and starts nothing the machine has installed (a desktop portal would answer for the portal's name).
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        const std::string config = TestBusConfig::write(m_folder.path().toStdString());
        ASSERT_FALSE(config.empty());
        // With --nofork the daemon stays the direct child that TearDown kills, and --print-address
        // makes it write its address as a line on standard output, which is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {u"--config-file="_s + QString::fromStdString(config), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted(TestWait::childTimeoutMs));
        ASSERT_TRUE(TestWait::until([&] { return m_daemon.canReadLine(); }));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    void TearDown() override
    {
        // Qt keeps connections in a process-wide table by name. Dropping them lets the next test
        // reuse a name such as "portal-side" without getting back a connection to this test's dead
        // daemon.
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    // Names must differ within a test, because Qt returns the existing connection for a name
    // already in use.
    QDBusConnection connect(const QString& name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    // A connection that fails to open, as there is no socket at that path; it rules out one of the
    // inhibitor's two routes.
    static QDBusConnection noBus()
    {
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/vorn-no-bus"),
                                             QStringLiteral("vorn-no-bus"));
    }

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

int keepAwakeNotes = 0;
// A Qt message handler is a plain function pointer and cannot capture, hence the global counter.
// Other messages are dropped while it is installed.
void countNotes(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.startsWith(QStringLiteral("keep-awake:")))
        ++keepAwakeNotes;
}

} // namespace

TEST_F(PrivateBus, PortalLockIsTakenOnceAndClosedOnRelease)
{
    QDBusConnection service = connect(QStringLiteral("portal-side"));
    ASSERT_TRUE(service.isConnected());
    FakePortal portal(service);
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots));

    DBusIdleSleepInhibitor inhibitor(connect(QStringLiteral("app-side")), noBus());
    inhibitor.acquire(QStringLiteral("drovik: 인앱 에이전트 세션 실행 중"));
    // The portal's reply has not been handled yet, so this must join the pending request: one
    // Inhibit call, still with the first reason.
    inhibitor.acquire(QStringLiteral("again while pending"));
    ASSERT_TRUE(TestWait::until([&] { return inhibitor.isHeld(); }));
    EXPECT_EQ(portal.inhibits, 1);
    EXPECT_EQ(portal.lastFlags, 4u);
    EXPECT_EQ(portal.lastReason, QStringLiteral("drovik: 인앱 에이전트 세션 실행 중"));

    inhibitor.release();
    EXPECT_FALSE(inhibitor.isHeld());
    // The inhibitor reports itself released at once, but the Close call still has to cross the
    // bus.
    ASSERT_TRUE(TestWait::until([&] { return portal.open() == 0; }));
}

TEST_F(PrivateBus, ReleaseBeforeThePortalAnswersClosesTheLateLock)
{
    QDBusConnection service = connect(QStringLiteral("portal-side"));
    FakePortal portal(service);
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots));

    DBusIdleSleepInhibitor inhibitor(connect(QStringLiteral("app-side")), noBus());
    QSignalSpy settled(&inhibitor, &DBusIdleSleepInhibitor::settled);
    inhibitor.acquire(QStringLiteral("r"));
    // No event loop runs between the two calls, so the reply can only be handled after the
    // release.
    inhibitor.release();
    ASSERT_TRUE(TestWait::until([&] { return settled.count() == 1; }));
    EXPECT_FALSE(settled.at(0).at(0).toBool());
    EXPECT_FALSE(inhibitor.isHeld());
    // The inhibits check is needed because open() is 0 even if the portal was never asked.
    ASSERT_TRUE(TestWait::until([&] { return portal.inhibits == 1 && portal.open() == 0; }));
}

TEST_F(PrivateBus, WithoutAPortalLogindHoldsIdleUntilRelease)
{
    QDBusConnection system = connect(QStringLiteral("system-side"));
    FakeLogind logind;
    ASSERT_TRUE(system.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(system.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                      QDBusConnection::ExportAllSlots));

    // The session bus works here but nobody owns the portal's name on it, which leads to logind.
    DBusIdleSleepInhibitor inhibitor(connect(QStringLiteral("session-without-portal")),
                                     connect(QStringLiteral("app-system")));
    inhibitor.acquire(QStringLiteral("r"));
    ASSERT_TRUE(TestWait::until([&] { return inhibitor.isHeld(); }));
    EXPECT_EQ(logind.lastWhat, QStringLiteral("idle"));
    EXPECT_TRUE(logind.lockHeld());
    inhibitor.release();
    // Checked without waiting: release must have closed the descriptor by the time it returns.
    EXPECT_FALSE(logind.lockHeld());
}

TEST(DBusIdleSleepInhibitor, WithNoBusDoesNothingAndSaysSoOnce)
{
    // Installed before the inhibitor is built and restored after it is destroyed, so notes from
    // its constructor and destructor count too.
    const QtMessageHandler previous = qInstallMessageHandler(countNotes);
    {
        DBusIdleSleepInhibitor inhibitor(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/vorn-a"),
                                          QStringLiteral("none-a")),
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/vorn-b"),
                                          QStringLiteral("none-b")));
        QSignalSpy settled(&inhibitor, &DBusIdleSleepInhibitor::settled);
        for (int i = 0; i < 3; ++i) {
            inhibitor.acquire(QStringLiteral("r"));
            EXPECT_FALSE(inhibitor.isHeld());
            inhibitor.release();
        }
        // Without a bus each acquire settles before it returns, and release adds no signal: three
        // rounds give three signals, yet only one note.
        EXPECT_EQ(settled.count(), 3);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(keepAwakeNotes, 1);
}

// Asked before any session runs, the inhibitor says whether something can hold idle sleep off: the portal on
// the session bus or logind on the system bus, running or started by its bus; with neither, why not, in
// Korean. A lock that cannot be taken says the same.
TEST_F(PrivateBus, TheProbeTellsWhetherAPortalOrLogindCanHoldIdleSleepOff)
{
    const auto asked = [](DBusIdleSleepInhibitor& inhibitor) {
        // The outer optional is empty until an answer comes. The inner one holds the reason, or
        // nullopt when idle sleep can be held off.
        std::optional<std::optional<QString>> told;
        inhibitor.onAvailability = [&told](const std::optional<QString>& unavailable) { told = unavailable; };
        inhibitor.probe();
        EXPECT_TRUE(TestWait::until([&] { return told.has_value(); }));
        // A missing answer becomes a text, so that a timeout cannot pass for nullopt, meaning
        // available.
        return told.value_or(std::optional<QString>(u"no answer"_s));
    };
    {
        DBusIdleSleepInhibitor none(noBus(), noBus());
        EXPECT_EQ(asked(none), DBusIdleSleepInhibitor::unavailableText());
        std::optional<QString> told;
        // The callback set by asked refers to a variable that is gone by now, so it is replaced
        // before acquire reports through it.
        none.onAvailability = [&told](const std::optional<QString>& unavailable) { told = unavailable; };
        none.acquire(QStringLiteral("r"));
        EXPECT_EQ(told, DBusIdleSleepInhibitor::unavailableText());
        none.release();
    }
    {
        // Both buses connect but offer neither service, so a working connection alone must not
        // count as available.
        DBusIdleSleepInhibitor withoutServices(connect(QStringLiteral("bare-session")),
                                               connect(QStringLiteral("bare-system")));
        EXPECT_EQ(asked(withoutServices), DBusIdleSleepInhibitor::unavailableText());
    }
    QDBusConnection system = connect(QStringLiteral("logind-side"));
    FakeLogind logind;
    // Only the name is registered and no object is exported, so the probe has to be satisfied by
    // the service's presence without taking a lock.
    ASSERT_TRUE(system.registerService(QStringLiteral("org.freedesktop.login1")));
    DBusIdleSleepInhibitor withLogind(connect(QStringLiteral("plain-session")),
                                      connect(QStringLiteral("app-sys")));
    EXPECT_EQ(asked(withLogind), std::nullopt);
}

#include "DBusIdleSleepInhibitorTest.moc"
