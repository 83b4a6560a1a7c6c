/*
 * Forwards a chat's running flag to a callback under an id copied at the start, so the closing
 * report needs no living chat.
 */
#include "SessionRunObserver.h"

#include <agent/session/ProjectChat.h>

SessionRunObserver::SessionRunObserver(ProjectChat* chat, OnChange onChange, QObject* parent)
    : QObject(parent), m_chat(chat), m_id(chat->id()), m_onChange(std::move(onChange))
{
    connect(chat, &ProjectChat::isRunningChanged, this, [this] {
        if (m_chat)
            m_onChange(m_id, m_chat->isRunning());
    });
    m_onChange(m_id, chat->isRunning());
}

SessionRunObserver::~SessionRunObserver()
{
    if (m_onChange)
        m_onChange(m_id, false);
}
