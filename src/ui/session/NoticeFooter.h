#pragma once
// The session notices under the composer: the permission-drift notice above the tool-denial notice, each
// shown only when it has something to say. A notice's open explanation lasts as long as the session shown.

#include <agent/options/AgentPermissionMode.h>

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class ProjectChat;
class QVBoxLayout;
class SessionNotice;

class NoticeFooter : public QWidget {
    Q_OBJECT
public:
    enum class Notice { permissionDrift, toolDenial };
    static const QList<Notice>& allNotices();

    NoticeFooter(std::optional<AgentPermissionMode> runningPermissionMode, qint64 denialCount,
                 const QString& denialTally, std::optional<QUuid> sessionID, bool expanded,
                 QWidget* parent = nullptr);

    // New values; the notices start closed again only when the session changes.
    void setValues(std::optional<AgentPermissionMode> runningPermissionMode, qint64 denialCount,
                   const QString& denialTally, std::optional<QUuid> sessionID, bool expanded = false);
    // Fills the footer from `chat` now and whenever the values change; null shows nothing.
    void follow(ProjectChat* chat);

    // The notice shown for `notice`; null when it is not shown.
    SessionNotice* view(Notice notice) const;

private:
    struct Values {
        std::optional<AgentPermissionMode> runningPermissionMode;
        qint64 denialCount = 0;
        QString denialTally;
        bool operator==(const Values&) const = default;
    };

    void place(Notice notice, bool keepOpenState);
    void refreshFromChat();

    QVBoxLayout* m_layout;
    Values m_values;
    std::optional<QUuid> m_sessionID;
    bool m_expanded = false;
    SessionNotice* m_drift = nullptr;
    SessionNotice* m_denial = nullptr;
    QPointer<ProjectChat> m_chat;
    QList<QMetaObject::Connection> m_connections;
};
