#pragma once
// A controller in a temporary home wired to the Slack and Telegram stand-ins on 127.0.0.1 and to the
// scripted stand-in `claude`: one project "proj", tokens in secrets.env, Slack user U1 and Telegram user 42
// on the whitelist. Every session the controller opens runs the stand-in.

#include "RuntimeFixture.h"

#include <core/process/Clock.h>

#include "support/FakeClaude.h"
#include "support/FakeTelegramServer.h"
#include "support/SlackStandIn.h"
#include "support/Wait.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>
#include <atomic>

class ProjectChat;

// A session id as the audit log and the messages write it.
inline QString sessionIdText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Slack stamps each message with its own clock ("ts", seconds since 1970), and the tests write small
// stamps ("100.1"). So the controller's clock starts at 1970 here and runs in real time: a message stamped
// "100.1" was sent 100 seconds into the test, after the connection began, as a fresh message is. A test
// may move it on at once, as if that much time had passed (on both of the application's clocks).
class SinceEpochClock : public Clock {
public:
    void advanceMillis(qint64 ms) { m_shift += ms; }

protected:
    QDateTime nowImpl() const override
    {
        return QDateTime::fromMSecsSinceEpoch(Clock::bootMillisImpl() - m_start + m_shift, QTimeZone::utc());
    }
    qint64 bootMillisImpl() const override { return Clock::bootMillisImpl() + m_shift; }

private:
    qint64 m_start = Clock::bootMillisImpl();
    std::atomic<qint64> m_shift = 0;
};

class MessengerRoadFixture : public RuntimeFixture {
public:
    static inline const QString slackBotToken = QStringLiteral("xoxb-road-bot-secret");
    static inline const QString slackAppToken = QStringLiteral("xapp-road-app-secret");
    static inline const QString telegramToken = QStringLiteral("777:road-telegram-secret");

    struct Options {
        bool slack = true;
        bool telegram = false;
        QByteArray whitelist = R"({"allowedSlackUserIds":["U1"],"allowedTelegramUserIds":["42"]})";
        QStringList aliases = {QStringLiteral("proj")};
    };

    MessengerRoadFixture() : MessengerRoadFixture(Options{}) {}
    explicit MessengerRoadFixture(const Options& options);
    ~MessengerRoadFixture();

    // Builds and starts the controller; waits until the configured adapters are connected.
    Runtime& startRuntime();

    // Slack: a direct message (or, with `channelType` other than "im", a channel message) from `user`,
    // rooted at `threadTs` when given.
    void slackMessage(const QString& ts, const QString& text, const QString& user = QStringLiteral("U1"),
                      const std::optional<QString>& threadTs = std::nullopt,
                      const QString& channelType = QStringLiteral("im"));
    // A stamp as Slack writes one for a message sent now: the whole second and a counter ("61.000100").
    QString slackStampNow();
    // The bodies posted with chat.postMessage, in order, and their texts as a person reads them in Slack
    // (the escapes of "&", "<" and ">" shown as those characters).
    QList<QJsonObject> slackPosts() const;
    QStringList slackPostTexts() const;
    bool waitSlackPosts(qsizetype count, int timeoutMs = TestWait::defaultTimeoutMs) const;

    // Telegram: a private message from `user` (its chat is the user's id), optionally replying to `replyTo`.
    // Dated five seconds from now unless `date` (seconds since 1970) is given.
    void telegramMessage(qint64 messageId, const QString& text, qint64 user = 42,
                         std::optional<qint64> replyTo = std::nullopt,
                         std::optional<qint64> date = std::nullopt);
    QList<FakeTelegramServer::Call> telegramSends() const;
    bool waitTelegramSends(qsizetype count, int timeoutMs = TestWait::defaultTimeoutMs) const;

    // Waits until the audit log holds `line` (without its time column).
    bool waitAudit(const QString& line, int timeoutMs = TestWait::defaultTimeoutMs) const;
    // The user prompts the stand-in read in run `run`.
    QStringList prompts(int run) const;

    ProjectChat* onlySession() const;

    SinceEpochClock epochClock;
    SlackStandIn slack;
    FakeTelegramServer telegram;
    FakeClaude fake;
    QString projectPath;

private:
    qint64 m_nextUpdateId = 1;
    int m_slackCounter = 0;
};
