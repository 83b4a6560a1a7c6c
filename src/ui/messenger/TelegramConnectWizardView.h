#pragma once
// The Telegram connect wizard's sheet: create a bot with @BotFather, check its token, read the user's own
// id from a message sent to the bot, then save and connect. All state lives in its model.

#include "ConnectWizardFrame.h"

#include <runtime/TelegramConnectWizardModel.h>

#include <QUrl>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class MessengerBridge;
class Spinner;
class ValidationLabel;

class TelegramConnectWizardView : public ConnectWizardFrame {
    Q_OBJECT
public:
    // True when a program took the link.
    using LinkOpener = std::function<bool(const QUrl&)>;

    // A shortened bot token: the bot's id, a colon, the first two characters of the secret and "…".
    static inline const QString tokenShapeExample = QStringLiteral("123456789:AA…");

    explicit TelegramConnectWizardView(MessengerBridge* bridge, QWidget* parent = nullptr);

    TelegramConnectWizardModel& model() { return *m_model; }
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }

private:
    QWidget* createBotStep();
    QWidget* botTokenStep();
    QWidget* identifyStep();
    QWidget* doneStep();
    void refresh();
    void finish();

    TelegramConnectWizardModel* m_model;
    LinkOpener m_openLink;

    QLineEdit* m_tokenField = nullptr;
    QPushButton* m_check = nullptr;
    ValidationLabel* m_validation = nullptr;
    QPushButton* m_capture = nullptr;
    Spinner* m_captureSpinner = nullptr;
    QWidget* m_capturedLine = nullptr;
    QLabel* m_capturedText = nullptr;
    QLabel* m_captureError = nullptr;
    QWidget* m_botLine = nullptr;
    QLabel* m_botText = nullptr;
    QWidget* m_allowedLine = nullptr;
    QLabel* m_allowedText = nullptr;
};
