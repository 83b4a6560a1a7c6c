#include "CliChild.h"

#include "RealClaude.h"
#include "support/Wait.h"

#include <QDir>
#include <QJsonDocument>

CliChild::CliChild(QObject* parent) : QObject(parent)
{
    connect(&m_child, &ChildProcess::outputLine, this, [this](quint64, const QString& line) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            m_records.push_back(doc.object());
        else
            m_undecoded.append(line);
    });
    connect(&m_child, &ChildProcess::errorLine, this,
            [this](quint64, const QString& line) { m_errorLines.append(line); });
    connect(&m_child, &ChildProcess::finished, this,
            [this](quint64, const ChildProcess::Exit& exit) { m_exit = exit; });
}

std::expected<void, QString> CliChild::start(const QString& executable, quint16 backendPort,
                                             const QStringList& extra)
{
    if (!m_root.isValid())
        return std::unexpected(QStringLiteral("no temporary folder"));
    QDir().mkpath(home() + QStringLiteral("/.claude"));
    QDir().mkpath(project());
    ChildProcess::Setup setup;
    setup.program = executable;
    setup.arguments = RealClaude::sessionArguments(extra);
    setup.environment = RealClaude::environment(home(), backendPort);
    setup.workingDirectory = project();
    setup.stdinIsChannel = true;
    setup.timeoutMs = 120'000;
    return m_child.start(setup);
}

void CliChild::sendJson(const QJsonObject& record)
{
    m_child.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}

void CliChild::sendUser(const QString& text)
{
    sendJson({{QStringLiteral("type"), QStringLiteral("user")},
              {QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                      {QStringLiteral("content"), text}}}});
}

std::vector<QJsonObject> CliChild::recordsOf(const QString& type, const QString& subtype) const
{
    std::vector<QJsonObject> out;
    for (const QJsonObject& record : m_records) {
        if (record.value(QStringLiteral("type")).toString() != type)
            continue;
        if (!subtype.isEmpty() && record.value(QStringLiteral("subtype")).toString() != subtype)
            continue;
        out.push_back(record);
    }
    return out;
}

std::optional<QJsonObject> CliChild::waitFor(const std::function<bool(const QJsonObject&)>& match, int count,
                                             int timeoutMs)
{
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

QJsonObject CliChild::allow(const QJsonObject& controlRequest)
{
    const QJsonObject request = controlRequest.value(QStringLiteral("request")).toObject();
    return {{QStringLiteral("type"), QStringLiteral("control_response")},
            {QStringLiteral("response"),
             QJsonObject{
                 {QStringLiteral("subtype"), QStringLiteral("success")},
                 {QStringLiteral("request_id"), controlRequest.value(QStringLiteral("request_id"))},
                 {QStringLiteral("response"),
                  QJsonObject{{QStringLiteral("behavior"), QStringLiteral("allow")},
                              {QStringLiteral("updatedInput"), request.value(QStringLiteral("input"))}}}}}};
}

QJsonObject CliChild::deny(const QJsonObject& controlRequest, const QString& message)
{
    return {{QStringLiteral("type"), QStringLiteral("control_response")},
            {QStringLiteral("response"),
             QJsonObject{{QStringLiteral("subtype"), QStringLiteral("success")},
                         {QStringLiteral("request_id"), controlRequest.value(QStringLiteral("request_id"))},
                         {QStringLiteral("response"),
                          QJsonObject{{QStringLiteral("behavior"), QStringLiteral("deny")},
                                      {QStringLiteral("message"), message}}}}}};
}
