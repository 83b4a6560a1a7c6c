#pragma once
// The Slack pane of the messenger settings: the shared pane with Slack's two tokens, its off switch and its
// wizard.

#include "MessengerSettingsPane.h"

class SlackSettingsView : public MessengerSettingsPane {
    Q_OBJECT
public:
    explicit SlackSettingsView(MessengerBridge* bridge, QWidget* parent = nullptr);
};
