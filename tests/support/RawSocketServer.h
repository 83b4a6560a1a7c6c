#pragma once
// A web-socket server written by hand on 127.0.0.1: it completes the opening handshake and then writes the
// given bytes as they are, so a test can send what a well-behaved server never would. Then it hangs up, or
// (`hangUp` false) stays connected and never says another word: it reads nothing more, so a ping goes
// unanswered, as from a service that hangs with the socket open.

#include <QByteArray>
#include <QTcpServer>

class QTcpSocket;

class RawSocketServer {
public:
    explicit RawSocketServer(QByteArray afterHandshake, bool hangUp = true);

    // The answer of apps.connections.open that hands out this server's address.
    QByteArray openAnswer() const;
    // Connections that completed the handshake.
    int handshakes() const { return m_handshakes; }

    // One unmasked text frame holding `payload` (shorter than 64 KiB), as a server sends it.
    static QByteArray textFrame(const QByteArray& payload);

private:
    void answer(QTcpSocket* socket);

    QTcpServer m_server;
    QByteArray m_request;
    QByteArray m_afterHandshake;
    bool m_hangUp = true;
    int m_handshakes = 0;
};
