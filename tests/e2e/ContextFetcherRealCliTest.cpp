// The session's start-up context report (`/context`) run through the real CLI: the CLI counts its context
// with the stand-in's token-count endpoint, and the application reads the report it prints.

#include "RealClaude.h"
#include "support/MessagesApiServer.h"
#include "support/Wait.h"

#include <agent/context/ContextFetcher.h>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The run gets a home, a configuration folder and a project of its own under a temporary root, so
// the report does not depend on the settings of whoever runs the test.
TEST(ContextFetcherRealCli, ReportIsCountedByTheBackendAndReadIntoABaseline)
{
    REQUIRE_REAL_CLAUDE(cli);
    MessagesApiServer server;
    ASSERT_TRUE(server.listen());
    // The assertions below ask only for a use above zero and below the window, not for 1500
    // itself.
    server.setCountTokens(1500);
    QTemporaryDir root;
    const QString home = root.path() + QStringLiteral("/home");
    const QString project = root.path() + QStringLiteral("/project");
    QDir().mkpath(home + QStringLiteral("/.claude"));
    QDir().mkpath(project);
    // The order matters: insert replaces an existing key, so the temporary HOME and the backend's
    // variables win over kept ones of the same name.
    QMap<QString, QString> env = RealClaude::keptVariables();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), home + QStringLiteral("/.claude"));
    env.insert(QStringLiteral("TMPDIR"), RealClaude::temporaryFolder(home));
    env.insert(RealClaude::backendVariables(server.port()));

    auto future = ContextFetcher::run(cli, project, ContextFetcher::arguments(ClaudeModel::sonnet), env);
    ASSERT_TRUE(TestWait::until([&] { return future.isFinished(); }, TestWait::childTimeoutMs));
    const auto output = future.result();
    ASSERT_TRUE(output.has_value()) << ContextFetcher::failureText(output.error()).toStdString();
    const auto baseline = ContextFetcher::parse(*output, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(baseline.has_value()) << output->left(600).toStdString();
    EXPECT_GT(baseline->used, 0);
    EXPECT_GT(baseline->window, baseline->used);
    EXPECT_FALSE(baseline->categories.isEmpty());

    int counted = 0;
    // A report with plausible numbers is not enough: at least one request must have been answered
    // as a token count.
    for (const ApiRequest& request : server.requests()) {
        if (request.answeredBy == QStringLiteral("count_tokens"))
            ++counted;
    }
    EXPECT_GT(counted, 0) << "the report was not counted by the backend";
    EXPECT_TRUE(server.messageRequests().empty()) << "a report run asked the model";
    EXPECT_TRUE(server.proxyAttempts().empty());
    EXPECT_TRUE(TestWait::until([&] { return RealClaude::processesWorkingIn(project).isEmpty(); }));
}

} // namespace
