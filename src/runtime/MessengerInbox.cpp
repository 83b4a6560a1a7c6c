/*
 * Feeds queued messages to the handler one at a time: take() and the completion callback both
 * schedule next() on the event loop, and next() returns at once while m_busy is set, after
 * cancel() or on an empty queue.
 */
#include "MessengerInbox.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

MessengerInbox::MessengerInbox(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{}

void MessengerInbox::take(const IncomingMessage& message)
{
    if (m_cancelled)
        return;
    m_queue.append(message);
    // Handled from the event loop, never inside the adapter's own delivery.
    QTimer::singleShot(0, this, &MessengerInbox::next);
}

void MessengerInbox::cancel()
{
    m_cancelled = true;
    m_queue.clear();
}

void MessengerInbox::next()
{
    if (m_busy || m_cancelled || m_queue.isEmpty())
        return;
    m_busy = true;
    const IncomingMessage message = m_queue.takeFirst();
    const QPointer<MessengerInbox> self(this);
    auto called = std::make_shared<bool>(false);
    m_handler(message, [self, called] {
        // A repeated done is ignored; it would otherwise clear m_busy while a later message is
        // still being handled.
        if (std::exchange(*called, true) || !self)
            return;
        self->m_busy = false;
        QTimer::singleShot(0, self.data(), &MessengerInbox::next);
    });
}
