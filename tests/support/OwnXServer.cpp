/*
 * Starts Xvfb, reads the display number it picks and keeps that display only after an xprop client
 * has connected and exited with 0. An empty m_display therefore means that no server was usable.
 */
#include "OwnXServer.h"

#include "Wait.h"

using namespace Qt::StringLiterals;

OwnXServer::OwnXServer()
{
    // A server that does not take a client once it said it would is given up for another.
    for (int attempt = 0; attempt < 3 && m_display.isEmpty(); ++attempt) {
        m_server.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                                   u"1280x800x24"_s});
        if (!m_server.waitForStarted(TestWait::childTimeoutMs) ||
            !TestWait::until([&] { return m_server.canReadLine(); }))
            return;
        // The number comes as a line of its own: "99\n" becomes ":99".
        const QString display = u":"_s + QString::fromLatin1(m_server.readLine()).trimmed();
        QProcess client;
        client.start(u"xprop"_s, {u"-display"_s, display, u"-root"_s, u"WM_NAME"_s});
        if (client.waitForFinished(10000) && client.exitStatus() == QProcess::NormalExit &&
            client.exitCode() == 0)
            m_display = display;
        else
            kill();
    }
}

QString OwnXServer::state()
{
    if (runs())
        return u"runs"_s;
    // Reading takes the error text out of the process, so a later call shows only what came since.
    return u"ended (%1 %2): %3"_s
        .arg(m_server.exitStatus() == QProcess::CrashExit ? u"signal, code"_s : u"code"_s)
        .arg(m_server.exitCode())
        .arg(QString::fromLocal8Bit(m_server.readAllStandardError()).simplified().right(500));
}

void OwnXServer::kill()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.kill();
    // Waiting lets the same QProcess be started again for the next attempt.
    m_server.waitForFinished(10000);
}
