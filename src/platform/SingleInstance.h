#pragma once
// One running vorn per state folder. A start first takes the state folder's lock; a start that finds it held
// asks the holder, over a local socket in the user's runtime folder, to show its main window, and ends
// without having read or written the state. The socket lives in the runtime folder, which is the user's own
// (mode 0700) and empty after a reboot; its name comes from the state folder, so each state folder has its
// own. Only the lock holder listens, so a socket a crashed run left behind is simply replaced.

#include <core/storage/StateFolderLock.h>

#include <QObject>
#include <QString>
#include <chrono>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process owns the state folder.
        owner,
        // The running one took the request to show itself.
        handedOver,
        // The lock is held, but its holder cannot be reached on the socket.
        unreachable,
        // The holder took the request but gave no answer in time: it is stuck (it may show itself later).
        notAnswering,
        // The lock file could not be made or opened (`lockError()`).
        lockFailed,
    };

    // The runtime folder is where the socket lives ($XDG_RUNTIME_DIR); empty: there is none.
    SingleInstance(const QString& stateFolder, const QString& runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Needs no application object. When the lock is held elsewhere, keeps trying to reach its holder (or to
    // take the lock, should the holder quit) until `patience` has passed; a holder that is still starting
    // listens within it, and one that is quitting says so and is waited for. A holder that took the request
    // is waited for until it has had the rest of `patience` of time it could use (what a busy machine keeps
    // it waiting for a processor is added), so a slow one is not told stuck. `activationToken` goes with the
    // request, for the window to take the focus, and so does the launcher's `startupId`, for the running one
    // to end its startup notification.
    Claim claim(const QString& activationToken, std::chrono::milliseconds patience,
                const QString& startupId = {});
    // Only after claim() made this process the owner, with the application object made: answers later
    // starts. False when there is no runtime folder or the socket cannot be made.
    bool listen();

    // After claim() told notAnswering the request stays with the holder, whose answer may still come (a
    // holder that was stopped goes on): the connection it comes on, to be watched for reading; -1 when there
    // is none.
    int lateAnswerSocket() const { return m_late; }
    enum class LateAnswer { pending, shown, none };
    // Reads what has come on that connection, without waiting: shown once the holder took the request and
    // showed itself, none once it can no longer (it quits, or closed the connection), else pending.
    LateAnswer readLateAnswer();

    QString socketPath() const { return m_socketPath; }
    QString lockPath() const { return m_lock.path(); }
    QString lockError() const { return m_lock.error(); }

signals:
    // A later start asked for the main window; the token is the one its desktop gave it (may be empty).
    void showRequested(const QString& activationToken);
    // Comes just before showRequested when the later start was given a launcher's startup notification id.
    void startupIdGiven(const QString& startupId);

private:
    enum class Reply { none, shown, quitting, silent };
    Reply request(const QByteArray& line, std::chrono::steady_clock::time_point deadline);
    void answer();

    StateFolderLock m_lock;
    QString m_stateFolder;
    QString m_runtimeFolder;
    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    bool m_quitting = false;
    // The connection of a request the holder took without answering in time, and what came on it so far.
    int m_late = -1;
    QByteArray m_lateAnswer;
};
