#pragma once
// The built application as the user started it on a desktop of the test's own, and what a screen reader
// reads of it; and the projects it keeps.

#include "AccessibleTree.h"
#include "OwnDesktop.h"
#include "support/Wait.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

class TempHome;

class UsedApp {
public:
    // `environment` is added to what the desktop gives the application.
    UsedApp(const OwnDesktop& desktop, const QString& folder, const QProcessEnvironment& environment = {});
    ~UsedApp();
    UsedApp(const UsedApp&) = delete;
    UsedApp& operator=(const UsedApp&) = delete;

    // Runs, and has said nothing of a fault: no sanitizer report, no crash.
    bool runs();
    // Quits on a termination signal, as at the end of a desktop session, and says nothing of a fault.
    bool quits();
    // Has ended on its own within `timeoutMs`, normally, and said nothing of a fault.
    bool ended(int timeoutMs);
    std::string errors();

    std::optional<AccessibleObject> shown(const QString& role, const QString& name, bool prefix = false,
                                          int timeoutMs = TestWait::defaultTimeoutMs);
    bool gone(const QString& role, const QString& name, bool prefix = false);
    bool press(const QString& role, const QString& name, bool prefix = false);
    // Whether the window the user is in takes keys: a control of it shows the focus, and Tab moves it on.
    // Empty when it does, else what was seen.
    QString takesKeys();
    // The text of the field, once it holds `expected` (or what it holds when it does not).
    QString textOnceItIs(const QString& role, const QString& name, const QString& expected,
                         bool prefix = false);
    const AccessibleTree& screen() const { return m_screen; }

    // The folders of the projects vorn keeps in `home`.
    static QStringList catalogPaths(const TempHome& home);
    // `home`'s runtime folder, private as a desktop session's is, named in XDG_RUNTIME_DIR; empty when it
    // cannot be made.
    static QString runtimeFolder(TempHome& home);

private:
    const OwnDesktop& m_desktop;
    AccessibleTree m_screen;
    QProcess m_process;
    QByteArray m_errors;
};
