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

// A foreground Bash command ("Slow build") that runs until a file named `flag` is made in the project. With
// a short shell time limit (BASH_DEFAULT_TIMEOUT_MS) the CLI moves it to the background and the answer is
// "It runs in the background now."; once it has ended, the CLI's report turn answers "The command is done.".
// The command does not start with `sleep`: such a command the CLI ends at its limit instead of moving it.
void movedCommand(MessagesApiServer& server, const QString& flag);

// Background work whose end the CLI reports in a turn of its own, streamed slowly so that a test can send
// while it streams; then one more answer for that send. The first reply launches the work, the second
// answers "Started it in the background.", the report is `report` and the answer `answer`.
struct ReportedWork {
    const char* name;
    // The launching tool call asks for permission first (a Bash command in the default mode).
    bool asksPermission;
};
extern const ReportedWork backgroundBash;
extern const ReportedWork backgroundAgent;
void reportedWork(MessagesApiServer& server, const ReportedWork& work, const QString& report,
                  const QString& answer);

} // namespace Scenarios
