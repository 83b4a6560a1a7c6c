#pragma once
// A child process on a pseudo-terminal of its own: the child is a session leader with the terminal as its
// controlling terminal and as its standard streams. The controlling side is read without blocking on the
// main thread; the child's end is noticed by polling, since a terminal's end-of-file does not mean the
// child has exited.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <expected>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

class PseudoTerminalProcess : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QString program;
        QStringList arguments;
        // Replaces the inherited environment entirely.
        QMap<QString, QString> environment;
        // Entered by the child once it runs, so a folder that does not answer holds up only the child; one it
        // cannot enter ends it with exit code 2 before anything shows on the terminal. A program that cannot
        // be run is still a failed start.
        QString workingDirectory;
        unsigned short rows = 40;
        unsigned short columns = 160;
    };
    struct Failure {
        enum Kind { terminal, launch };
        Kind kind = launch;
        int error = 0; // errno
        QString description;
    };

    explicit PseudoTerminalProcess(QObject* parent = nullptr);
    // Terminates a child that still runs (and its group), and reaps it once it has gone.
    ~PseudoTerminalProcess() override;

    std::expected<void, Failure> start(const Setup& setup);
    bool isRunning() const { return m_pid > 0; }
    qint64 pid() const { return m_pid; }
    // SIGTERM to the child's process group; the end arrives through finished().
    void terminate();

signals:
    void output(const QByteArray& bytes);
    // The exit code, or the signal number for a child ended by a signal.
    void finished(int status);

private:
    void readMaster();
    void closeMaster();
    void pollExit();

    pid_t m_pid = -1;
    int m_master = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_exitPoll = nullptr;
};
