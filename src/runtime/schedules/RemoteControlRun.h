#pragma once
// One interactive `claude --remote-control` process on a pseudo-terminal: watches the terminal output for
// the remote session's web address, ends a process that never shows one after 90 seconds, and reports the
// end with where the CLI keeps the session's transcript.

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <optional>

class PseudoTerminalProcess;
class QTimer;

class RemoteControlRun : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds connectTimeout{90};
    static inline const QString sessionURLPrefix = QStringLiteral("https://claude.ai/code/");

    struct Termination {
        int exitCode = 0;
        std::optional<QString> sessionURL;
        QString transcriptPath;
        // The CLI's last words on its terminal, as plain text: why it ended, when it says so.
        QString lastOutput = QString();
        // Ended with code 2 before anything showed: the folder could not be entered.
        bool folderNotEntered = false;
        bool operator==(const Termination&) const = default;
    };

    // `realCwd` is `cwd` with its links resolved, as the CLI names its transcript folder after it: resolved
    // beforehand, off the main thread.
    RemoteControlRun(const QString& cwd, const QString& realCwd, const QMap<QString, QString>& environment,
                     const QUuid& sessionId, QObject* parent = nullptr);
    ~RemoteControlRun() override;

    QUuid sessionId() const { return m_sessionId; }
    std::optional<QString> sessionURL() const { return m_sessionURL; }
    QString cwd() const { return m_cwd; }
    bool isRunning() const;
    void terminate();

    std::function<void(const QString&)> onSessionURL;
    std::function<void(const Termination&)> onTerminate;

    // Starts `executable`; an error text in Korean when it could not.
    std::optional<QString> start(const std::optional<QString>& executable, const QStringList& arguments,
                                 const QMap<QString, QString>& environment);

    // The folder holding the CLI's per-project transcript folders.
    static QString transcriptRoot(const QMap<QString, QString>& environment);
    // The CLI's own folder rule, the one the transcript reader uses; `realCwd` is `cwd` with its links
    // resolved, as far as known.
    static QString transcriptPath(const QMap<QString, QString>& environment, const QString& cwd,
                                  const QString& realCwd, const QUuid& sessionId);
    // The first remote session address in `text`.
    static std::optional<QString> sessionURL(const QString& text);
    // The CLI's last message in its terminal output: its last run of lines with words (a line without any,
    // like a banner's art or a box's edge, ends a run), blank lines left out, joined with " / " and cut
    // after about 300 characters.
    static QString lastMessage(const QString& output);

    void noteSessionURL(const QString& url);
    void handleTermination(int exitCode);

private:
    void takeOutput(const QByteArray& bytes);
    void cancelConnectWatchdog();

    QUuid m_sessionId;
    QString m_cwd;
    QString m_transcriptPath;
    std::optional<QString> m_sessionURL;
    PseudoTerminalProcess* m_process = nullptr;
    QTimer* m_connectWatchdog = nullptr;
    // Searched for the address; kept short.
    QString m_output;
    // Read for the last message when the CLI ends without an address: long enough for a whole message
    // drawn with cursor moves.
    QString m_tail;
};
