#pragma once
// One session in a temporary home with the stand-in CLI installed where the locator looks
// ($HOME/.local/bin/claude), a project folder, the list model under a fatal model tester, and records of
// what the hooks saw.

#include <agent/session/ProjectChat.h>

#include "support/FakeClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAbstractItemModelTester>
#include <memory>

class ChatHarness {
public:
    // `installCli` false leaves the temporary home without any `claude`.
    explicit ChatHarness(bool installCli = true, const std::optional<AIAccount>& account = std::nullopt);
    ~ChatHarness();

    TempHome home;
    std::unique_ptr<FakeClaude> fake;
    QString project;
    std::unique_ptr<ProjectChat> chat;

    QList<bool> runFinished;
    QStringList completions;
    QStringList turnErrors;
    QStringList notes;
    QList<PermissionRequest> permissionWaits;
    QList<QuestionRequest> questionWaits;
    QStringList unattendedSkips;
    QList<RateLimitStatus> rateLimits;
    int modelResets = 0;

    enum class Send { local, remote, programmatic };
    // Opens a turn on a child that only listens, so lines can be fed to the dispatch directly; true once the
    // child has read the prompt.
    bool openTurn(Send send = Send::local);
    // The records written to the first child after its prompt, once `count` of them arrived and the child
    // has read everything written to it so far.
    QList<QJsonObject> writtenAfterPrompt(qsizetype count, int timeoutMs = TestWait::defaultTimeoutMs) const;

    // Destroys the session the way an owner drops it, without stopping it first.
    void dropSession();
    // Installs the run hook again (it is cleared each time it fires).
    void armRunFinished();
    // A turn starts a child: these wait as long as a child's start may take.
    bool waitIdle(int timeoutMs = TestWait::childTimeoutMs) const;
    bool waitRunning(int timeoutMs = TestWait::childTimeoutMs) const;
    // Roles and texts of the rows, in order, for compact assertions: "user:hi", "assistant:hello".
    QStringList rows() const;

private:
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Stand-in script commands: print one line on standard output; wait for the next user record on standard
// input.
inline QString out(const QString& line)
{
    return QStringLiteral("out ") + line;
}
inline const QString kWaitUser = QStringLiteral("wait \"type\":\"user\"");
