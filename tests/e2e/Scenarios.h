#pragma once
// Backend scripts shared by the raw-CLI and the ProjectChat end-to-end suites, so both run one scenario.

class MessagesApiServer;

namespace Scenarios {

// A background Agent call whose sub-agent streams slowly, so the turn that starts it ends first; then the
// main conversation's answers "Started it in the background." and "The survey is back.".
void backgroundSurvey(MessagesApiServer& server);

} // namespace Scenarios
