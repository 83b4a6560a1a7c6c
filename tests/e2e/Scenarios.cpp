#include "Scenarios.h"

#include "support/MessagesApiServer.h"

#include <QJsonDocument>

namespace Scenarios {

QJsonObject bashInput(const QString& command)
{
    return {{QStringLiteral("command"), command},
            {QStringLiteral("description"), QStringLiteral("Make a folder")}};
}

QString textOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // QJsonDocument holds an array or an object and no bare value, hence the two branches.
    // Anything that is neither, such as null or a missing value, becomes an empty object and gives
    // "{}".
    return QString::fromUtf8(value.isArray()
                                 ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

void backgroundSurvey(MessagesApiServer& server)
{
    // Sub-agent and main conversation ask the server at the same time here. Without the rule,
    // whichever asked first would take the next queued reply.
    server.addRule(QStringLiteral("subagent"), MessagesApiServer::subagentRequests(),
                   {ApiReply::slowText(QStringLiteral("Background report."), 4, 150)});
    server.enqueue(ApiReply::toolCall(QStringLiteral("Agent"),
                                      {{QStringLiteral("description"), QStringLiteral("Slow survey")},
                                       {QStringLiteral("prompt"), QStringLiteral("Survey slowly.")},
                                       {QStringLiteral("subagent_type"), QStringLiteral("general-purpose")},
                                       {QStringLiteral("run_in_background"), true}}));
    server.enqueue(ApiReply::text(QStringLiteral("Started it in the background.")));
    // Answers the extra turn that the CLI takes by itself when the sub-agent has finished; the
    // user sends nothing for it.
    server.enqueue(ApiReply::text(QStringLiteral("The survey is back.")));
}

void foregroundCount(MessagesApiServer& server)
{
    server.addRule(QStringLiteral("subagent"), MessagesApiServer::subagentRequests(),
                   {ApiReply::text(QStringLiteral("Sub-agent report: three files."))});
    // Three requests in all: the main one answered by this call, the sub-agent's answered by the
    // rule, and the main one that carries the report back, answered by the queue's second entry.
    server.enqueue(ApiReply::toolCall(QStringLiteral("Agent"),
                                      {{QStringLiteral("description"), QStringLiteral("Count files")},
                                       {QStringLiteral("prompt"), QStringLiteral("Count the files here.")},
                                       {QStringLiteral("subagent_type"), QStringLiteral("general-purpose")},
                                       {QStringLiteral("run_in_background"), false}}));
    server.enqueue(ApiReply::text(QStringLiteral("There are three files.")));
}

void movedCommand(MessagesApiServer& server, const QString& flag)
{
    // `flag` replaces %1 inside the shell loop, which looks for the file every 0.2 seconds, so the
    // command ends shortly after the test makes it.
    server.enqueue(ApiReply::toolCall(
        QStringLiteral("Bash"),
        {{QStringLiteral("command"),
          QStringLiteral("echo building; until [ -e %1 ]; do sleep 0.2; done; echo bg-done").arg(flag)},
         {QStringLiteral("description"), QStringLiteral("Slow build")}}));
    server.enqueue(ApiReply::text(QStringLiteral("It runs in the background now.")));
    server.enqueue(ApiReply::text(QStringLiteral("The command is done.")));
}

// Constants at namespace scope are private to their source file unless declared `extern` first, so
// these definitions depend on the declarations in the header.
const ReportedWork backgroundBash{"background_bash", true};
const ReportedWork backgroundAgent{"background_agent", false};

void reportedWork(MessagesApiServer& server, const ReportedWork& work, const QString& report,
                  const QString& answer)
{
    // The kind is told by the object's address, not by its fields. Callers must pass one of the
    // two constants itself: a copy of `backgroundBash` would take the agent branch.
    if (&work == &backgroundBash) {
        // A command that changes the project: `sleep` and `echo` alone are read-only, and the CLI runs
        // them without asking.
        server.enqueue(ApiReply::toolCall(
            QStringLiteral("Bash"),
            {{QStringLiteral("command"), QStringLiteral("sleep 1; mkdir -p bg-made; echo bg-done")},
             {QStringLiteral("description"), QStringLiteral("Slow job")},
             {QStringLiteral("run_in_background"), true}}));
    } else {
        // Needed in this branch alone, as the Bash job sends no model requests of its own.
        server.addRule(QStringLiteral("subagent"), MessagesApiServer::subagentRequests(),
                       {ApiReply::text(QStringLiteral("Background report."))});
        server.enqueue(ApiReply::toolCall(
            QStringLiteral("Agent"), {{QStringLiteral("description"), QStringLiteral("Slow survey")},
                                      {QStringLiteral("prompt"), QStringLiteral("Survey slowly.")},
                                      {QStringLiteral("subagent_type"), QStringLiteral("general-purpose")},
                                      {QStringLiteral("run_in_background"), true}}));
    }
    server.enqueue(ApiReply::text(QStringLiteral("Started it in the background.")));
    // The report comes before the answer because the queue is served in order: a message sent
    // while the report streams is answered by the entry after it.
    server.enqueue(ApiReply::slowText(report, 4, 120));
    server.enqueue(ApiReply::text(answer));
}

} // namespace Scenarios
