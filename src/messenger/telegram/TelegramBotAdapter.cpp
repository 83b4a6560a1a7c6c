#include "messenger/telegram/TelegramBotAdapter.h"

#include "messenger/ReplySplitter.h"
#include "messenger/ServiceDate.h"
#include "messenger/telegram/TelegramText.h"
#include "messenger/telegram/TelegramUser.h"

#include <core/process/Clock.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <algorithm>
#include <limits>

namespace {

constexpr double pollTimeoutSeconds = 45;

const QString& privateChat()
{
    static const QString type = QStringLiteral("private");
    return type;
}

// A decimal integer with an optional sign and nothing else (no spaces).
std::optional<qint64> decimalInteger(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString replyKey(const QString& chatId, qint64 messageId)
{
    return chatId + u':' + QString::number(messageId);
}

} // namespace

TelegramBotAdapter::TelegramBotAdapter(QString botToken, TelegramBotAPI api, QDateTime startedAt,
                                       QObject* parent)
    : QObject(parent), m_botToken(std::move(botToken)), m_api(std::move(api)),
      m_startedAt(std::move(startedAt))
{
    m_retryPause.setInterval(pausePollMillis);
    m_retryPause.setTimerType(Qt::PreciseTimer);
    connect(&m_retryPause, &QTimer::timeout, this, &TelegramBotAdapter::checkPause);
}

TelegramBotAdapter::~TelegramBotAdapter()
{
    m_stopped = true;
    if (m_poll)
        m_poll->abort();
    if (m_identity)
        m_identity->abort();
}

void TelegramBotAdapter::start()
{
    if (m_looping || m_stopped || m_refused)
        return;
    m_looping = true;
    // Telegram holds a poll open while no message comes, but says at once who the bot is: so whether it
    // takes the token is known without waiting out a long poll. Other failures are left to the polls.
    const qint64 askedAt = Clock::bootMillis();
    m_identity = m_api.callDated<TelegramUser>(
        m_botToken, QStringLiteral("getMe"), {}, std::nullopt, this,
        [this, askedAt](std::expected<TelegramUser, TelegramFailure> who, std::optional<QDateTime> date) {
            m_identity.clear();
            if (who)
                noteServiceDate(date, askedAt);
            if (m_stopped || m_refused)
                return;
            // After a failed poll only a poll that works again
            // brings the link up (a conflict with another poller
            // leaves getMe answering).
            if (who && !m_outage.ongoing())
                markLinkUp();
            else if (!who && who.error().refusesToken())
                refuse(who.error());
        });
    // The first poll leaves from the event loop, so start() returns before any request.
    QTimer::singleShot(0, this, &TelegramBotAdapter::pollOnce);
}

void TelegramBotAdapter::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_looping = false;
    m_retryPause.stop();
    if (m_poll)
        m_poll->abort();
    if (m_identity)
        m_identity->abort();
    emit finished();
}

void TelegramBotAdapter::pollOnce()
{
    if (m_stopped || m_refused || m_poll)
        return;
    QMap<QString, QString> form{
        {QStringLiteral("timeout"), QStringLiteral("30")},
        {QStringLiteral("limit"), QStringLiteral("100")},
        {QStringLiteral("allowed_updates"), TelegramBotAPI::allowedUpdatesJSON()},
    };
    if (m_offset)
        form.insert(QStringLiteral("offset"), QString::number(*m_offset));
    // After a failure Telegram is asked not to hold the poll, so a link that works again is known at once
    // rather than when a quiet long poll ends.
    if (m_pollFailed && !m_linkUp)
        form.insert(QStringLiteral("timeout"), QStringLiteral("0"));
    const qint64 askedAt = Clock::bootMillis();
    m_poll = m_api.callDated<QList<TelegramUpdateEntry>>(
        m_botToken, QStringLiteral("getUpdates"), form, pollTimeoutSeconds, this,
        [this, askedAt](std::expected<QList<TelegramUpdateEntry>, TelegramFailure> result,
                        std::optional<QDateTime> date) {
            if (result)
                noteServiceDate(date, askedAt);
            handlePoll(std::move(result));
        });
}

void TelegramBotAdapter::checkPause()
{
    if (Clock::bootMillis() - m_pauseStartedAt < m_pauseMillis)
        return;
    m_retryPause.stop();
    pollOnce();
    emit pauseChanged();
}

void TelegramBotAdapter::markLinkUp()
{
    if (m_linkUp)
        return;
    m_linkUp = true;
    emit linkUp();
}

void TelegramBotAdapter::refuse(const TelegramFailure& failure)
{
    // The same token would be refused every time: stop asking and say so once.
    m_refused = true;
    m_looping = false;
    m_retryPause.stop();
    if (m_poll)
        m_poll->abort();
    emit refused(failure);
}

void TelegramBotAdapter::handlePoll(std::expected<QList<TelegramUpdateEntry>, TelegramFailure> result)
{
    m_poll.clear();
    if (m_stopped || m_refused)
        return;
    if (!result) {
        m_pollFailed = true;
        if (const std::optional<qint64> told = result.error().retryAfterSeconds;
            told && !result.error().refusesToken()) {
            // Flood control: Telegram answered and named a wait, so the link is as it was; polling sooner
            // would only be refused again.
            m_pauseMillis = std::clamp<qint64>(*told * 1000, retryPauseMillis, 3600 * 1000);
            m_pauseStartedAt = Clock::bootMillis();
            m_retryPause.start();
            emit pauseChanged();
            return;
        }
        const bool outageBegins = !m_outage.ongoing();
        m_pauseMillis = m_outage.failed(QStringLiteral("Telegram"), result.error().description());
        m_linkUp = false;
        if (result.error().refusesToken())
            return refuse(result.error());
        m_pauseStartedAt = Clock::bootMillis();
        m_retryPause.start();
        const QPointer<TelegramBotAdapter> self(this);
        if (outageBegins)
            emit linkDown();
        if (self)
            emit pauseChanged();
        return;
    }
    const QPointer<TelegramBotAdapter> self(this);
    m_pollFailed = false;
    m_outage.recovered();
    markLinkUp();
    if (!self || m_stopped)
        return;
    for (const TelegramUpdateEntry& entry : std::as_const(*result)) {
        if (!entry.update) {
            skipUpdate(entry.updateId);
            if (!self || m_stopped)
                return;
            continue;
        }
        if (!handleUpdate(*entry.update))
            return;
    }
    pollOnce();
}

void TelegramBotAdapter::skipUpdate(std::optional<qint64> updateId)
{
    // Past it, so it is never asked for again. Update ids rise one by one, so one whose id cannot be read
    // is the one after the last seen.
    if (updateId)
        m_offset = *updateId < std::numeric_limits<qint64>::max() ? *updateId + 1 : *updateId;
    else if (m_offset && *m_offset < std::numeric_limits<qint64>::max())
        m_offset = *m_offset + 1;
    emit updateSkipped(updateId);
}

bool TelegramBotAdapter::handleUpdate(const TelegramUpdate& update)
{
    // Every update moves the offset, delivered or not, so none is asked for twice.
    m_offset = update.updateId < std::numeric_limits<qint64>::max() ? update.updateId + 1 : update.updateId;
    const QPointer<TelegramBotAdapter> self(this);

    if (const auto& query = update.callbackQuery; query && query->data && query->from && query->message &&
                                                  query->message->chat &&
                                                  query->message->chat->type == privateChat()) {
        emit callbackReceived(TelegramCallback{QString::number(query->message->chat->id),
                                               QString::number(query->from->id), *query->data, query->id});
        return self && !m_stopped;
    }

    const std::optional<TelegramMessage>& message = update.message;
    if (!message || !message->text || !message->from || !message->chat || !message->date ||
        message->chat->type != privateChat())
        return true;

    const QString chatId = QString::number(message->chat->id);
    QString root = QString::number(message->messageId);
    if (message->replyToMessage) {
        const auto found = m_reply.index.constFind(replyKey(chatId, message->replyToMessage->messageId));
        if (found != m_reply.index.cend())
            root = *found;
    }
    const IncomingMessage incoming{SlackThreadKey{chatId, root, MessengerPlatform::telegram},
                                   QString::number(message->from->id),
                                   *message->text,
                                   Clock::now(),
                                   QString(),
                                   true};
    // Telegram keeps what came while nobody polled; what was written before the connection is not run now.
    if (sentBeforeConnecting(*message->date))
        emit staleMessageDropped(incoming);
    else
        emit messageReceived(incoming);
    return self && !m_stopped;
}

void TelegramBotAdapter::postToThread(const SlackThreadKey& thread, const QString& text,
                                      const QList<TelegramInlineButton>& buttons, PostCompletion done)
{
    const QStringList pieces = messagePieces(text);
    const std::optional<QString> keyboard = inlineKeyboardJSON(buttons);
    const QPointer<TelegramBotAdapter> self(this);
    m_sends.enqueue(thread.channelId + u':' + thread.threadTs,
                    [self, thread, pieces, keyboard, done](std::function<void()> finished) {
                        if (!self)
                            return finished();
                        self->postPieces(thread, pieces, keyboard, 1, 0,
                                         [done, finished](std::expected<void, TelegramFailure> sent) {
                                             finished();
                                             done(std::move(sent));
                                         });
                    });
}

void TelegramBotAdapter::postPieces(const SlackThreadKey& thread, QStringList pieces,
                                    const std::optional<QString>& keyboard, int attempts, qint64 waited,
                                    PostCompletion done)
{
    const std::optional<qint64> replyId = decimalInteger(thread.threadTs);
    const QString text = pieces.first();
    QMap<QString, QString> form{{QStringLiteral("chat_id"), thread.channelId}};
    if (replyId) {
        form.insert(QStringLiteral("reply_to_message_id"), QString::number(*replyId));
        form.insert(QStringLiteral("allow_sending_without_reply"), QStringLiteral("true"));
    }
    // The buttons go under the last piece.
    if (keyboard && pieces.size() == 1)
        form.insert(QStringLiteral("reply_markup"), *keyboard);
    sendMessage(form, text,
                [this, thread, replyId, pieces, keyboard, attempts, waited,
                 done](std::expected<TelegramMessage, TelegramFailure> sent) mutable {
                    if (!sent) {
                        const std::optional<qint64> wait = sent.error().retryAfterSeconds;
                        if (wait && SendRetry::allows(attempts, waited, *wait * 1000)) {
                            // The same piece again once the wait is over; the later ones keep waiting behind
                            // it.
                            SendRetry::after(this, *wait * 1000,
                                             [this, thread, pieces, keyboard, attempts, waited, wait, done] {
                                                 postPieces(thread, pieces, keyboard, attempts + 1,
                                                            waited + *wait * 1000, done);
                                             });
                            return;
                        }
                        done(std::unexpected(sent.error()));
                        return;
                    }
                    record(thread.channelId, sent->messageId, thread.threadTs);
                    // The root belongs to its own thread: a reply to it finds the thread.
                    if (replyId)
                        record(thread.channelId, *replyId, thread.threadTs);
                    pieces.removeFirst();
                    if (pieces.isEmpty())
                        done({});
                    else
                        postPieces(thread, pieces, keyboard, 1, 0, done);
                });
}

QStringList TelegramBotAdapter::messagePieces(const QString& text)
{
    return ReplySplitter::split(text, maxMessageLength);
}

void TelegramBotAdapter::postToThread(const SlackThreadKey& thread, const QString& text, PostCompletion done)
{
    postToThread(thread, text, {}, std::move(done));
}

void TelegramBotAdapter::openThread(const QString& chatId, const QString& initialText, OpenCompletion done)
{
    sendOpening(chatId, initialText, 1, 0, std::move(done));
}

void TelegramBotAdapter::sendOpening(const QString& chatId, const QString& initialText, int attempts,
                                     qint64 waited, OpenCompletion done)
{
    const QMap<QString, QString> form{{QStringLiteral("chat_id"), chatId}};
    sendMessage(form, initialText,
                [this, chatId, initialText, attempts, waited,
                 done](std::expected<TelegramMessage, TelegramFailure> sent) {
                    if (!sent) {
                        const std::optional<qint64> wait = sent.error().retryAfterSeconds;
                        if (wait && SendRetry::allows(attempts, waited, *wait * 1000)) {
                            SendRetry::after(this, *wait * 1000,
                                             [this, chatId, initialText, attempts, waited, wait, done] {
                                                 sendOpening(chatId, initialText, attempts + 1,
                                                             waited + *wait * 1000, done);
                                             });
                            return;
                        }
                        done(std::unexpected(sent.error()));
                        return;
                    }
                    const QString root = QString::number(sent->messageId);
                    record(chatId, sent->messageId, root);
                    done(SlackThreadKey{chatId, root, MessengerPlatform::telegram});
                });
}

void TelegramBotAdapter::sendMessage(
    const QMap<QString, QString>& form, const QString& text,
    std::function<void(std::expected<TelegramMessage, TelegramFailure>)> done)
{
    const std::optional<QString> rich = TelegramText::html(text);
    QMap<QString, QString> sent = form;
    sent.insert(QStringLiteral("text"), rich.value_or(text));
    if (rich)
        sent.insert(QStringLiteral("parse_mode"), QStringLiteral("HTML"));
    m_api.call<TelegramMessage>(
        m_botToken, QStringLiteral("sendMessage"), sent, std::nullopt, this,
        [this, form, text, rich, done](std::expected<TelegramMessage, TelegramFailure> answer) {
            // Telegram could not read the markup: the words still go, as written.
            if (!answer && rich && answer.error().errorCode == 400 &&
                answer.error().description().contains(QStringLiteral("can't parse entities"))) {
                QMap<QString, QString> plain = form;
                plain.insert(QStringLiteral("text"), text);
                m_api.call<TelegramMessage>(m_botToken, QStringLiteral("sendMessage"), plain, std::nullopt,
                                            this, done);
                return;
            }
            done(std::move(answer));
        });
}

void TelegramBotAdapter::answerCallback(const QString& callbackQueryId, const std::optional<QString>& text)
{
    Q_UNUSED(callbackQueryId);
    Q_UNUSED(text);
}

void TelegramBotAdapter::record(const QString& chatId, qint64 messageId, const QString& root)
{
    m_reply = recordInto(std::move(m_reply), replyIndexCap, replyKey(chatId, messageId), root);
}

TelegramBotAdapter::ReplyIndex TelegramBotAdapter::recordInto(ReplyIndex reply, int cap, const QString& key,
                                                              const QString& root)
{
    if (reply.index.contains(key))
        reply.order.removeAll(key);
    reply.index.insert(key, root);
    reply.order.append(key);
    while (reply.order.size() > std::max(cap, 0))
        reply.index.remove(reply.order.takeFirst());
    return reply;
}

std::optional<QString> TelegramBotAdapter::inlineKeyboardJSON(const QList<TelegramInlineButton>& buttons)
{
    if (buttons.isEmpty())
        return std::nullopt;
    QJsonArray rows;
    for (qsizetype i = 0; i < buttons.size(); i += 2) {
        QJsonArray row;
        for (qsizetype j = i; j < std::min(i + 2, buttons.size()); ++j)
            row.append(QJsonObject{{QStringLiteral("text"), buttons[j].text},
                                   {QStringLiteral("callback_data"), buttons[j].callbackData}});
        rows.append(row);
    }
    const QJsonObject keyboard{{QStringLiteral("inline_keyboard"), rows}};
    return QString::fromUtf8(QJsonDocument(keyboard).toJson(QJsonDocument::Compact));
}

std::optional<std::pair<qint64, QString>>
TelegramBotAdapter::latestPrivateSender(const QList<TelegramUpdate>& updates)
{
    const std::optional<TelegramMessage> message = latestPrivateMessage(updates);
    if (!message)
        return std::nullopt;
    const TelegramUser& sender = *message->from;
    QStringList parts;
    if (sender.firstName && !sender.firstName->isEmpty())
        parts.append(*sender.firstName);
    if (sender.username && !sender.username->isEmpty())
        parts.append(u'@' + *sender.username);
    const QString label = parts.join(QStringLiteral(" \u00B7 "));
    return std::pair{sender.id, label.isEmpty() ? QString::number(sender.id) : label};
}

std::optional<TelegramMessage> TelegramBotAdapter::latestPrivateMessage(const QList<TelegramUpdate>& updates)
{
    for (auto it = updates.crbegin(); it != updates.crend(); ++it) {
        const std::optional<TelegramMessage>& message = it->message;
        if (message && message->chat && message->chat->type == privateChat() && message->from)
            return message;
    }
    return std::nullopt;
}

void TelegramBotAdapter::noteServiceDate(const std::optional<QDateTime>& date, qint64 askedAt)
{
    // The first answer marks the connection: the moment its request left, on Telegram's clock, which is its
    // date less the time the request took. A poll Telegram held open comes first when getMe failed, and its
    // date is when the message that ended the hold arrived, or a second later: a message sent while it was
    // held is never older than the request, so it is never taken for one written before the connection.
    if (!m_connectedAt && date)
        m_connectedAt = date->addMSecs(-std::max<qint64>(0, Clock::bootMillis() - askedAt));
}

bool TelegramBotAdapter::sentBeforeConnecting(qint64 date) const
{
    if (m_connectedAt)
        return ServiceDate::before(date * 1000000, *m_connectedAt);
    return date <= m_startedAt.toSecsSinceEpoch();
}
