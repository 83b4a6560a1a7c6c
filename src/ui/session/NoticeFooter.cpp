#include "NoticeFooter.h"

#include "DenialNotice.h"
#include "PermissionDriftNotice.h"

#include <agent/session/ProjectChat.h>
#include <ui/kit/ViewStyle.h>

#include <QVBoxLayout>

const QList<NoticeFooter::Notice>& NoticeFooter::allNotices()
{
    static const QList<Notice> all{Notice::permissionDrift, Notice::toolDenial};
    return all;
}

NoticeFooter::NoticeFooter(std::optional<AgentPermissionMode> runningPermissionMode, qint64 denialCount,
                           const QString& denialTally, std::optional<QUuid> sessionID, bool expanded,
                           QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_sessionID(sessionID), m_expanded(expanded)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    setFont(ViewStyle::font(ViewStyle::FontRole::caption2));
    m_values = {runningPermissionMode, denialCount, denialTally};
    for (Notice notice : allNotices())
        place(notice, false);
}

void NoticeFooter::setValues(std::optional<AgentPermissionMode> runningPermissionMode, qint64 denialCount,
                             const QString& denialTally, std::optional<QUuid> sessionID, bool expanded)
{
    const Values values{runningPermissionMode, denialCount, denialTally};
    const bool sameSession = sessionID == m_sessionID;
    if (sameSession && values == m_values)
        return;
    const Values old = m_values;
    m_values = values;
    m_sessionID = sessionID;
    m_expanded = expanded;
    if (!sameSession || old.runningPermissionMode != values.runningPermissionMode)
        place(Notice::permissionDrift, sameSession);
    if (!sameSession || old.denialCount != values.denialCount || old.denialTally != values.denialTally)
        place(Notice::toolDenial, sameSession);
}

void NoticeFooter::place(Notice notice, bool keepOpenState)
{
    SessionNotice*& slot = notice == Notice::permissionDrift ? m_drift : m_denial;
    bool open = m_expanded;
    if (slot) {
        if (keepOpenState)
            open = slot->showDetail();
        m_layout->removeWidget(slot);
        slot->hide();
        slot->deleteLater();
        slot = nullptr;
    }
    if (notice == Notice::permissionDrift && m_values.runningPermissionMode)
        slot = new PermissionDriftNotice(*m_values.runningPermissionMode, open);
    else if (notice == Notice::toolDenial && m_values.denialCount >= 1)
        slot = new DenialNotice(m_values.denialCount, m_values.denialTally, open);
    if (slot)
        // The drift notice always stands first.
        m_layout->insertWidget(notice == Notice::permissionDrift ? 0 : m_layout->count(), slot);
}

SessionNotice* NoticeFooter::view(Notice notice) const
{
    return notice == Notice::permissionDrift ? m_drift : m_denial;
}

void NoticeFooter::follow(ProjectChat* chat)
{
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_chat = chat;
    if (!chat) {
        setValues(std::nullopt, 0, {}, std::nullopt);
        return;
    }
    for (auto signal : {&ProjectChat::lastDenialsChanged, &ProjectChat::lastDeniedToolsChanged,
                        &ProjectChat::permissionModeChanged, &ProjectChat::spawnedPermissionModeChanged,
                        &ProjectChat::isRunningChanged})
        m_connections << connect(chat, signal, this, &NoticeFooter::refreshFromChat);
    refreshFromChat();
}

void NoticeFooter::refreshFromChat()
{
    if (m_chat)
        setValues(m_chat->stalePermissionMode(), m_chat->lastDenials(), m_chat->deniedToolTally(),
                  m_chat->id());
}
