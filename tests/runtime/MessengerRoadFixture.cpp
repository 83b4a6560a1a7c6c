#include "MessengerRoadFixture.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/process/Clock.h>
#include <messenger/slack/SlackText.h>

#include "support/Wait.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

using namespace Qt::StringLiterals;

MessengerRoadFixture::MessengerRoadFixture(const Options& options) : fake(home)
{
    Clock::setInstance(&epochClock);
    slack.greetConnections(true);
    home.setEnv("VORN_SLACK_API_URL", slack.apiUrl().toString().toUtf8());
    home.setEnv("VORN_TELEGRAM_API_URL", telegram.endpoint().toString().toUtf8());
    home.setEnv("VORN_SECRETS_FILE", std::nullopt);
    projectPath = home.path() + u"/proj"_s;
    QDir().mkpath(projectPath);
    QJsonArray projects;
    for (const QString& alias : options.aliases)
        projects.append(QJsonObject{{"alias", alias}, {"path", projectPath}, {"extraEnv", QJsonObject{}}});
    writeState(u"projects.json"_s, QJsonDocument(projects).toJson());
    writeState(u"whitelist.json"_s, options.whitelist);
    QByteArray secrets;
    if (options.slack)
        secrets += "SLACK_BOT_TOKEN=" + slackBotToken.toUtf8() +
                   "\nSLACK_APP_TOKEN=" + slackAppToken.toUtf8() + "\n";
    if (options.telegram)
        secrets += "TELEGRAM_BOT_TOKEN=" + telegramToken.toUtf8() + "\n";
    writeState(u"secrets.env"_s, secrets);
    // The stand-in answers the first prompt of every run and then listens.
    fake.setScript(
        {u"wait \"type\":\"user\""_s,
         u"out {\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,\"result\":\"작업 완료\"}"_s});
}

MessengerRoadFixture::~MessengerRoadFixture()
{
    // The controller outlives this clock: it is stopped on the system clock.
    Clock::setInstance(nullptr);
}

Runtime& MessengerRoadFixture::startRuntime()
{
    Runtime& runtime = make();
    const QString executable = fake.executable();
    QObject::connect(runtime.agentStore(), &AgentSessionStore::sessionsChanged, runtime.agentStore(),
                     [store = runtime.agentStore(), executable] {
                         for (ProjectChat* session : store->sessions())
                             session->locateExecutable = [executable] {
                                 return std::optional<QString>(executable);
                             };
                     });
    runtime.start();
    // Connected once each service has taken its token: Slack's hello, Telegram's answer about the bot.
    if (runtime.messengerBridge().slackAdapter())
        TestWait::until([&] {
            return runtime.messengerBridge().slackConnected() && slack.lastSocket() &&
                   slack.lastSocket()->state() == QAbstractSocket::ConnectedState;
        });
    if (runtime.messengerBridge().telegramAdapter())
        TestWait::until(
            [&] { return runtime.messengerBridge().telegramConnected() && telegram.waitingPolls() > 0; });
    return runtime;
}

void MessengerRoadFixture::slackMessage(const QString& ts, const QString& text, const QString& user,
                                        const std::optional<QString>& threadTs, const QString& channelType)
{
    QJsonObject event{{"type", "message"},           {"user", user}, {"channel", u"D1"_s},
                      {"channel_type", channelType}, {"text", text}, {"ts", ts}};
    if (threadTs)
        event.insert("thread_ts", *threadTs);
    const QJsonObject envelope{
        {"type", "events_api"}, {"envelope_id", u"env-"_s + ts}, {"payload", QJsonObject{{"event", event}}}};
    slack.lastSocket()->sendTextMessage(
        QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
}

QString MessengerRoadFixture::slackStampNow()
{
    return u"%1.%2"_s.arg(Clock::now().toSecsSinceEpoch())
        .arg(++m_slackCounter * 100, 6, 10, QLatin1Char('0'));
}

QList<QJsonObject> MessengerRoadFixture::slackPosts() const
{
    QList<QJsonObject> posts;
    for (const HttpRequest& request : slack.requests(u"chat.postMessage"_s))
        posts.append(QJsonDocument::fromJson(request.body).object());
    return posts;
}

QStringList MessengerRoadFixture::slackPostTexts() const
{
    QStringList texts;
    for (const QJsonObject& post : slackPosts())
        texts.append(SlackText::unescape(post.value("text").toString()));
    return texts;
}

bool MessengerRoadFixture::waitSlackPosts(qsizetype count, int timeoutMs) const
{
    return TestWait::until([&] { return slack.requests(u"chat.postMessage"_s).size() >= count; }, timeoutMs);
}

void MessengerRoadFixture::telegramMessage(qint64 messageId, const QString& text, qint64 user,
                                           std::optional<qint64> replyTo, std::optional<qint64> date)
{
    QJsonObject message{{"message_id", messageId},
                        {"from", QJsonObject{{"id", user}, {"is_bot", false}, {"first_name", "Mina"}}},
                        {"chat", QJsonObject{{"id", user}, {"type", "private"}}},
                        {"date", date.value_or(Clock::now().toSecsSinceEpoch() + 5)},
                        {"text", text}};
    if (replyTo)
        message.insert("reply_to_message", QJsonObject{{"message_id", *replyTo}});
    telegram.answerPoll(QJsonArray{QJsonObject{{"update_id", m_nextUpdateId++}, {"message", message}}});
}

QList<FakeTelegramServer::Call> MessengerRoadFixture::telegramSends() const
{
    return telegram.calls(u"sendMessage"_s);
}

bool MessengerRoadFixture::waitTelegramSends(qsizetype count, int timeoutMs) const
{
    return TestWait::until([&] { return telegramSends().size() >= count; }, timeoutMs);
}

bool MessengerRoadFixture::waitAudit(const QString& line, int timeoutMs) const
{
    return TestWait::until([&] { return auditLines().contains(line); }, timeoutMs);
}

QStringList MessengerRoadFixture::prompts(int run) const
{
    QStringList texts;
    for (const QJsonObject& record : fake.stdinRecords(run)) {
        if (record.value("type").toString() != u"user"_s)
            continue;
        const QJsonValue content = record.value("message").toObject().value("content");
        if (content.isString()) {
            texts.append(content.toString());
            continue;
        }
        for (const QJsonValue& block : content.toArray())
            if (block.toObject().value("type").toString() == u"text"_s)
                texts.append(block.toObject().value("text").toString());
    }
    return texts;
}

ProjectChat* MessengerRoadFixture::onlySession() const
{
    const QList<ProjectChat*>& sessions = runtime->agentStore()->sessions();
    return sessions.size() == 1 ? sessions.first() : nullptr;
}
