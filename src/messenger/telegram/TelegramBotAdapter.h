#pragma once
// Connects the application to one Telegram bot by long polling: private text messages sent after the
// start become IncomingMessage values, button presses in private chats TelegramCallback values, and
// answers go back with "sendMessage". Telegram has no threads, so the adapter makes them: a thread is
// named by its root message, and every message the bot sends into a thread is remembered (the newest
// 512) so that a user's reply to it lands in the same thread.

#include "messenger/LinkOutage.h"
#include "messenger/SendRetry.h"
#include "messenger/telegram/TelegramBotAPI.h"
#include "messenger/telegram/TelegramCallback.h"
#include "messenger/telegram/TelegramInlineButton.h"
#include "messenger/telegram/TelegramMessage.h"
#include "messenger/telegram/TelegramUpdate.h"

#include <core/messaging/IncomingMessage.h>
#include <core/messaging/SlackThreadKey.h>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <expected>
#include <functional>
#include <optional>
#include <utility>

class QNetworkReply;

class TelegramBotAdapter : public QObject {
    Q_OBJECT
public:
    using PostCompletion = std::function<void(std::expected<void, TelegramFailure>)>;
    using OpenCompletion = std::function<void(std::expected<SlackThreadKey, TelegramFailure>)>;
    struct ReplyIndex {
        QHash<QString, QString> index; // "chatId:messageId" -> thread root message id
        QStringList order;             // the keys of `index`, oldest first, each once
        bool operator==(const ReplyIndex&) const = default;
    };

    static constexpr int replyIndexCap = 512;
    // The first pause after a failed poll; it doubles while the outage lasts (LinkOutage). A wait Telegram
    // names is kept, but never shorter than this.
    static constexpr qint64 retryPauseMillis = LinkOutage::firstPauseMillis;
    // How often a pause looks at the application clock: a single timer may fire early (a coarse one by up
    // to 5 %), and a wait Telegram named must not end before its time.
    static constexpr int pausePollMillis = 50;
    // Telegram refuses longer texts (UTF-16 code units, the stricter count).
    static constexpr qsizetype maxMessageLength = 4096;

    // Makes no request. Messages sent before the connection began are never delivered: those dated before
    // Telegram's clock when the request of its first answer (getMe or a poll) left, or, when that answer was
    // undated, those dated at or before `startedAt` (whole seconds). This machine's clock is not set against
    // Telegram's; only the time a request took is measured here.
    TelegramBotAdapter(QString botToken, TelegramBotAPI api, QDateTime startedAt, QObject* parent = nullptr);
    ~TelegramBotAdapter() override;

    // Whether the polling loop exists (from start() until stop()).
    bool hasLoop() const { return m_looping; }
    std::optional<qint64> offset() const { return m_offset; }
    const QHash<QString, QString>& replyIndex() const { return m_reply.index; }
    const QStringList& replyOrder() const { return m_reply.order; }

    // Starts the polling loop unless one exists; returns at once. A stopped adapter stays stopped.
    void start();
    // Cancels the loop (and its pending request, without a log line) and ends both streams.
    void stop();

    // Sends `text` into the thread's chat as a reply to its root, with `buttons` under it, and remembers the
    // sent message as part of the thread. A text too long for one message goes as several, in order. Posts
    // into one thread leave one after another; a piece refused with "retry_after" is sent again after that
    // wait (a few times, within a minute); any other failure, or one that outlasts that, ends the sending
    // with its error. `done` runs once on this adapter's thread, unless the adapter
    // is gone first.
    void postToThread(const SlackThreadKey& thread, const QString& text,
                      const QList<TelegramInlineButton>& buttons, PostCompletion done);
    void postToThread(const SlackThreadKey& thread, const QString& text, PostCompletion done);
    // Sends `initialText` as a new message and answers the key of the thread that message roots.
    void openThread(const QString& chatId, const QString& initialText, OpenCompletion done);
    // Nothing in the application answers button presses; a press is left to time out on Telegram's side.
    void answerCallback(const QString& callbackQueryId, const std::optional<QString>& text);

    // The newest private-chat message with a sender among `updates`.
    static std::optional<TelegramMessage> latestPrivateMessage(const QList<TelegramUpdate>& updates);
    // Its sender: id and a label ("Name · @user", or the id).
    static std::optional<std::pair<qint64, QString>>
    latestPrivateSender(const QList<TelegramUpdate>& updates);
    // The "reply_markup" text: buttons in rows of two; nothing for no buttons.
    static std::optional<QString> inlineKeyboardJSON(const QList<TelegramInlineButton>& buttons);
    // `text` cut into pieces Telegram accepts: at a line feed where one is near the limit, never inside a
    // surrogate pair or a user-perceived character; a text within the limit stays whole.
    static QStringList messagePieces(const QString& text);
    // Inserts `key` -> `root` as the newest entry, dropping the oldest beyond `cap`.
    static ReplyIndex recordInto(ReplyIndex reply, int cap, const QString& key, const QString& root);

    // Whether the pause after a failed poll is running, and how long it lasts in all (each failure starts
    // it anew). It ends once that much has passed on the application clock.
    bool pausing() const { return m_retryPause.isActive(); }
    qint64 pauseMillis() const { return m_pauseMillis; }
    // When the pause ends and the next poll leaves, on the boot clock.
    qint64 nextAttemptAt() const { return m_pauseStartedAt + m_pauseMillis; }

signals:
    // The message stream: one per delivered private message, in arrival order.
    void messageReceived(const IncomingMessage& message);
    // The callback stream: one per button press in a private chat.
    void callbackReceived(const TelegramCallback& callback);
    // Both streams have ended (stop()).
    void finished();
    // An update of a batch could not be decoded and was passed over (its id when it could be read).
    void updateSkipped(std::optional<qint64> updateId);
    // Polling works: Telegram answered a poll, or said who the bot is while no poll had failed yet. At the
    // start and again after each outage.
    void linkUp();
    // A poll failed after the link was up (or before it ever was); polling goes on after the pause. A poll
    // Telegram refused for a wait it named (flood control) is no outage: the link stays as it was.
    void linkDown();
    // The pause after a failed poll began (pausing(), nextAttemptAt()) or ended and the next poll left.
    void pauseChanged();
    // Telegram refused the bot token; polling has ended (the streams stay open until stop()).
    void refused(const TelegramFailure& failure);
    // A private text message sent before the connection began was not delivered.
    void staleMessageDropped(const IncomingMessage& message);

private:
    void pollOnce();
    void checkPause();
    void markLinkUp();
    void refuse(const TelegramFailure& failure);
    void postPieces(const SlackThreadKey& thread, QStringList pieces, const std::optional<QString>& keyboard,
                    int attempts, qint64 waited, PostCompletion done);
    void handlePoll(std::expected<QList<TelegramUpdateEntry>, TelegramFailure> result);
    // Whether a message Telegram dated `date` was sent before the connection began.
    bool sentBeforeConnecting(qint64 date) const;
    // `askedAt`: when the answered request left, on the boot clock.
    void noteServiceDate(const std::optional<QDateTime>& date, qint64 askedAt);
    void skipUpdate(std::optional<qint64> updateId);
    void sendOpening(const QString& chatId, const QString& initialText, int attempts, qint64 waited,
                     OpenCompletion done);
    // False when handling must end: the adapter stopped while a consumer ran.
    bool handleUpdate(const TelegramUpdate& update);
    void record(const QString& chatId, qint64 messageId, const QString& root);
    // "sendMessage" with `form` and `text`: in Telegram's HTML form when the text holds code, as written
    // otherwise, and as written again when Telegram cannot read the markup.
    void sendMessage(const QMap<QString, QString>& form, const QString& text,
                     std::function<void(std::expected<TelegramMessage, TelegramFailure>)> done);

    QString m_botToken;
    TelegramBotAPI m_api;
    bool m_looping = false;
    bool m_linkUp = false;
    // A poll failed, or was refused for a while, and none has been answered since.
    bool m_pollFailed = false;
    LinkOutage m_outage;
    bool m_refused = false;
    QPointer<QNetworkReply> m_identity;
    bool m_stopped = false;
    std::optional<qint64> m_offset;
    ReplyIndex m_reply;
    QDateTime m_startedAt;
    // Telegram's clock at its first dated answer.
    std::optional<QDateTime> m_connectedAt;
    QPointer<QNetworkReply> m_poll;
    QTimer m_retryPause;
    qint64 m_pauseStartedAt = 0;
    qint64 m_pauseMillis = 0;
    SendRetry::OrderedJobs m_sends;
};
