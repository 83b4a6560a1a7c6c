#pragma once
// What the Slack and Telegram panes share: the identity card, the wizard callout while a token is missing,
// the hand-typed tokens, and the action row (저장 & 연결, Connect, Reconnect, Disconnect, Clear).
// Everything shown is read from the messenger bridge; every change goes through it.

#include "MessengerIdentityHeader.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <optional>

class MessengerTokenRow;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class MessengerBridge;

class MessengerSettingsPane : public QScrollArea {
    Q_OBJECT
public:
    struct Token {
        QString rowLabel;
        QString chipLabel;
        std::function<bool(const MessengerBridge&)> isSet;
        // The secrets key, for the line that names the file the token is read from.
        QString secretKey;
    };
    struct Content {
        MessengerPlatform platform = MessengerPlatform::slack;
        QList<Token> tokens;
        QString calloutSymbol;
        QString calloutLine;
        QString hint;
        QString clearLabel;
        std::function<bool(const MessengerBridge&)> connected;
        std::function<bool(const MessengerBridge&)> disabled;
        // Typed tokens in row order, each absent when its field is empty, and told whether they were
        // stored; false when they were refused at once (nothing is told then).
        std::function<bool(MessengerBridge&, const QList<std::optional<QString>>&,
                           std::function<void(bool saved)>)>
            save;
        std::function<void(MessengerBridge&)> reconnect;
        std::function<void(MessengerBridge&)> clear;
        // Writes or removes the messenger's off switch in the secrets and reconnects.
        std::function<void(MessengerBridge&, bool)> setDisabled;
        std::function<QDialog*(MessengerBridge*, QWidget*)> makeWizard;
    };

    MessengerSettingsPane(MessengerBridge* bridge, Content content, QWidget* parent = nullptr);

    bool needsSetup() const;
    QWidget* callout() const { return m_callout; }
    QToolButton* advancedToggle() const { return m_advancedToggle; }
    void setShowAdvanced(bool show);
    const QList<MessengerTokenRow*>& tokenRows() const { return m_rows; }
    MessengerIdentityHeader* header() const { return m_header; }
    // Which secrets file each stored token comes from; hidden while no token is stored.
    QLabel* tokenSources() const { return m_sources; }
    // Why the service refused the token and what to do; hidden otherwise.
    QLabel* problem() const { return m_problem; }
    static QString tokenSourcesText(const QList<std::pair<QString, std::optional<QString>>>& sources);
    QPushButton* saveReconnectButton() const { return m_save; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* reconnectButton() const { return m_reconnect; }
    QPushButton* disconnectButton() const { return m_disconnect; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* startWizardButton() const { return m_start; }
    // The wizard sheet while it is open.
    QDialog* wizard() const { return m_wizard; }

private:
    QWidget* wizardCallout();
    QWidget* advancedSection();
    QWidget* actions();
    void refresh();
    void setSaving(bool saving);

    MessengerBridge* m_bridge;
    Content m_content;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_headerHost = nullptr;
    QLabel* m_problem = nullptr;
    MessengerIdentityHeader* m_header = nullptr;
    QLabel* m_sources = nullptr;
    QWidget* m_callout = nullptr;
    QPushButton* m_start = nullptr;
    QToolButton* m_advancedToggle = nullptr;
    QWidget* m_advancedBody = nullptr;
    QList<MessengerTokenRow*> m_rows;
    QWidget* m_actionRow = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_reconnect = nullptr;
    QPushButton* m_disconnect = nullptr;
    QPushButton* m_clear = nullptr;
    QPointer<QDialog> m_wizard;
    bool m_saving = false;
    bool m_showAdvanced = false;
};
