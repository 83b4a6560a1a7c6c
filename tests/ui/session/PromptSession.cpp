/*
 * Runs a real chat against a scripted child in a temporary home and reads back what the chat wrote
 * to it. A turn is opened first; from then on the child's recorded input is the one source for
 * every response, filtered by type and read anew each time. The line builders produce requests for
 * a script or for direct dispatch, and the two readers unpack the replies.
 */
#include "PromptSession.h"

#include <agent/cli/ClaudeCLI.h>

#include "support/Wait.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The fake is built from home, which works because home is declared first and so constructed
// first.
PromptSession::PromptSession() : fake(std::make_unique<FakeClaude>(home))
{
    project = home.path() + u"/project"_s;
    QDir().mkpath(project);
    chat = std::make_unique<ProjectChat>(QUuid::createUuid(), u"proj"_s, project, u"새 세션"_s, std::nullopt);
    const QString homePath = home.path();
    // The search is confined to the temporary home. The path is captured by value, so the callback
    // does not depend on this object.
    chat->locateExecutable = [homePath] {
        return ClaudeCLI::resolve(ClaudeCLI::candidatePaths(homePath), homePath + u"/no-shell"_s, 1000);
    };
}

PromptSession::~PromptSession()
{
    // The chat stops before it is destroyed, and the event loop then runs briefly while home and
    // fake still exist, as members are destroyed after this body.
    chat->stop();
    chat.reset();
    TestWait::spin(20);
}

bool PromptSession::openTurn(const QStringList& script)
{
    fake->setScript(script);
    chat->send(u"go"_s);
    return TestWait::until([this] { return !fake->stdinLines(1).isEmpty(); }, TestWait::childTimeoutMs);
}

QList<QJsonObject> PromptSession::responses(qsizetype count, int timeoutMs) const
{
    const auto collect = [this] {
        QList<QJsonObject> out;
        for (const QJsonObject& record : fake->stdinRecords(1))
            if (record.value(u"type"_s).toString() == u"control_response"_s)
                out << record;
        return out;
    };
    // The result is ignored on purpose: on a timeout the caller gets the shorter list, and its
    // comparison shows what is missing.
    TestWait::until([&] { return collect().size() >= count; }, timeoutMs);
    return collect();
}

QList<QJsonObject> PromptSession::settledResponses(qsizetype count) const
{
    responses(count);
    EXPECT_TRUE(fake->inputCaughtUp(chat->process(), 1)) << "the child never read what it was sent";
    // Read again, as more may have arrived since the first wait.
    return responses(0, 0);
}

QString PromptSession::permissionLine(const QString& id, const QString& tool, const QJsonObject& input,
                                      bool withSuggestions)
{
    QJsonObject request{
        {"subtype", "can_use_tool"}, {"tool_name", tool}, {"display_name", tool}, {"input", input}};
    if (withSuggestions)
        request.insert(u"permission_suggestions"_s,
                       QJsonArray{QJsonObject{{"type", "addRules"},
                                              {"rules", QJsonArray{QJsonObject{{"toolName", tool}}}},
                                              {"behavior", "allow"},
                                              {"destination", "localSettings"}}});
    const QJsonObject line{{"type", "control_request"}, {"request_id", id}, {"request", request}};
    return QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

QString PromptSession::questionLine(const QString& id, const QJsonArray& questions)
{
    return permissionLine(id, u"AskUserQuestion"_s, QJsonObject{{"questions", questions}}, false);
}

QString PromptSession::requestIdOf(const QJsonObject& response)
{
    return response.value(u"response"_s).toObject().value(u"request_id"_s).toString();
}

QJsonObject PromptSession::decisionOf(const QJsonObject& response)
{
    // The decision sits two levels down, in a "response" inside the "response" that carries the
    // id.
    return response.value(u"response"_s).toObject().value(u"response"_s).toObject();
}
