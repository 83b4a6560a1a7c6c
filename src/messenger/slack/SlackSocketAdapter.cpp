#include "messenger/slack/SlackSocketAdapter.h"

#include "messenger/ReplySplitter.h"
#include "messenger/ServiceDate.h"
#include "messenger/slack/SlackEnvelope.h"
#include "messenger/slack/SlackHttp.h"
#include "messenger/slack/SlackResp.h"
#include "messenger/slack/SlackText.h"

#include <core/process/Clock.h>
#include <core/text/OneLine.h>

#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>

namespace {

SlackFailure apiRefusal(const std::optional<QString>& error)
{
    return SlackFailure::fromSlack(SlackError::makeApiError(error.value_or(QStringLiteral("unknown"))));
}

// Written by the JSON writer so that an id holding quotes or backslashes still makes valid JSON.
QString acknowledgement(const QString& envelopeId)
{
    const QJsonObject ack{{QStringLiteral("envelope_id"), envelopeId}};
    return QString::fromUtf8(QJsonDocument(ack).toJson(QJsonDocument::Compact));
}

} // namespace

SlackSocketAdapter::SlackSocketAdapter(QString botToken, QString appToken, QNetworkAccessManager* urlSession,
                                       QUrl endpoint, QObject* parent)
    : QObject(parent), m_botToken(std::move(botToken)), m_appToken(std::move(appToken)),
      m_urlSession(urlSession), m_endpoint(std::move(endpoint)), m_pause(new QTimer(this)),
      m_openWatch(new QTimer(this)), m_liveness(new QTimer(this))
{
    m_pause->setInterval(kPausePollMs);
    connect(m_pause, &QTimer::timeout, this, &SlackSocketAdapter::checkPause);
    m_openWatch->setInterval(kPausePollMs);
    connect(m_openWatch, &QTimer::timeout, this, &SlackSocketAdapter::checkOpening);
    m_liveness->setInterval(kLivenessPollMs);
    connect(m_liveness, &QTimer::timeout, this, &SlackSocketAdapter::checkLiveness);
}

SlackSocketAdapter::~SlackSocketAdapter()
{
    m_stopped = true;
    if (m_openReply)
        m_openReply->abort();
}

void SlackSocketAdapter::start()
{
    if (m_loop || m_stopped)
        return;
    m_loop = true;
    connectRound();
}

void SlackSocketAdapter::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_loop = false;
    m_pause->stop();
    m_openWatch->stop();
    m_liveness->stop();
    if (m_openReply)
        m_openReply->abort();
    dropSuccessor();
    if (QWebSocket* task = m_currentTask) {
        m_currentTask = nullptr;
        task->disconnect(this);
        if (task->state() != QAbstractSocket::ConnectedState) {
            task->abort();
            task->deleteLater();
        } else {
            // Kept until the close handshake is done, so the normal-closure frame reaches Slack; a peer that
            // does not answer is dropped after a while.
            m_closing = task;
            connect(task, &QWebSocket::disconnected, this, &SlackSocketAdapter::finishClose);
            QTimer::singleShot(kCloseTimeoutMs, task, [this] { finishClose(); });
            task->close(QWebSocketProtocol::CloseCodeNormal);
        }
    }
    emit finished();
}

void SlackSocketAdapter::finishClose()
{
    QWebSocket* task = std::exchange(m_closing, nullptr);
    if (!task)
        return;
    task->disconnect(this);
    task->abort();
    task->deleteLater();
    emit closed();
}

void SlackSocketAdapter::connectRound()
{
    if (m_stopped)
        return;
    if (m_botTokenTaken)
        openSocket();
    else
        checkBotToken();
}

void SlackSocketAdapter::checkBotToken()
{
    // Every answer goes out under the bot token: a link that could not answer is not up.
    m_openReply = SlackWebAPI(m_urlSession, m_endpoint)
                      .call<SlackResp::Ok>(QStringLiteral("auth.test"), m_botToken, {}, this,
                                           [this](const SlackWebAPI::Result<SlackResp::Ok>& answer) {
                                               m_openReply = nullptr;
                                               if (m_stopped)
                                                   return;
                                               if (!answer && answer.error().refusesToken()) {
                                                   m_outage.failed(QStringLiteral("Slack"),
                                                                   answer.error().description());
                                                   return refuse(answer.error(), true);
                                               }
                                               if (!answer)
                                                   return roundFailed(answer.error());
                                               m_botTokenTaken = true;
                                               openSocket();
                                           });
}

QPointer<QNetworkReply>
SlackSocketAdapter::requestSocketUrl(std::function<void(std::expected<QUrl, SlackFailure>)> done)
{
    SlackHttp::Request request;
    request.url = SlackHttp::methodUrl(m_endpoint, QStringLiteral("apps.connections.open"));
    request.token = m_appToken;
    request.contentType = "application/x-www-form-urlencoded";
    return SlackHttp::send(
        m_urlSession, request, this, [this, done = std::move(done)](const SlackHttp::Result& answer) {
            if (!answer)
                return done(std::unexpected(answer.error()));
            // Asked to wait: not asked again, by any round or hand-over, before the wait Slack named is over.
            if (answer->status == 429) {
                const SlackFailure failure = SlackHttp::statusFailure(*answer);
                m_openNotBefore =
                    Clock::bootMillis() + std::min(*failure.retryAfterSeconds * 1000, kLongestNamedWaitMs);
                return done(std::unexpected(failure));
            }
            // The first socket marks the connection: what Slack stamped before then was waiting for it.
            if (!m_connectedAt)
                m_connectedAt = answer->date.value_or(Clock::now());
            // Slack's status is not looked at here: the body alone says whether a
            // socket is on offer.
            const auto decoded = SlackResp::OpenResp::decode(answer->body);
            if (!decoded)
                return done(std::unexpected(SlackFailure::decoding(decoded.error())));
            if (decoded->ok && decoded->url) {
                const QUrl url(*decoded->url, QUrl::StrictMode);
                if (url.isValid() && !url.isRelative() && !url.host().isEmpty())
                    return done(url);
            }
            done(std::unexpected(SlackFailure::fromSlack(
                SlackError::makeOpenFailed(decoded->error.value_or(QStringLiteral("unknown"))))));
        });
}

void SlackSocketAdapter::openSocket()
{
    m_openReply = requestSocketUrl([this](std::expected<QUrl, SlackFailure> url) {
        m_openReply = nullptr;
        if (m_stopped)
            return;
        if (!url)
            return roundFailed(url.error());
        openWebSocket(*url);
    });
}

void SlackSocketAdapter::openWebSocket(const QUrl& url)
{
    dropSocket();
    auto* task = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_currentTask = task;
    wire(task);
    m_openStartedAt = Clock::bootMillis();
    m_openWatch->start();
    task->open(url);
}

void SlackSocketAdapter::wire(QWebSocket* task)
{
    // The opening watch goes on until the socket says hello.
    connect(task, &QWebSocket::connected, this, [this, task] {
        if (task != m_currentTask)
            return;
        heard(task);
        m_liveness->start();
    });
    connect(task, &QWebSocket::pong, this, [this, task] { heard(task); });
    connect(task, &QWebSocket::textMessageReceived, this, [this, task](const QString& message) {
        heard(task);
        handleEnvelope(message, task);
    });
    connect(task, &QWebSocket::binaryMessageReceived, this, [this, task](const QByteArray& message) {
        heard(task);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(message);
        if (!decoder.hasError())
            handleEnvelope(text, task);
    });
    connect(task, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, task](QAbstractSocket::SocketError) {
                socketFailed(task, SlackFailure::transport(task->errorString()));
            });
    connect(task, &QWebSocket::disconnected, this, [this, task] {
        QString text = QStringLiteral("The connection was closed (code %1)").arg(task->closeCode());
        if (!task->closeReason().isEmpty())
            text += QStringLiteral(": ") + task->closeReason();
        socketFailed(task, SlackFailure::transport(text));
    });
}

void SlackSocketAdapter::socketFailed(QWebSocket* task, const SlackFailure& failure)
{
    if (task == m_successor) {
        dropSuccessor();
        // The old connection, if it still lives, goes on until it closes; the link is not down.
        if (!m_currentTask)
            roundFailed(failure);
        return;
    }
    if (task != m_currentTask)
        return;
    if (m_successorPending) {
        // Closed as announced: the next connection takes over when it says hello; the wait for that counts
        // from now. Until then nothing is connected, and the link is not shown as up.
        heard(task);
        m_currentTask = nullptr;
        task->disconnect(this);
        task->deleteLater();
        if (std::exchange(m_linkUp, false)) {
            m_downInHandOver = true;
            emit linkDown();
        }
        return;
    }
    roundFailed(failure);
}

void SlackSocketAdapter::openSuccessor()
{
    // While Slack asked for a wait, the old connection goes on until it closes; the pause then keeps the
    // wait.
    if (m_stopped || m_successorPending || Clock::bootMillis() < m_openNotBefore)
        return;
    m_successorPending = true;
    m_successorReply = requestSocketUrl([this](std::expected<QUrl, SlackFailure> url) {
        m_successorReply = nullptr;
        if (m_stopped || !m_successorPending)
            return;
        if (!url) {
            m_successorPending = false;
            if (!m_currentTask)
                roundFailed(url.error());
            return;
        }
        auto* task = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        m_successor = task;
        wire(task);
        // Like any opening, one that does not say hello in time counts as failed.
        m_successorOpenedAt = Clock::bootMillis();
        m_openWatch->start();
        task->open(*url);
    });
}

void SlackSocketAdapter::promoteSuccessor()
{
    QWebSocket* old = m_currentTask;
    m_currentTask = m_successor;
    m_successor = nullptr;
    m_successorPending = false;
    heard(m_currentTask);
    m_liveness->start();
    if (!old)
        return;
    // The old connection is retired normally; Slack sends further events on the new one.
    old->disconnect(this);
    connect(old, &QWebSocket::disconnected, old, &QObject::deleteLater);
    if (old->state() == QAbstractSocket::UnconnectedState)
        old->deleteLater();
    else
        old->close(QWebSocketProtocol::CloseCodeNormal);
}

void SlackSocketAdapter::dropSuccessor()
{
    m_successorPending = false;
    if (m_successorReply)
        m_successorReply->abort();
    m_successorReply = nullptr;
    QWebSocket* task = m_successor;
    if (!task)
        return;
    m_successor = nullptr;
    task->disconnect(this);
    task->abort();
    task->deleteLater();
}

void SlackSocketAdapter::roundFailed(const SlackFailure& failure)
{
    if (m_stopped || m_pause->isActive())
        return;
    // A hand-over whose next connection never said hello already told that the link went down.
    const bool outageBegins = !m_outage.ongoing() && !std::exchange(m_downInHandOver, false);
    m_pauseMillis = m_outage.failed(QStringLiteral("Slack"), failure.description());
    m_linkUp = false;
    dropSocket();
    dropSuccessor();
    if (failure.refusesToken())
        return refuse(failure, false);
    m_pauseStartedAt = Clock::bootMillis();
    // A wait Slack named is kept whole, whatever the pause of the outage would be.
    m_pauseMillis = std::max(m_pauseMillis, m_openNotBefore - m_pauseStartedAt);
    m_pause->start();
    const QPointer<SlackSocketAdapter> self(this);
    if (outageBegins)
        emit linkDown();
    if (self)
        emit pauseChanged();
}

void SlackSocketAdapter::refuse(const SlackFailure& failure, bool botToken)
{
    // The same token would be refused every time: stop asking and say so once.
    m_loop = false;
    m_linkUp = false;
    dropSocket();
    dropSuccessor();
    emit refused(failure, botToken);
}

void SlackSocketAdapter::dropSocket()
{
    m_openWatch->stop();
    m_liveness->stop();
    m_pingSentAt.reset();
    QWebSocket* task = m_currentTask;
    if (!task)
        return;
    m_currentTask = nullptr;
    task->disconnect(this);
    task->abort();
    task->deleteLater();
}

bool SlackSocketAdapter::pausing() const
{
    return m_pause->isActive();
}

void SlackSocketAdapter::checkPause()
{
    if (Clock::bootMillis() - m_pauseStartedAt < m_pauseMillis)
        return;
    m_pause->stop();
    const QPointer<SlackSocketAdapter> self(this);
    emit pauseChanged();
    if (self)
        connectRound();
}

SlackFailure SlackSocketAdapter::notGreeted(const QWebSocket* task)
{
    return SlackFailure::transport(
        task->state() == QAbstractSocket::ConnectedState
            ? QStringLiteral("The connection did not say hello within %1 seconds").arg(kOpenTimeoutMs / 1000)
            : QStringLiteral("The web socket did not open within %1 seconds").arg(kOpenTimeoutMs / 1000));
}

void SlackSocketAdapter::checkOpening()
{
    // Whoever opened it (the start, a round after a failure, Slack's notice), a connection is given up
    // when it has not said hello in time, and another one asked for.
    const qint64 now = Clock::bootMillis();
    if (QWebSocket* next = m_successor; next && now - m_successorOpenedAt >= kOpenTimeoutMs)
        socketFailed(next, notGreeted(next));
    if (QWebSocket* task = m_currentTask; task && !m_linkUp && now - m_openStartedAt >= kOpenTimeoutMs)
        return roundFailed(notGreeted(task));
    // The current connection said hello (the link is up only then) and no next one is opening.
    if (!m_successor && (!m_currentTask || m_linkUp))
        m_openWatch->stop();
}

void SlackSocketAdapter::heard(QWebSocket* task)
{
    if (task != m_currentTask)
        return;
    m_lastHeardAt = Clock::bootMillis();
    m_pingSentAt.reset();
}

void SlackSocketAdapter::checkLiveness()
{
    const qint64 now = Clock::bootMillis();
    QWebSocket* task = m_currentTask;
    if (!task) {
        // Closed as announced, and the next connection has not said hello: nothing to ping, but the wait
        // is bounded all the same.
        if (m_successorPending && now - m_lastHeardAt >= kPingIntervalMs + kPongTimeoutMs)
            roundFailed(SlackFailure::transport(
                QStringLiteral("The next connection did not say hello within %1 seconds")
                    .arg((kPingIntervalMs + kPongTimeoutMs) / 1000)));
        return;
    }
    if (task->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_pingSentAt) {
        if (now - *m_pingSentAt >= kPongTimeoutMs)
            roundFailed(SlackFailure::transport(
                QStringLiteral("Slack did not answer a ping within %1 seconds").arg(kPongTimeoutMs / 1000)));
        return;
    }
    // Only a ping that went unanswered counts: a clock that jumped (sleep, a test) proves nothing.
    if (now - m_lastHeardAt >= kPingIntervalMs) {
        m_pingSentAt = now;
        task->ping();
    }
}

void SlackSocketAdapter::handleEnvelope(const QString& json, QWebSocket* task)
{
    const std::optional<SlackEnvelope> envelope = SlackEnvelope::decode(json.toUtf8());
    if (!envelope)
        return;
    if (envelope->envelopeId)
        task->sendTextMessage(acknowledgement(*envelope->envelopeId));
    // Slack asks for a new connection "as quickly as possible" some seconds before it closes this one.
    if (envelope->type == QLatin1String("disconnect")) {
        if (task == m_currentTask && envelope->reason != QLatin1String("link_disabled"))
            openSuccessor();
        return;
    }
    if (envelope->type == QLatin1String("hello")) {
        if (task == m_successor)
            promoteSuccessor();
        if (task == m_currentTask && !m_linkUp) {
            m_linkUp = true;
            m_downInHandOver = false;
            m_outage.recovered();
            emit linkUp();
        }
        return;
    }
    if (envelope->type != QLatin1String("events_api") || !envelope->payload || !envelope->payload->event)
        return;
    const SlackEvent& event = *envelope->payload->event;
    if (event.type != QLatin1String("message"))
        return;
    // Edits, deletions and the bot's own posts are never input.
    if (event.botId || event.subtype)
        return;
    if (!event.user || !event.channel || !event.text || !event.ts)
        return;
    const bool direct =
        event.channelType == QLatin1String("im") || event.channel->startsWith(QLatin1Char('D'));
    if (!direct)
        return;
    IncomingMessage message;
    message.thread =
        SlackThreadKey{*event.channel, event.threadTs.value_or(*event.ts), MessengerPlatform::slack};
    message.userId = *event.user;
    // What the person typed: Slack escapes "&", "<" and ">" in message text.
    message.text = SlackText::unescape(*event.text);
    message.receivedAt = Clock::now();
    message.raw = json;
    message.isDM = true;
    // Slack hands an event it has no acknowledgement for to the next connection again: it counts once,
    // and a stale one is named once.
    if (markSeen(*event.ts))
        return;
    if (sentBeforeConnecting(*event.ts))
        return emit staleMessageDropped(message);
    m_deliveries.append(message);
    deliverQueued();
}

namespace {

// A mention as Slack writes it when it carries no name: "<@U0CAROL001>".
const QRegularExpression& bareMention()
{
    static const QRegularExpression pattern(QStringLiteral("<@([UW][A-Z0-9]+)>"));
    return pattern;
}

} // namespace

void SlackSocketAdapter::deliverQueued()
{
    // In arrival order: a message waits while a name of an earlier one is looked up.
    const QPointer<SlackSocketAdapter> self(this);
    while (self && !m_stopped && !m_nameLookup && !m_deliveries.isEmpty()) {
        for (QRegularExpressionMatchIterator it = bareMention().globalMatch(m_deliveries.first().text);
             it.hasNext();) {
            const QString id = it.next().captured(1);
            if (!m_userNames.contains(id) && !m_unnamedUsers.contains(id))
                return lookUpName(id);
        }
        IncomingMessage message = m_deliveries.takeFirst();
        // The mention carries the name, so it reads as the person wrote it ("@carol").
        QString named;
        qsizetype from = 0;
        for (QRegularExpressionMatchIterator it = bareMention().globalMatch(message.text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const auto name = m_userNames.constFind(match.captured(1));
            if (name == m_userNames.cend())
                continue;
            named += QStringView(message.text).mid(from, match.capturedStart() - from);
            named += QStringLiteral("<@") + match.captured(1) + u'|' + *name + u'>';
            from = match.capturedEnd();
        }
        if (from > 0)
            message.text = named + message.text.mid(from);
        emit messageReceived(message);
    }
}

QString SlackSocketAdapter::promptName(const QString& shown)
{
    // Any member of the workspace sets their own name, and it goes into the prompt: nothing in it may end or
    // split the mention, break the line, turn the text around or run on for a page.
    QString name;
    for (const QChar c : shown) {
        const QChar::Category category = c.category();
        const bool direction = OneLine::isDirectionControl(c);
        if (c.isSpace() || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            name.append(u' ');
        else if (category != QChar::Other_Control && !direction && c != u'<' && c != u'>' && c != u'|')
            name.append(c);
    }
    name = name.simplified();
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = 0;
    for (int n = 0; n < maxNameLength && end >= 0; ++n)
        end = characters.toNextBoundary();
    if (end >= 0 && end < name.size())
        name = name.left(end) + u'…';
    return name;
}

void SlackSocketAdapter::lookUpName(const QString& userId)
{
    m_nameLookup = SlackWebAPI(m_urlSession, m_endpoint)
                       .call<SlackResp::UsersInfoResp>(
                           QStringLiteral("users.info"), m_botToken, {{QStringLiteral("user"), userId}}, this,
                           [this, userId](const SlackWebAPI::Result<SlackResp::UsersInfoResp>& answer) {
                               m_nameLookup = nullptr;
                               const QString name =
                                   promptName(answer ? answer->shownName().value_or(QString()) : QString());
                               if (name.isEmpty())
                                   m_unnamedUsers.insert(userId);
                               else
                                   m_userNames.insert(userId, name);
                               deliverQueued();
                           });
    // A Slack that does not answer holds no message for long: the id stands in for the name.
    if (QNetworkReply* reply = m_nameLookup)
        QTimer::singleShot(kNameLookupTimeoutMs, reply, [reply] { reply->abort(); });
}

bool SlackSocketAdapter::sentBeforeConnecting(const QString& ts) const
{
    if (!m_connectedAt)
        return false;
    // Slack's "ts" is seconds since 1970 with six decimals; anything else is not read as a time.
    const qsizetype dot = ts.indexOf(u'.');
    const QStringView whole = QStringView(ts).left(dot < 0 ? ts.size() : dot);
    const QStringView fraction = dot < 0 ? QStringView() : QStringView(ts).mid(dot + 1).left(6);
    auto digits = [](QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (whole.isEmpty() || whole.size() > 12 || !digits(whole) || !digits(fraction))
        return false;
    qint64 micros = whole.toLongLong() * 1000000;
    qint64 scale = 100000;
    for (const QChar c : fraction) {
        micros += (c.unicode() - u'0') * scale;
        scale /= 10;
    }
    return ServiceDate::before(micros, *m_connectedAt);
}

bool SlackSocketAdapter::markSeen(const QString& ts)
{
    if (m_recentEventTs.contains(ts))
        return true;
    m_recentEventTs.append(ts);
    while (m_recentEventTs.size() > kSeenWindow)
        m_recentEventTs.removeFirst();
    return false;
}

void SlackSocketAdapter::callBotAPI(const QString& path, const QJsonObject& body,
                                    std::function<void(std::expected<QByteArray, SlackFailure>)> done)
{
    SlackHttp::Request request;
    request.url = SlackHttp::methodUrl(m_endpoint, path);
    request.token = m_botToken;
    request.contentType = "application/json; charset=utf-8";
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    SlackHttp::sendRetrying(m_urlSession, request, this,
                            [done = std::move(done)](const SlackHttp::Result& answer) {
                                if (!answer)
                                    return done(std::unexpected(answer.error()));
                                if (!SlackHttp::isSuccess(answer->status))
                                    return done(std::unexpected(SlackHttp::statusFailure(*answer)));
                                // A body that is not Slack's JSON counts as accepted; only an explicit "ok":
                                // false refuses.
                                const auto decoded = SlackResp::Ok::decode(answer->body);
                                if (decoded && !decoded->ok)
                                    return done(std::unexpected(apiRefusal(decoded->error)));
                                done(answer->body);
                            });
}

void SlackSocketAdapter::postToThread(const SlackThreadKey& key, const QString& text, PostCompletion done)
{
    const QStringList pieces = messagePieces(text);
    const QPointer<SlackSocketAdapter> self(this);
    m_sends.enqueue(key.channelId + u':' + key.threadTs, [self, key, pieces, done = std::move(done)](
                                                             std::function<void()> finished) {
        if (!self)
            return finished();
        self->postPieces(key, pieces, [done, finished](std::expected<void, SlackFailure> posted) {
            finished();
            done(std::move(posted));
        });
    });
}

void SlackSocketAdapter::postPieces(const SlackThreadKey& key, QStringList pieces, PostCompletion done)
{
    const QJsonObject body{{QStringLiteral("channel"), key.channelId},
                           {QStringLiteral("thread_ts"), key.threadTs},
                           {QStringLiteral("text"), SlackText::escape(pieces.first())}};
    callBotAPI(QStringLiteral("chat.postMessage"), body,
               [this, key, pieces,
                done = std::move(done)](const std::expected<QByteArray, SlackFailure>& answer) mutable {
                   if (!answer)
                       return done(std::unexpected(answer.error()));
                   pieces.removeFirst();
                   if (pieces.isEmpty())
                       return done({});
                   postPieces(key, pieces, std::move(done));
               });
}

QStringList SlackSocketAdapter::messagePieces(const QString& text)
{
    // Counted as sent: each "&", "<" and ">" grows into its escape.
    return ReplySplitter::split(text, kMaxMessageLength, [](QStringView piece) {
        return piece.size() + 4 * piece.count(u'&') + 3 * (piece.count(u'<') + piece.count(u'>'));
    });
}

void SlackSocketAdapter::openThread(const QString& channel, const QString& initialText, OpenCompletion done)
{
    const QJsonObject body{{QStringLiteral("channel"), channel},
                           {QStringLiteral("text"), SlackText::escape(initialText)}};
    callBotAPI(QStringLiteral("chat.postMessage"), body,
               [done = std::move(done)](const std::expected<QByteArray, SlackFailure>& answer) {
                   if (!answer)
                       return done(std::unexpected(answer.error()));
                   const auto decoded = SlackResp::R::decode(*answer);
                   if (!decoded)
                       return done(std::unexpected(SlackFailure::decoding(decoded.error())));
                   if (decoded->ok && decoded->ts && decoded->channel)
                       return done(SlackThreadKey{*decoded->channel, *decoded->ts, MessengerPlatform::slack});
                   done(std::unexpected(apiRefusal(decoded->error)));
               });
}
