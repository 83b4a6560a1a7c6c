#pragma once
// The Telegram connect wizard without its widgets: the typed bot token and its check, the user's own id
// read from the bot's pending messages, and the final save through the messenger bridge. Nothing is stored
// before finish().

#include "runtime/WizardValidation.h"

#include <core/messaging/SlackThreadKey.h>
#include <messenger/telegram/TelegramBotAPI.h>

#include <QObject>
#include <QString>
#include <optional>

class MessengerBridge;

class TelegramConnectWizardModel : public QObject {
    Q_OBJECT
public:
    enum class Step { createBot = 0, botToken = 1, identify = 2, done = 3 };

    static std::optional<Step> stepFromRaw(int raw);
    static QString guidanceText();

    explicit TelegramConnectWizardModel(MessengerBridge* bridge, QObject* parent = nullptr);

    Step step() const { return m_step; }
    const QString& botToken() const { return m_botToken; }
    const WizardValidation& botValidation() const { return m_botValidation; }
    const std::optional<TelegramBotAPI::BotInfo>& botInfo() const { return m_botInfo; }
    bool capturing() const { return m_capturing; }
    const std::optional<QString>& captureError() const { return m_captureError; }
    const std::optional<QString>& capturedUserId() const { return m_capturedUserId; }
    const std::optional<QString>& capturedLabel() const { return m_capturedLabel; }
    bool finishing() const { return m_finishing; }

    // An edit drops the check result.
    void setBotToken(const QString& token);

    bool canValidateBot() const;
    void validateBot();
    void captureSelfId();
    void finish();

    bool canAdvance() const;
    void goNext();
    void goBack();

    const TelegramBotAPI& api() const { return m_api; }

signals:
    void changed();
    void finished();

private:
    static QString describe(const TelegramFailure& failure);

    MessengerBridge* m_bridge;
    TelegramBotAPI m_api;
    Step m_step = Step::createBot;
    QString m_botToken;
    WizardValidation m_botValidation;
    std::optional<TelegramBotAPI::BotInfo> m_botInfo;
    bool m_capturing = false;
    std::optional<QString> m_captureError;
    std::optional<QString> m_capturedUserId;
    std::optional<QString> m_capturedLabel;
    // The private message the id was read from, keyed as the thread it would root.
    std::optional<SlackThreadKey> m_capturedMessage;
    bool m_finishing = false;
};
