#pragma once
// vorn's own file chooser as a test meets it: the chooser programs this process runs as its children, the
// question each was started with (its arguments), and a display of the test's own on which they show and
// take the user's keys. The test's own windows stay on their offscreen platform; only the children started
// while a ChooserScreen lives show on its X server.

#include "OwnXServer.h"
#include "Wait.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ChooserChildren {

// The chooser programs running now as children of this process, by process id.
QList<qint64> running();
// The arguments the child was started with (without the program), none when it has gone.
std::optional<QStringList> arguments(qint64 pid);
// Whether the process has ended (and been reaped, or is a zombie waiting for it).
bool ended(qint64 pid);

} // namespace ChooserChildren

// The chooser's notes (what it says on standard error, how it ended) on the test's standard error while it
// lives: off as the application runs.
class ChooserNotesOn {
public:
    ChooserNotesOn();
    ~ChooserNotesOn();
    ChooserNotesOn(const ChooserNotesOn&) = delete;
    ChooserNotesOn& operator=(const ChooserNotesOn&) = delete;
};

class ChooserScreen {
public:
    ChooserScreen();
    ~ChooserScreen();
    ChooserScreen(const ChooserScreen&) = delete;
    ChooserScreen& operator=(const ChooserScreen&) = delete;

    // Empty when the display runs, else what did not start.
    QString problem() const { return m_problem; }
    QString display() const { return m_x.display(); }

    // Waits until the child `pid` shows a window and gives that window the keyboard; its X id, 0 when it
    // showed none in time. A chooser built with the sanitizers, started on a busy machine, has been seen to
    // take more than half a minute to show its window: it is given what any child's start is.
    qulonglong focusChooser(qint64 pid, int timeoutMs = TestWait::childTimeoutMs);
    // The title of the window.
    QString title(qulonglong window) const;
    // Typed key by key into the window that has the focus, and a key or chord named as xdotool names it.
    bool type(const QString& text) const;
    bool key(const QString& keys) const;

private:
    QByteArray xdotool(const QStringList& arguments, bool* ok = nullptr) const;

    // A chooser that goes without showing its window says why.
    ChooserNotesOn m_notes;
    OwnXServer m_x;
    QString m_problem;
    QByteArray m_displayBefore;
    QByteArray m_platformBefore;
};
