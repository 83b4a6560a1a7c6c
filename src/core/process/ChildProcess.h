#pragma once
// The one way the application runs a child program: an argument vector (never a shell string), an explicit
// environment, a working directory, standard input closed unless it is the channel, an optional time-out,
// and output delivered as UTF-8 lines tagged with the generation of the child that printed them. A child
// still running when its owner destroys this object is terminated, then killed after the grace period.

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

class QProcess;
class QTimer;

class ChildProcess : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QString program;
        QStringList arguments;
        // Used as given: an empty environment gives the child none (use systemEnvironment() as a base).
        QProcessEnvironment environment;
        QString workingDirectory;
        // false: the child reads from the null device; true: write() and closeStdin() feed it.
        bool stdinIsChannel = false;
        // When it passes the child is ended (terminate, then kill) and Exit::timedOut is set.
        std::optional<int> timeoutMs;
        // Time between the polite end (SIGTERM) and the hard one (SIGKILL).
        int graceMs = 3000;
        // When set, that channel is written to the file (truncated first) and delivers no lines: for output
        // that is large or not text, read by the caller after `finished`.
        QString standardOutputFile;
        QString standardErrorFile;
        // When set, standard output is delivered in `outputBytes` chunks as it arrives instead of as lines:
        // for output that is not text, or that the caller stops reading part way.
        bool outputAsBytes = false;
        // The child leads a process group of its own and terminate() signals the whole group, so helpers
        // it started (a fetch's transport, a shell's commands) end with it instead of running on orphaned.
        bool ownProcessGroup = false;
        // Qt makes the child so that the caller waits until it has entered its working directory: a folder
        // that does not answer would hold up the caller (the main thread) as long. Set, the child enters
        // the folder itself once started, through `sh` before it becomes the program; a folder it cannot
        // enter ends it silently with exit code 2 (Exit::folderNotEntered).
        bool entersFolderAfterStart = false;
    };

    struct Exit {
        int code = -1;
        bool crashed = false; // ended by a signal (also after terminate() or a time-out)
        bool timedOut = false;
        // A child that was to enter its folder after the start ended with code 2 before it printed
        // anything: it could not enter the folder (gone or closed since it was looked at).
        bool folderNotEntered = false;
        bool operator==(const Exit&) const = default;
    };

    // The `sh -c` line that enters the folder given as its first argument and then runs the rest; a folder
    // it cannot enter ends it with code 2 before anything is printed. `sh` is its name ($0), so no path
    // shows in what the shell says.
    static QString entersFolderScript();

    explicit ChildProcess(QObject* parent = nullptr);
    ~ChildProcess() override;

    // The application's own environment, for callers that lay their variables over it: what every child
    // starts from, without what was meant for the application alone (the desktop's activation token). It is
    // read whole under the lock every change made through setEnvironmentVariable() takes: the list of
    // variables may be moved while another thread adds one, under a reader on a lane.
    static QProcessEnvironment systemEnvironment();
    // Sets one variable of the application's environment, or removes it (none).
    static void setEnvironmentVariable(const char* name, const std::optional<QByteArray>& value);

    // Starts the child once per object and waits only until it is running; the error text says why not.
    // The generation is assigned here, unique within the application run.
    std::expected<void, QString> start(const Setup& setup);

    quint64 generation() const { return m_generation; }
    bool isRunning() const;
    qint64 processId() const;

    // Writes to the child's standard input; false when it is not the channel, closed or the child is gone.
    bool write(const QByteArray& bytes);
    void closeStdin();
    // Asks the child (and its group, see Setup::ownProcessGroup) to end now (SIGTERM) and kills it if it is
    // still running after the grace period.
    void terminate();

signals:
    // Transitions: start() -> [outputLine | outputBytes | errorLine]* -> finished (exactly once, after the
    // last line).
    void outputLine(quint64 generation, const QString& line);
    // Instead of outputLine when Setup::outputAsBytes is set.
    void outputBytes(quint64 generation, const QByteArray& bytes);
    void errorLine(quint64 generation, const QString& line);
    void finished(quint64 generation, const ChildProcess::Exit& exit);

private:
    void drain(bool errorChannel, bool atEnd);
    void onFinished(int code, bool crashed);

    QProcess* m_process = nullptr;
    QTimer* m_timeout = nullptr;
    quint64 m_generation = 0;
    qint64 m_pid = 0;
    int m_graceMs = 3000;
    bool m_stdinOpen = false;
    bool m_timedOut = false;
    bool m_done = false;
    bool m_ownGroup = false;
    bool m_outToFile = false;
    bool m_errToFile = false;
    bool m_outAsBytes = false;
    bool m_entersLater = false;
    // Whether the child printed anything on a channel it was read from.
    bool m_printed = false;
    QByteArray m_outBuffer;
    QByteArray m_errBuffer;
};
