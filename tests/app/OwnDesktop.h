#pragma once
// A desktop of the test's own for the built application: an X server on a display nobody else uses, the
// openbox window manager, a session bus with the accessibility bus behind it (what a screen reader reads),
// and the user's own pointer and keys, sent through the X server by xdotool.

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/OwnXServer.h"

class OwnDesktop {
public:
    // The buses keep their sockets in `runtimeFolder`. The session bus starts the system's services named in
    // `services` (as their files in /usr/share/dbus-1/services are named) and no other; with none named, the
    // accessibility bus alone.
    explicit OwnDesktop(const QString& runtimeFolder, const QStringList& services = {});
    ~OwnDesktop();
    OwnDesktop(const OwnDesktop&) = delete;
    OwnDesktop& operator=(const OwnDesktop&) = delete;

    // Empty when everything runs, else what did not start.
    QString problem() const { return m_problem; }
    QString display() const { return m_x.display(); }
    QString accessibilityBus() const { return m_accessibilityBus; }
    // `base` with this desktop's display and buses, and the application's accessibility on.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    // A click of a button (1 the left, 3 the right) at a point of the screen.
    bool click(QPoint at, int button = 1) const;
    // The pointer moved to a point of the screen, as a hand moves it.
    bool move(QPoint to) const;
    // How many windows of `program` (its class name) are shown, popups and menus among them; -1 when
    // that cannot be read.
    int shownWindows(const QString& program) const;
    // How many windows of the process `pid` are shown; -1 when that cannot be read.
    int shownWindowsOf(qint64 pid) const;
    // What the screen shows now (a null image when it cannot be read).
    QImage screen() const;
    // Typed key by key into the window that has the focus.
    bool type(const QString& text) const;
    // One key or chord, named as xdotool names them ("Return", "ctrl+v").
    bool key(const QString& keys) const;

private:
    bool xdotool(const QStringList& arguments) const;
    // The shown windows xdotool finds by `which`.
    int countWindows(const QStringList& which) const;
    bool startWindowManager();
    bool startBuses(const QString& runtimeFolder, const QStringList& services);

    OwnXServer m_x;
    QProcess m_windowManager;
    QProcess m_sessionBus;
    QString m_sessionBusAddress;
    QString m_accessibilityBus;
    QString m_problem;
};
