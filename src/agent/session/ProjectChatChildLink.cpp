/*
 * Runs the child processes of one session and treats at most one of them as current. A successful
 * start makes a child current; its output lines pass a generation and launch check on the way to
 * onLine, and its end clears the pointer before onCurrentEnded runs. After takeCurrent the process
 * keeps running and stays connected, but its lines and its end no longer reach those two hooks.
 */
#include "ProjectChatChildLink.h"

#include "agent/text/GraphemeText.h"

#include <QTimer>
#include <utility>

ProjectChatChildLink::ProjectChatChildLink(QObject* session) : m_session(session) {}

std::shared_ptr<bool> ProjectChatChildLink::beginLaunch()
{
    // A new flag for each launch makes isNewestLaunch fail for the older one by pointer
    // comparison, even if it was never cancelled.
    m_launch = std::make_shared<bool>(false);
    return m_launch;
}

void ProjectChatChildLink::cancelLaunch()
{
    if (m_launch)
        *m_launch = true;
}

std::expected<void, QString> ProjectChatChildLink::start(const ChildProcess::Setup& setup, const Run& run)
{
    m_run = run;
    m_errorLines.clear();
    auto* child = new ChildProcess(m_session);
    QObject::connect(child, &ChildProcess::outputLine, m_session,
                     [this](quint64 generation, const QString& line) { deliver(generation, line); });
    QObject::connect(child, &ChildProcess::errorLine, m_session, [this, child](quint64, const QString& line) {
        // Clipped: a crash can print a whole minified source line, and these words are sent to a thread.
        // The newest are kept: a child that ran for hours dies explained by what it said last, not by the
        // notices of its start.
        if (child == m_process && !line.trimmed().isEmpty()) {
            m_errorLines.append(GraphemeText::clip(line.trimmed(), kKeptErrorLineLength));
            if (m_errorLines.size() > kKeptErrorLines)
                m_errorLines.removeFirst();
        }
        // Outside the check above, so blank lines and the lines of replaced children reach this
        // hook too.
        if (onErrorLine)
            onErrorLine(line);
    });
    QObject::connect(child, &ChildProcess::finished, m_session,
                     [this, child](quint64, const ChildProcess::Exit& exit) { finished(child, exit); });
    auto started = child->start(setup);
    if (!started) {
        delete child;
        return started;
    }
    m_process = child;
    m_stdinWriter = child;
    return started;
}

bool ProjectChatChildLink::isListening() const
{
    return m_stdinWriter && m_process && m_process->isRunning();
}

void ProjectChatChildLink::write(const QString& text)
{
    if (m_stdinWriter)
        m_stdinWriter->write(text.toUtf8());
}

void ProjectChatChildLink::closeInput()
{
    if (m_stdinWriter)
        m_stdinWriter->closeStdin();
    // Makes isListening false at once, although the process may still be running.
    m_stdinWriter = nullptr;
}

ChildProcess* ProjectChatChildLink::takeCurrent()
{
    return std::exchange(m_process, nullptr);
}

void ProjectChatChildLink::retire(ChildProcess* child)
{
    child->closeStdin();
    // The child is the timer's context object, so the call is dropped if the child is deleted
    // first.
    QTimer::singleShot(kReplacedChildGraceMs, child, [child] { child->terminate(); });
}

void ProjectChatChildLink::endAll()
{
    for (ChildProcess* child : m_session->findChildren<ChildProcess*>(Qt::FindDirectChildrenOnly))
        child->terminate();
    m_process = nullptr;
}

void ProjectChatChildLink::deliver(quint64 generation, const QString& line)
{
    if (!m_process || m_process->generation() != generation || (m_launch && *m_launch))
        return;
    if (onLine)
        onLine(line);
}

void ProjectChatChildLink::finished(ChildProcess* child, const ChildProcess::Exit& exit)
{
    // Deferred because this runs inside a signal of the child itself.
    child->deleteLater();
    if (m_process != child)
        return;
    // Cleared before the hook, so a child that the hook starts stays current.
    m_process = nullptr;
    if (onCurrentEnded)
        onCurrentEnded(exit);
}
