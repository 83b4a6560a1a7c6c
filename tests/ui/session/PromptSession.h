#pragma once
// A real session in a temporary home whose turn runs on the scripted stand-in `claude`, for the prompt
// cards: the control requests the CLI would print, and the control responses the session wrote back.

#include <agent/session/ProjectChat.h>

#include "support/FakeClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QJsonObject>
#include <memory>

class PromptSession {
public:
    PromptSession();
    ~PromptSession();

    // Starts a turn on a child that plays `script` after reading the prompt (default: only listens); true
    // once the child has read the prompt.
    bool openTurn(const QStringList& script = {QStringLiteral("wait never")});
    // The control responses the child received, once at least `count` arrived or the wait ran out.
    QList<QJsonObject> responses(qsizetype count, int timeoutMs = TestWait::defaultTimeoutMs) const;
    // Waits for at least `count` responses as responses() does, then until the child has read everything
    // the session wrote so far, and returns them all: a further answer written by mistake is among them.
    QList<QJsonObject> settledResponses(qsizetype count = 0) const;

    // Control request lines as the CLI prints them.
    static QString permissionLine(const QString& id, const QString& tool, const QJsonObject& input,
                                  bool withSuggestions);
    static QString questionLine(const QString& id, const QJsonArray& questions);

    static QString requestIdOf(const QJsonObject& response);
    static QJsonObject decisionOf(const QJsonObject& response);

    TempHome home;
    std::unique_ptr<FakeClaude> fake;
    QString project;
    std::unique_ptr<ProjectChat> chat;
};
