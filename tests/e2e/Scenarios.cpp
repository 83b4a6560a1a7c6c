#include "Scenarios.h"

#include "support/MessagesApiServer.h"

namespace Scenarios {

void backgroundSurvey(MessagesApiServer& server)
{
    server.addRule(QStringLiteral("subagent"), MessagesApiServer::subagentRequests(),
                   {ApiReply::slowText(QStringLiteral("Background report."), 4, 150)});
    server.enqueue(ApiReply::toolCall(QStringLiteral("Agent"),
                                      {{QStringLiteral("description"), QStringLiteral("Slow survey")},
                                       {QStringLiteral("prompt"), QStringLiteral("Survey slowly.")},
                                       {QStringLiteral("subagent_type"), QStringLiteral("general-purpose")},
                                       {QStringLiteral("run_in_background"), true}}));
    server.enqueue(ApiReply::text(QStringLiteral("Started it in the background.")));
    server.enqueue(ApiReply::text(QStringLiteral("The survey is back.")));
}

} // namespace Scenarios
