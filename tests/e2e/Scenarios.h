#pragma once
// Backend scripts shared by the raw-CLI and the ProjectChat end-to-end suites, so both run one scenario.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class MessagesApiServer;

namespace Scenarios {

// The input of a Bash call that runs `command`.
QJsonObject bashInput(const QString& command);

// A tool result's content as text: a string as it is, anything else as compact JSON.
QString textOf(const QJsonValue& value);

// A background Agent call whose sub-agent streams slowly, so the turn that starts it ends first; then the
// main conversation's answers "Started it in the background." and "The survey is back.".
void backgroundSurvey(MessagesApiServer& server);

// A foreground Agent call (run_in_background false: left out, the CLI runs agents in the background) whose
// sub-agent answers "Sub-agent report: three files."; then the main answer "There are three files.".
void foregroundCount(MessagesApiServer& server);

} // namespace Scenarios
