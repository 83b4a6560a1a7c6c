#include "RemoteControlRun.h"

#include <agent/transcripts/ClaudeSessionHistory.h>
#include <core/process/Clock.h>
#include <core/text/TerminalText.h>
#include <platform/PseudoTerminalProcess.h>

#include <QDir>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

RemoteControlRun::RemoteControlRun(const QString& cwd, const QString& realCwd,
                                   const QMap<QString, QString>& environment, const QUuid& sessionId,
                                   QObject* parent)
    : QObject(parent), m_sessionId(sessionId), m_cwd(cwd),
      // A new session's transcript is where the CLI will write it; nothing is looked up.
      m_transcriptPath(transcriptRoot(environment) + u'/' + ClaudeSessionHistory::projectFolderName(realCwd) +
                       u'/' + sessionId.toString(QUuid::WithoutBraces).toLower() + u".jsonl"_s)
{}

RemoteControlRun::~RemoteControlRun() = default;

bool RemoteControlRun::isRunning() const
{
    return m_process && m_process->isRunning();
}

void RemoteControlRun::terminate()
{
    if (m_process)
        m_process->terminate();
}

QString RemoteControlRun::transcriptRoot(const QMap<QString, QString>& environment)
{
    const QString configDir = environment.value(u"CLAUDE_CONFIG_DIR"_s);
    if (!configDir.isEmpty())
        return QDir(configDir).filePath(u"projects"_s);
    return QDir(QDir::homePath()).filePath(u".claude/projects"_s);
}

QString RemoteControlRun::transcriptPath(const QMap<QString, QString>& environment, const QString& cwd,
                                         const QString& realCwd, const QUuid& sessionId)
{
    return ClaudeSessionHistory::transcriptPath(transcriptRoot(environment), cwd, realCwd,
                                                sessionId.toString(QUuid::WithoutBraces).toLower());
}

std::optional<QString> RemoteControlRun::sessionURL(const QString& text)
{
    const qsizetype start = text.indexOf(sessionURLPrefix);
    if (start < 0)
        return std::nullopt;
    QString id;
    for (qsizetype i = start + sessionURLPrefix.size(); i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool ascii = c.unicode() < 128;
        if (!(ascii && (c.isLetterOrNumber() || c == u'_' || c == u'-')))
            break;
        id.append(c);
    }
    // A terminal that wraps or repaints can run the next address straight into this one.
    for (;;) {
        if (id.endsWith(u"https"_s))
            id.chop(5);
        else if (id.endsWith(u"http"_s))
            id.chop(4);
        else
            break;
    }
    if (!id.startsWith(u"session_"_s) || id.size() < 20 || id.size() > 64)
        return std::nullopt;
    return sessionURLPrefix + id;
}

std::optional<QString> RemoteControlRun::start(const std::optional<QString>& executable,
                                               const QStringList& arguments,
                                               const QMap<QString, QString>& environment)
{
    if (!executable)
        return u"claude CLI를 찾지 못했습니다"_s;
    auto* process = new PseudoTerminalProcess(this);
    const auto started = process->start({*executable, arguments, environment, m_cwd, 40, 160});
    if (!started) {
        delete process;
        if (started.error().kind == PseudoTerminalProcess::Failure::terminal)
            return u"PTY를 열지 못했습니다(errno "_s + QString::number(started.error().error) + u")"_s;
        return u"대화형 세션을 띄우지 못했습니다: "_s + started.error().description;
    }
    m_process = process;
    connect(process, &PseudoTerminalProcess::output, this, &RemoteControlRun::takeOutput);
    connect(process, &PseudoTerminalProcess::finished, this, &RemoteControlRun::handleTermination);

    // Polls the boot clock, so a machine asleep counts and tests can move the clock.
    cancelConnectWatchdog();
    const qint64 deadline = Clock::bootMillis() + qint64(connectTimeout.count()) * 1000;
    m_connectWatchdog = new QTimer(this);
    m_connectWatchdog->setInterval(1000);
    connect(m_connectWatchdog, &QTimer::timeout, this, [this, deadline] {
        if (Clock::bootMillis() < deadline)
            return;
        cancelConnectWatchdog();
        if (!m_sessionURL && isRunning())
            m_process->terminate();
    });
    m_connectWatchdog->start();
    return std::nullopt;
}

void RemoteControlRun::takeOutput(const QByteArray& bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString decoded = decode(bytes);
    m_output += decoded;
    // Read on the main thread, so the address is noted at once, before a termination read later.
    if (const std::optional<QString> url = sessionURL(m_output))
        noteSessionURL(*url);
    if (m_output.size() > 4096)
        m_output = m_output.right(1024);
    m_tail += decoded;
    if (m_tail.size() > 32768) {
        m_tail = m_tail.right(16384);
        // The cut may fall inside a line or an escape sequence: reading starts at the next line.
        m_tail.remove(0, m_tail.indexOf(u'\n') + 1);
    }
}

void RemoteControlRun::noteSessionURL(const QString& url)
{
    if (m_sessionURL)
        return;
    cancelConnectWatchdog();
    m_sessionURL = url;
    if (onSessionURL)
        onSessionURL(url);
}

void RemoteControlRun::handleTermination(int exitCode)
{
    if (!m_process)
        return;
    m_process->deleteLater();
    m_process = nullptr;
    cancelConnectWatchdog();
    if (onTerminate)
        onTerminate(Termination{exitCode, m_sessionURL, m_transcriptPath, lastMessage(m_tail),
                                exitCode == 2 && m_tail.isEmpty()});
}

QString RemoteControlRun::lastMessage(const QString& output)
{
    const QStringList lines = TerminalText::drawnLines(output);
    const auto hasWords = [](const QString& line) {
        return std::any_of(line.begin(), line.end(), [](QChar c) { return c.isLetterOrNumber(); });
    };
    // The last run of lines with words; a line drawn without any (art, a rule, a box's edge) ends a run,
    // a blank one does not.
    QStringList kept;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->simplified();
        if (line.isEmpty())
            continue;
        if (!hasWords(line)) {
            if (kept.isEmpty())
                continue;
            break;
        }
        kept.prepend(line);
    }
    QString joined = kept.join(QStringLiteral(" / "));
    constexpr qsizetype limit = 300;
    if (joined.size() > limit)
        joined = joined.left(limit) + QStringLiteral("…");
    return joined;
}

void RemoteControlRun::cancelConnectWatchdog()
{
    // Also called from the watchdog's own timeout: it goes once control is back in the event loop.
    if (QTimer* watchdog = std::exchange(m_connectWatchdog, nullptr)) {
        watchdog->stop();
        watchdog->deleteLater();
    }
}
