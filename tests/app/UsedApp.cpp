/*
 * Runs the built application on an OwnDesktop and uses it as a person would: widgets are found
 * through the accessibility bus, while clicks and keys go through the X server. Waiting calls look
 * again and again until what they want is there or the time is up. Standard error is gathered in
 * m_errors along the way, and a sanitizer report in it turns runs(), quits() and ended() false.
 * The desktop is to outlive this object, which acts through it.
 */
#include "UsedApp.h"

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

UsedApp::UsedApp(const OwnDesktop& desktop, const QString& folder, const QProcessEnvironment& environment)
    : m_desktop(desktop), m_screen(desktop.accessibilityBus())
{
    QProcessEnvironment env = desktop.environment(QProcessEnvironment::systemEnvironment());
    // Qt is not built with the sanitizer, so what it reads of freed memory goes unseen unless the memory
    // no longer holds what it held.
    env.insert(u"ASAN_OPTIONS"_s,
               env.value(u"ASAN_OPTIONS"_s) + u":max_free_fill_size=1048576:free_fill_byte=190"_s);
    env.remove(u"VORN_SECRETS_FILE"_s);
    env.remove(u"VORN_STALL_MS"_s);
    // Inserted last, so a test can override whatever is set above or bring back a variable just
    // removed.
    env.insert(environment);
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(folder);
    // The constructor does not wait for the start. The test waits with shown() for something on
    // the screen.
    m_process.start(QStringLiteral(VORN_APP_BINARY), {});
}

UsedApp::~UsedApp()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool UsedApp::runs()
{
    // Reading empties the process's buffer, so each read is added to what came before; a report
    // seen once keeps counting.
    m_errors += m_process.readAllStandardError();
    return m_process.state() == QProcess::Running && !m_errors.contains("AddressSanitizer") &&
           !m_errors.contains("runtime error:");
}

bool UsedApp::quits()
{
    // On Unix this is SIGTERM. An application that dies of the signal counts as crashed, so true
    // means that it caught the signal and ended by itself; its exit code is not looked at.
    m_process.terminate();
    // Only a bound for a quit that never ends: the sanitizer build's end on a busy runner has been seen to
    // take longer than half a minute.
    const bool ended =
        m_process.waitForFinished(TestWait::childTimeoutMs) && m_process.exitStatus() == QProcess::NormalExit;
    m_errors += m_process.readAllStandardError();
    return ended && !m_errors.contains("AddressSanitizer") && !m_errors.contains("runtime error:");
}

// Sends nothing: for an application that is expected to end on its own or at another's word.
bool UsedApp::ended(int timeoutMs)
{
    const bool ended =
        TestWait::until([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs) &&
        m_process.exitStatus() == QProcess::NormalExit;
    m_errors += m_process.readAllStandardError();
    return ended && !m_errors.contains("AddressSanitizer") && !m_errors.contains("runtime error:");
}

std::string UsedApp::errors()
{
    m_errors += m_process.readAllStandardError();
    // Only the end is returned, to keep a failure message readable: of 10000 gathered, the first
    // 4000 are left out.
    return m_errors.right(6000).toStdString();
}

std::optional<AccessibleObject> UsedApp::shown(const QString& role, const QString& name, bool prefix,
                                               int timeoutMs)
{
    std::optional<AccessibleObject> found;
    TestWait::until(
        [&] {
            found = m_screen.find(role, name, prefix);
            // A process that has ended will show nothing more, so the wait stops early instead of
            // running out its time.
            return found || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found;
}

bool UsedApp::gone(const QString& role, const QString& name, bool prefix)
{
    return TestWait::until([&] { return !m_screen.find(role, name, prefix); });
}

bool UsedApp::press(const QString& role, const QString& name, bool prefix)
{
    const std::optional<AccessibleObject> found = shown(role, name, prefix);
    // Nothing found means no click and false. True says that the click was sent, not that the
    // widget did anything.
    return found && m_desktop.click(found->center());
}

// Presses Tab and expects the focus to reach another object, told apart by its path. Empty when
// the keys arrive, else what went wrong.
QString UsedApp::takesKeys()
{
    std::optional<AccessibleObject> before;
    if (!TestWait::until([&] { return (before = m_screen.focused()).has_value(); }))
        return u"nothing has the focus"_s;
    if (!m_desktop.key(u"Tab"_s))
        return u"the key was not sent"_s;
    std::optional<AccessibleObject> after;
    if (!TestWait::until([&] {
            after = m_screen.focused();
            return after && after->path != before->path;
        }))
        return u"Tab left the focus on "_s + before->role + u" '"_s + before->name + u"'"_s;
    return {};
}

QString UsedApp::textOnceItIs(const QString& role, const QString& name, const QString& expected, bool prefix)
{
    QString text;
    TestWait::until([&] {
        const std::optional<AccessibleObject> field = m_screen.find(role, name, prefix);
        // The last text read is returned even when it never matched, so the test's comparison
        // shows what stood there. A field that is not found reads as empty.
        text = field ? m_screen.text(*field) : QString();
        return text == expected;
    });
    return text;
}

QString UsedApp::runtimeFolder(TempHome& home)
{
    const QString folder = home.path() + u"/run"_s;
    // The folder is for its owner alone, as a runtime directory has to be. An empty result says
    // that it could not be made so, and the environment is then left untouched.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    home.setEnv("XDG_RUNTIME_DIR", folder.toUtf8());
    return folder;
}

QStringList UsedApp::catalogPaths(const TempHome& home)
{
    QStringList paths;
    const QJsonArray entries =
        QJsonDocument::fromJson(TempHome::readFile(home.dataHome() + u"/vorn/projects.json"_s)).array();
    // Paths keep the order of the file. Text that is not a JSON array gives an empty list, and an
    // entry without a path an empty string.
    for (const QJsonValue& entry : entries)
        paths.append(entry.toObject().value("path").toString());
    return paths;
}
