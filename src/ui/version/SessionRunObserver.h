#pragma once
// Watches one session's running flag for the version window: reports it when made, on every change,
// and as not running when the observer goes away (the session left the store or the window closed).

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>

class ProjectChat;

class SessionRunObserver : public QObject {
    Q_OBJECT
public:
    using OnChange = std::function<void(const QUuid& id, bool isRunning)>;

    SessionRunObserver(ProjectChat* chat, OnChange onChange, QObject* parent = nullptr);
    ~SessionRunObserver() override;

    QUuid id() const { return m_id; }

private:
    QPointer<ProjectChat> m_chat;
    QUuid m_id;
    OnChange m_onChange;
};
