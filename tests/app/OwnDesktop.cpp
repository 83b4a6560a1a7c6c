/*
 * Brings up a private desktop in a fixed order, the X server, then openbox, then the session bus,
 * and stops at the first that fails, leaving the reason in m_problem. The accessibility bus is
 * reached through the session bus, and its address is kept for whoever reads the application's
 * widgets. Once it is up, every act and every look is a short-lived outside program (xdotool,
 * import) run against this display. A caller is to check problem() before relying on anything else
 * here.
 */
#include "OwnDesktop.h"

#include "support/TestBusConfig.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The display is set for the child alone, so the test's own process keeps its environment.
// WAYLAND_DISPLAY is taken out so that a tool that knows both systems does not choose the
// developer's own session.
QProcessEnvironment withDisplay(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    env.remove(u"WAYLAND_DISPLAY"_s);
    return env;
}

void stop(QProcess& process)
{
    // Asked politely first, then killed: at worst this takes two waits of five seconds for a
    // process.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

OwnDesktop::OwnDesktop(const QString& runtimeFolder, const QStringList& services)
{
    // Each step needs the one before it, hence the chain: a window manager needs the display, and
    // the bus hands the display on to what it starts.
    if (m_x.display().isEmpty())
        m_problem = u"Xvfb did not start"_s;
    else if (!startWindowManager())
        m_problem = u"openbox did not start on %1 (exit %2, X server %3): %4"_s.arg(
            m_x.display(), QString::number(m_windowManager.exitCode()), m_x.runs() ? u"runs"_s : u"gone"_s,
            QString::fromLocal8Bit(m_windowManager.readAll()));
    else if (!startBuses(runtimeFolder, services))
        m_problem = m_problem.isEmpty() ? u"the accessibility bus did not start"_s : m_problem;
}

OwnDesktop::~OwnDesktop()
{
    // The accessibility bus and its registry were started for the session bus and end with it.
    stop(m_sessionBus);
    // The window manager goes before the X server it is a client of.
    stop(m_windowManager);
    m_x.kill();
}

bool OwnDesktop::startWindowManager()
{
    // It manages the screen once it has named itself on the root window.
    const auto managing = [&] {
        // A fresh xprop for each look, as the property is read once and the program ends. When the
        // property is set, xprop prints its value as "window id # ..."; otherwise the words are
        // missing.
        QProcess look;
        look.setProcessEnvironment(withDisplay(m_x.display()));
        look.start(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s});
        look.waitForFinished(TestWait::childTimeoutMs);
        return look.readAllStandardOutput().contains("window id");
    };
    m_windowManager.setProcessEnvironment(withDisplay(m_x.display()));
    // Errors join the ordinary output, so the constructor's readAll() can put both into the
    // problem text.
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    // Now and then it finds no display on a server that has just taken another client: it is started again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Only an openbox that started and then ended is tried again, three starts in all. One
        // that cannot be started at all gives up at once.
        m_windowManager.start(u"openbox"_s, {u"--sm-disable"_s});
        if (!m_windowManager.waitForStarted(TestWait::childTimeoutMs))
            return false;
        TestWait::until([&] { return managing() || m_windowManager.state() == QProcess::NotRunning; });
        // The wait also ends when its time runs out, so a running process is asked once more
        // whether it manages the screen.
        if (m_windowManager.state() == QProcess::Running)
            return managing();
        TestWait::spin(200);
    }
    return false;
}

bool OwnDesktop::startBuses(const QString& runtimeFolder, const QStringList& services)
{
    // The bus starts what the test names (the accessibility bus when it names nothing) and nothing else the
    // machine has installed.
    const QStringList started = services.isEmpty() ? QStringList{u"org.a11y.Bus"_s} : services;
    // The default stands in only for an empty list: a list that names services is taken as it is,
    // without org.a11y.Bus being added.
    std::vector<std::string> names;
    for (const QString& service : started)
        names.push_back(service.toStdString());
    const QString folder = runtimeFolder + u"/session-bus"_s;
    // Written before the check below, which looks in the folder for one file a service:
    // org.a11y.Bus needs services/org.a11y.Bus.service.
    const QString configuration = QString::fromStdString(TestBusConfig::write(folder.toStdString(), names));
    for (const QString& service : started)
        if (!QFileInfo::exists(folder + u"/services/"_s + service + u".service"_s)) {
            m_problem = u"no service file for "_s + service;
            return false;
        }
    if (configuration.isEmpty())
        return false;
    // What the bus starts (the accessibility bus, a portal) finds this desktop's display.
    QProcessEnvironment env = withDisplay(m_x.display());
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder);
    m_sessionBus.setProcessEnvironment(env);
    // Without forking, the daemon stays the child that m_sessionBus can stop. It prints its
    // address on standard output, and the first line there also tells that it is ready.
    m_sessionBus.start(u"dbus-daemon"_s,
                       {u"--config-file="_s + configuration, u"--nofork"_s, u"--print-address=1"_s});
    if (!m_sessionBus.waitForStarted(TestWait::childTimeoutMs) ||
        !TestWait::until([&] { return m_sessionBus.canReadLine(); }))
        return false;
    m_sessionBusAddress = QString::fromLatin1(m_sessionBus.readLine()).trimmed();
    // Asking for the accessibility bus starts it, so the application finds it there when it starts.
    const QString name = u"own-desktop-"_s + m_x.display();
    QDBusMessage reply;
    {
        // Kept in a scope of its own: the connection closes only when the last QDBusConnection
        // object for it is gone and the name is disconnected. The display in the name keeps two
        // desktops in one process apart.
        QDBusConnection session = QDBusConnection::connectToBus(m_sessionBusAddress, name);
        reply = session.call(QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                            u"org.a11y.Bus"_s, u"GetAddress"_s),
                             QDBus::Block, TestWait::childTimeoutMs);
    }
    QDBusConnection::disconnectFromBus(name);
    // An error reply, a timeout among them, means the accessibility bus is not there, and the
    // constructor reports it.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    m_accessibilityBus = reply.arguments().constFirst().toString();
    return !m_accessibilityBus.isEmpty();
}

QProcessEnvironment OwnDesktop::environment(QProcessEnvironment base) const
{
    base.insert(u"DISPLAY"_s, m_x.display());
    // Qt is held to X11, where xdotool can reach its windows, and publishes its accessible objects
    // without waiting for a screen reader to ask.
    base.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    base.remove(u"WAYLAND_DISPLAY"_s);
    base.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_sessionBusAddress);
    base.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    return base;
}

bool OwnDesktop::xdotool(const QStringList& arguments) const
{
    QProcess tool;
    tool.setProcessEnvironment(withDisplay(m_x.display()));
    tool.start(u"xdotool"_s, arguments);
    // True only for a tool that ended by itself with status 0; a timeout, a crash or a refused
    // command are all false.
    return tool.waitForFinished(TestWait::childTimeoutMs) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

int OwnDesktop::shownWindows(const QString& program) const
{
    return countWindows({u"--classname"_s, program});
}

int OwnDesktop::shownWindowsOf(qint64 pid) const
{
    return countWindows({u"--pid"_s, QString::number(pid)});
}

int OwnDesktop::countWindows(const QStringList& which) const
{
    QProcess tool;
    tool.setProcessEnvironment(withDisplay(m_x.display()));
    tool.start(u"xdotool"_s, QStringList{u"search"_s, u"--onlyvisible"_s} + which);
    // The exit code is left out of this check because finding nothing is an answer, 0, and not a
    // failure, -1.
    if (!tool.waitForFinished(TestWait::childTimeoutMs) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    // One window a line; none found is an exit status of 1 and no line.
    int windows = 0;
    // Two windows print as two lines with a closing newline, which split into three pieces; the
    // last is empty and adds nothing.
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n'))
        windows += line.trimmed().isEmpty() ? 0 : 1;
    return windows;
}

bool OwnDesktop::click(QPoint at, int button) const
{
    // One xdotool run does both, and --sync holds the click back until the pointer has moved, so
    // it lands on the new point.
    return xdotool({u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s,
                    QString::number(button)});
}

bool OwnDesktop::move(QPoint to) const
{
    return xdotool({u"mousemove"_s, u"--sync"_s, QString::number(to.x()), QString::number(to.y())});
}

QImage OwnDesktop::screen() const
{
    QProcess grab;
    grab.setProcessEnvironment(withDisplay(m_x.display()));
    // ImageMagick's import writes the root window as PNG to standard output, so no file is left
    // behind.
    grab.start(u"import"_s, {u"-window"_s, u"root"_s, u"png:-"_s});
    if (!grab.waitForFinished(TestWait::childTimeoutMs) || grab.exitStatus() != QProcess::NormalExit ||
        grab.exitCode() != 0)
        return {};
    return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

bool OwnDesktop::type(const QString& text) const
{
    // The double dash ends the options, so a text that starts with a dash is typed and not read as
    // one. The delay is in milliseconds between keys.
    return xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"--"_s, text});
}

bool OwnDesktop::key(const QString& keys) const
{
    return xdotool({u"key"_s, u"--delay"_s, u"50"_s, keys});
}
