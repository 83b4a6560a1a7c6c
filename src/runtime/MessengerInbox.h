#pragma once
// The consume loop of one messenger adapter: takes the messages the adapter delivers, in order, and hands
// each to the handler only after the one before it was handled to its end (replies included).

#include <core/messaging/IncomingMessage.h>

#include <QList>
#include <QObject>
#include <functional>

class MessengerInbox : public QObject {
    Q_OBJECT
public:
    // `done` ends the handling of the message; it may be called later, from any main-thread callback.
    using Handler = std::function<void(const IncomingMessage& message, std::function<void()> done)>;

    explicit MessengerInbox(Handler handler, QObject* parent = nullptr);

    // Queues a message from the adapter's stream.
    void take(const IncomingMessage& message);
    // Ends the loop: waiting messages are dropped, and the one being handled is the last.
    void cancel();

    bool cancelled() const { return m_cancelled; }
    bool busy() const { return m_busy; }
    qsizetype waiting() const { return m_queue.size(); }

private:
    void next();

    Handler m_handler;
    QList<IncomingMessage> m_queue;
    bool m_busy = false;
    bool m_cancelled = false;
};
