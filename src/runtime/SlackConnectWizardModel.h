#pragma once
// The Slack connect wizard without its widgets: the typed tokens and their checks against Slack, the
// workspace's people and the chosen ones, and the final save through the messenger bridge. Nothing is stored
// before finish().

#include "runtime/WizardValidation.h"

#include <messenger/slack/SlackWebAPI.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>

class MessengerBridge;

class SlackConnectWizardModel : public QObject {
    Q_OBJECT
public:
    enum class Step { createApp = 0, botToken = 1, appToken = 2, whitelist = 3, done = 4 };
    enum class Mode { selfCreate, adminProvided };

    explicit SlackConnectWizardModel(MessengerBridge* bridge, QObject* parent = nullptr);

    std::optional<Mode> mode() const { return m_mode; }
    Step step() const { return m_step; }
    const QString& botToken() const { return m_botToken; }
    const QString& appToken() const { return m_appToken; }
    const WizardValidation& botValidation() const { return m_botValidation; }
    const WizardValidation& appValidation() const { return m_appValidation; }
    const std::optional<SlackWebAPI::AuthInfo>& authInfo() const { return m_authInfo; }
    bool loadingLists() const { return m_loadingLists; }
    const std::optional<QString>& listError() const { return m_listError; }
    const QList<SlackWebAPI::UserInfo>& users() const { return m_users; }
    const QSet<QString>& selectedUserIds() const { return m_selectedUserIds; }
    bool finishing() const { return m_finishing; }

    void setMode(Mode mode);
    // An edit drops the token's check result (not the workspace identity).
    void setBotToken(const QString& token);
    void setAppToken(const QString& token);
    void setUserSelected(const QString& userId, bool selected);

    bool canValidateBot() const;
    bool canValidateApp() const;

    void validateBot();
    void validateApp();
    // Does nothing unless the bot token checked out.
    void loadLists();
    // Ends a running load as failed with the transport's cancellation text.
    void cancelLoad();
    // Whitelists each chosen id, then stores both tokens; `done` runs when it is over.
    void finish();

    bool canAdvance() const;
    void goNext();
    void goBack();

    const SlackWebAPI& api() const { return m_api; }

signals:
    void changed();
    void finished();

private:
    MessengerBridge* m_bridge;
    SlackWebAPI m_api;
    std::optional<Mode> m_mode;
    Step m_step = Step::createApp;
    QString m_botToken;
    QString m_appToken;
    WizardValidation m_botValidation;
    WizardValidation m_appValidation;
    std::optional<SlackWebAPI::AuthInfo> m_authInfo;
    bool m_loadingLists = false;
    std::optional<QString> m_listError;
    QList<SlackWebAPI::UserInfo> m_users;
    QSet<QString> m_selectedUserIds;
    bool m_finishing = false;
    // Owns the running load's callback; deleting it abandons the load.
    QPointer<QObject> m_loadContext;
};
