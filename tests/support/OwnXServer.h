#pragma once
// An X server of the test's own, on a display nobody else uses.

#include <QProcess>
#include <QString>

// Xvfb picks a free display number and writes it on its output.
class OwnXServer {
public:
    OwnXServer();
    ~OwnXServer() { kill(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // ":N" once the server takes connections; empty when it could not be started.
    QString display() const { return m_display; }
    bool runs() const { return m_server.state() == QProcess::Running; }
    // How the server stands, for a test's failure: running, or how it ended and its last words.
    QString state();
    void kill();

private:
    QProcess m_server;
    QString m_display;
};
