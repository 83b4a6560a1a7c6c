#pragma once
// A desktop session manager of the test's own: it speaks XSMP (libSM over libICE) on a local socket only,
// accepts every client without authentication, and saves and ends the session when the test says so, as
// a desktop's session manager does on "Save Session" and at logout. Served on the test's event loop.

#include <QString>
#include <memory>

class SessionManagerStandIn {
public:
    SessionManagerStandIn();
    ~SessionManagerStandIn();
    SessionManagerStandIn(const SessionManagerStandIn&) = delete;
    SessionManagerStandIn& operator=(const SessionManagerStandIn&) = delete;

    // What a client is given in SESSION_MANAGER; empty when the manager could not start (problem() says why).
    QString address() const;
    QString problem() const;

    // Clients that have registered and not closed their connection.
    int clients() const;
    // Every registered client is asked to save (of type Both, as a global save is), the session ending
    // with it or not.
    void saveYourself(bool shutdown);
    // Answers to the last saveYourself(): how many clients said they are done, and how many of them saved.
    int savesDone() const;
    int savesSucceeded() const;
    // After a save without shutdown, once every client is done.
    void saveComplete();
    // The session's end after a shutdown save: every client is to end now.
    void die();
    // The logout did not happen after all (another program refused it).
    void shutdownCancelled();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
