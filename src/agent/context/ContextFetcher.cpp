/*
 * Builds the arguments of a one-off CLI run, starts it and reads its answer. run() yields the raw
 * output or a Failure, and parse() takes that output in a separate step: it unwraps the JSON
 * envelope and hands the markdown inside to ContextBaseline::parse. An empty result from parse()
 * carries no reason.
 */
#include "ContextFetcher.h"

#include "agent/cli/ClaudeCLI.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace ContextFetcher {

QString failureText(Failure failure)
{
    switch (failure) {
    case Failure::notInstalled:
        return QStringLiteral("claude CLI를 찾지 못했습니다");
    case Failure::launch:
        return QStringLiteral("claude를 실행하지 못했습니다");
    case Failure::timedOut:
        return QStringLiteral("컨텍스트 확인이 시간 안에 끝나지 않았습니다");
    case Failure::failed:
        return QStringLiteral("컨텍스트 확인이 실패했습니다 — claude가 아무것도 출력하지 않고 끝났습니다");
    case Failure::unreadable:
        // Leaves the switch for the text below, which also serves a value outside the enumeration.
        break;
    }
    return QStringLiteral("컨텍스트 분해를 읽지 못했습니다 — CLI 출력 모양이 바뀌었을 수 있습니다");
}

// Asks for one non-interactive answer as JSON, the form parse() expects, without saving the run as
// a session.
QStringList arguments(ClaudeModel model)
{
    return {QStringLiteral("-p"),
            QStringLiteral("/context"),
            QStringLiteral("--output-format"),
            QStringLiteral("json"),
            QStringLiteral("--no-session-persistence"),
            QStringLiteral("--model"),
            model.rawValue()};
}

QFuture<std::expected<QString, Failure>> run(const std::optional<QString>& executable, const QString& cwd,
                                             const QStringList& args, const QMap<QString, QString>& env)
{
    return CliReportRun::startAs<Failure>({executable, args, env, cwd});
}

// The application object must exist, since it is the context that moves the continuation to its
// thread.
QFuture<std::expected<QString, Failure>> run(const QString& cwd, const QStringList& args,
                                             const QMap<QString, QString>& env)
{
    // The report run lives on the main thread's event loop, whatever thread found the executable.
    return ClaudeCLI::executableURLAsync()
        .then(QCoreApplication::instance(),
              [cwd, args, env](const std::optional<QString>& executable) {
                  // Returns a future from within a continuation; unwrap() flattens the two, so
                  // callers wait for the report and not just for the lookup.
                  return run(executable, cwd, args, env);
              })
        .unwrap();
}

std::optional<ContextBaseline> parse(const QString& json, const QDateTime& now)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject answer = doc.object();
    const QJsonValue isError = answer.value(QLatin1String("is_error"));
    // Checked before the result, whose text could otherwise be taken for a report. A missing or
    // non-boolean flag counts as no error.
    if (isError.isBool() && isError.toBool())
        return std::nullopt;
    const QJsonValue result = answer.value(QLatin1String("result"));
    if (!result.isString())
        return std::nullopt;
    return ContextBaseline::parse(result.toString(), now);
}

} // namespace ContextFetcher
