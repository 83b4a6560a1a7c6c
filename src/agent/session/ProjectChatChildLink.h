#pragma once
// A session's link to its `claude` children: starts one, passes on the lines of the current child only
// (a replaced child, or one whose launch was cancelled, no longer reaches the session), writes the
// session's records to its input, and retires a replaced child after a grace time. The children are
// QObject children of the session, so they end with it and its owner can see them at shutdown.

#include <core/process/ChildProcess.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <memory>

class ProjectChatChildLink {
public:
    // How long a replaced child may take to finish after its input was closed before it is terminated.
    static constexpr int kReplacedChildGraceMs = 2000;
    // How many stderr lines of the current child are kept, and how many characters of each.
    static constexpr qsizetype kKeptErrorLines = 20;
    static constexpr qsizetype kKeptErrorLineLength = 500;

    // What the current child was started for; a send of other flags needs another child.
    struct Run {
        bool remote = false;
        bool interactive = false;
    };

    explicit ProjectChatChildLink(QObject* session);

    // Hooks of the session, called synchronously on the main thread.
    std::function<void(const QString&)> onLine;      // a line the current child printed
    std::function<void(const QString&)> onErrorLine; // a line any child of the session printed on stderr
    std::function<void(const ChildProcess::Exit&)> onCurrentEnded; // the current child has finished

    // Each send starts a launch; the lookup of the executable may end after a newer send or a stop, and
    // only the newest launch that was not cancelled may start a child or end the turn.
    std::shared_ptr<bool> beginLaunch();
    void cancelLaunch();
    bool isNewestLaunch(const std::shared_ptr<bool>& launch) const { return launch == m_launch; }

    // Starts the child that becomes current; `run` counts from here even when the start fails.
    std::expected<void, QString> start(const ChildProcess::Setup& setup, const Run& run);
    ChildProcess* current() const { return m_process; }
    // What the current child printed on stderr, its last lines: its words when it ends without a result.
    QStringList errorLines() const { return m_errorLines; }
    const Run& run() const { return m_run; }
    // The current child still runs with its input open, so another turn can go to it.
    bool isListening() const;

    void write(const QString& text);
    void closeInput();
    // The current child no longer reaches the session; the caller retires it.
    ChildProcess* takeCurrent();
    // Ends the input of a child that is no longer current and terminates it after the grace time.
    static void retire(ChildProcess* child);
    // Terminates every child of the session, including replaced ones still finishing.
    void endAll();

private:
    void deliver(quint64 generation, const QString& line);
    void finished(ChildProcess* child, const ChildProcess::Exit& exit);

    QObject* m_session;
    QPointer<ChildProcess> m_process;
    QPointer<ChildProcess> m_stdinWriter;
    std::shared_ptr<bool> m_launch;
    Run m_run;
    QStringList m_errorLines;
};
