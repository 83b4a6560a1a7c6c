/*
 * Builds a session over a temporary home and turns its callbacks into lists that tests can check.
 * `openTurn` sends a prompt to a child that then stays silent, so a test can feed lines by hand;
 * `writtenAfterPrompt` reads back what the session wrote to that child. Those two need the harness
 * built with `installCli` true, since `fake` is null otherwise. Waiting goes through
 * `TestWait::until`, and teardown stops the session before the home is removed.
 */
#include "ChatHarness.h"

#include <agent/cli/ClaudeCLI.h>
#include <core/process/ChildRegistry.h>

#include "support/Wait.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString roleName(ChatMessage::Role role)
{
    switch (role) {
    case ChatMessage::Role::user:
        return u"user"_s;
    case ChatMessage::Role::assistant:
        return u"assistant"_s;
    case ChatMessage::Role::activity:
        return u"activity"_s;
    case ChatMessage::Role::tools:
        return u"tools"_s;
    }
    return {};
}

} // namespace

ChatHarness::ChatHarness(bool installCli, const std::optional<AIAccount>& account)
{
    if (installCli)
        fake = std::make_unique<FakeClaude>(home);
    project = home.path() + u"/project"_s;
    QDir().mkpath(project);
    chat = std::make_unique<ProjectChat>(QUuid::createUuid(), u"proj"_s, project, u"새 세션"_s, account);
    // The real lookup over this home; the process-wide cached answer belongs to whichever home came first.
    const QString homePath = home.path();
    chat->locateExecutable = [homePath] {
        return ClaudeCLI::resolve(ClaudeCLI::candidatePaths(homePath), homePath + u"/no-shell"_s, 1000);
    };
    // In fatal mode a broken model rule aborts the test at the change that caused it.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        chat->conversation(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QObject::connect(chat->conversation(), &QAbstractItemModel::modelReset, [this] { ++modelResets; });
    armRunFinished();
    chat->onAssistantComplete = [this](const QString& text) { completions << text; };
    chat->onTurnError = [this](const QString& reason) { turnErrors << reason; };
    chat->onStreamNote = [this](const QString& text) { notes << text; };
    chat->onPermissionWait = [this](const PermissionRequest& r) { permissionWaits << r; };
    chat->onQuestionWait = [this](const QuestionRequest& r) { questionWaits << r; };
    chat->onUnattendedQuestionSkip = [this](const QString& text) { unattendedSkips << text; };
    chat->onRateLimit = [this](const RateLimitStatus& s) { rateLimits << s; };
}

ChatHarness::~ChatHarness()
{
    // The session may be gone already if the test called `dropSession`.
    if (chat)
        chat->stop();
    dropSession();
    // The children asked to end have ended and been reaped before the home goes away.
    TestWait::until([] { return ChildRegistry::count() == 0; }, TestWait::childTimeoutMs);
}

bool ChatHarness::openTurn(Send send)
{
    // The prompt "go" does not contain "never", so the child keeps waiting and the turn stays open
    // until the test feeds a result.
    fake->setScript({u"wait never"_s});
    switch (send) {
    case Send::local:
        chat->send(u"go"_s);
        break;
    case Send::remote:
        chat->sendRemote(u"go"_s);
        break;
    case Send::programmatic:
        chat->sendProgrammatic(u"go"_s);
        break;
    }
    return TestWait::until([this] { return fake->stdinLines(1).size() == 1; }, TestWait::childTimeoutMs);
}

QList<QJsonObject> ChatHarness::writtenAfterPrompt(qsizetype count, int timeoutMs) const
{
    // The prompt is the first recorded line, hence the extra one: a `count` of 2 waits for three
    // lines, and `mid(1)` returns the last two. Running out of time here does not fail the test by
    // itself; the caller just gets a shorter list.
    TestWait::until([&] { return fake->stdinLines(1).size() >= count + 1; }, timeoutMs);
    // Anything more the session wrote is read by now too.
    EXPECT_TRUE(fake->inputCaughtUp(chat->process(), 1, timeoutMs))
        << "the child never read what it was sent";
    return fake->stdinRecords(1).mid(1);
}

void ChatHarness::dropSession()
{
    // The tester watches the conversation model, so it goes before the session that provides the
    // model.
    m_tester.reset();
    chat.reset();
}

void ChatHarness::armRunFinished()
{
    chat->onRunFinished = [this](bool ok) { runFinished << ok; };
}

bool ChatHarness::waitIdle(int timeoutMs) const
{
    return TestWait::until([this] { return !chat->isRunning(); }, timeoutMs);
}

bool ChatHarness::waitRunning(int timeoutMs) const
{
    return TestWait::until([this] { return chat->isRunning(); }, timeoutMs);
}

QStringList ChatHarness::rows() const
{
    QStringList out;
    for (const ChatMessage& m : chat->messages())
        out << roleName(m.role) + u':' + m.text;
    return out;
}
