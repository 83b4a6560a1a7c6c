/*
 * Runs one child process at a time inside a temporary home and project folder and sorts what it
 * prints into lists a test can query. A start call checks that no child is running, empties those
 * lists, creates a new ChildProcess and connects its signals before launching it. From then on the
 * connected lambdas fill the line, record and exit members as signals arrive. The wait methods
 * poll those same members through TestWait::until, so a record that came in before the wait began
 * counts too.
 */
#include "CliChild.h"

#include "RealClaude.h"
#include "support/Wait.h"

#include <agent/session/ProjectChatRecords.h>

#include <QDir>
#include <QJsonDocument>

CliChild::CliChild(QObject* parent) : QObject(parent) {}

std::expected<void, QString> CliChild::start(const QString& executable, quint16 backendPort,
                                             const QStringList& extra)
{
    return startWithArguments(executable, backendPort, RealClaude::sessionArguments(extra));
}

std::expected<void, QString> CliChild::startWithArguments(const QString& executable, quint16 backendPort,
                                                          const QStringList& arguments)
{
    if (!m_root.isValid())
        return std::unexpected(QStringLiteral("no temporary folder"));
    // Assigning m_child below destroys the old object, so a child that still runs is refused
    // instead of being replaced.
    if (m_child && m_child->isRunning())
        return std::unexpected(QStringLiteral("the previous child still runs"));
    m_records.clear();
    m_lines.clear();
    m_errorLines.clear();
    m_undecoded.clear();
    m_exit.reset();
    // The assignment destroys the previous ChildProcess and its connections with it, so no late
    // signal of an earlier run can reach the lists cleared above.
    m_child = std::make_unique<ChildProcess>();
    connect(m_child.get(), &ChildProcess::outputLine, this, [this](quint64, const QString& line) {
        // The raw line is kept whatever it holds, then goes to exactly one of the other two lists.
        // A line such as [1] is valid JSON but no object, so it lands in m_undecoded.
        m_lines.append(line);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            m_records.push_back(doc.object());
        else
            m_undecoded.append(line);
    });
    connect(m_child.get(), &ChildProcess::errorLine, this,
            [this](quint64, const QString& line) { m_errorLines.append(line); });
    connect(m_child.get(), &ChildProcess::finished, this,
            [this](quint64, const ChildProcess::Exit& exit) { m_exit = exit; });
    // mkpath also succeeds on a folder that exists, so a second start keeps the files the first
    // child left there.
    QDir().mkpath(home() + QStringLiteral("/.claude"));
    QDir().mkpath(project());
    ChildProcess::Setup setup;
    setup.program = executable;
    setup.arguments = arguments;
    setup.environment = RealClaude::environment(home(), backendPort);
    setup.workingDirectory = project();
    setup.stdinIsChannel = true;
    setup.timeoutMs = 120'000;
    return m_child->start(setup);
}

void CliChild::closeStdin()
{
    if (m_child)
        m_child->closeStdin();
}

void CliChild::terminate()
{
    if (m_child)
        m_child->terminate();
}

qint64 CliChild::processId() const
{
    // 0 means that no child was ever started.
    return m_child ? m_child->processId() : 0;
}

void CliChild::sendLine(const QString& line)
{
    if (m_child)
        m_child->write(line.endsWith(u'\n') ? line.toUtf8() : line.toUtf8() + '\n');
}

void CliChild::sendUser(const QString& text)
{
    sendLine(ProjectChatRecords::encodeUserMessage(text));
}

std::vector<QJsonObject> CliChild::recordsOf(const QString& type, const QString& subtype) const
{
    std::vector<QJsonObject> out;
    for (const QJsonObject& record : m_records) {
        if (record.value(QStringLiteral("type")).toString() != type)
            continue;
        // An empty subtype lets every record of the type through, those without a subtype
        // included.
        if (!subtype.isEmpty() && record.value(QStringLiteral("subtype")).toString() != subtype)
            continue;
        out.push_back(record);
    }
    return out;
}

std::optional<QJsonObject> CliChild::waitFor(const std::function<bool(const QJsonObject&)>& match, int count,
                                             int timeoutMs)
{
    // Each poll counts again from the first record, so seen starts at 0 every time. With count 2
    // and three matches already stored, the scan stops at the second, and that one is returned,
    // not the newest. A timeout gives nullopt even when some records matched. The count must be at
    // least 1, because seen is raised before it is compared.
    std::optional<QJsonObject> last;
    auto enough = [&] {
        int seen = 0;
        for (const QJsonObject& record : m_records) {
            if (match(record)) {
                last = record;
                if (++seen == count)
                    return true;
            }
        }
        return false;
    };
    if (TestWait::until(enough, timeoutMs))
        return last;
    return std::nullopt;
}

std::optional<QJsonObject> CliChild::waitForType(const QString& type, const QString& subtype, int count,
                                                 int timeoutMs)
{
    return waitFor(
        [&](const QJsonObject& record) {
            return record.value(QStringLiteral("type")).toString() == type &&
                   (subtype.isEmpty() || record.value(QStringLiteral("subtype")).toString() == subtype);
        },
        count, timeoutMs);
}

bool CliChild::waitForExit(int timeoutMs)
{
    return TestWait::until([this] { return m_exit.has_value(); }, timeoutMs);
}
