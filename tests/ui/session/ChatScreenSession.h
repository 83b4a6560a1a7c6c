#pragma once
// A controller and one of its sessions in a temporary home, the session's turns played by the scripted
// stand-in `claude`: what the chat screen, the composer and the panels are built from in their tests.

#include <agent/session/ProjectChat.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <runtime/Runtime.h>

#include "support/FakeClaude.h"
#include "support/TempHome.h"

#include <memory>

class ChatScreenSession {
public:
    explicit ChatScreenSession(const QString& alias = QStringLiteral("vorn-app"));
    ~ChatScreenSession();

    // Registers another project folder (made below the home) and opens a session of it.
    ProjectChat* openSession(const QString& alias);
    // Starts a turn on a child that plays `script` after reading the prompt (default: only listens); true
    // once the child has read the prompt. Lines can then be fed to the session with handleLine.
    bool openTurn(const QStringList& script = {QStringLiteral("wait never")},
                  const QString& prompt = QStringLiteral("go"));
    // Fills the conversation with `exchanges` rounds of question, tool calls, reply and note.
    void seedConversation(int exchanges);

    TempHome home;
    std::unique_ptr<FakeClaude> fake;
    QString project;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    ProjectChat* chat = nullptr;
};
