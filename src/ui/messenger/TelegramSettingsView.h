#pragma once
// The Telegram pane of the messenger settings: the shared pane with Telegram's one token, its off switch
// and its wizard.

#include "MessengerSettingsPane.h"

class TelegramSettingsView : public MessengerSettingsPane {
    Q_OBJECT
public:
    explicit TelegramSettingsView(MessengerBridge* bridge, QWidget* parent = nullptr);
};
