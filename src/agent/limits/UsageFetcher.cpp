/*
 * Runs the CLI's usage command and turns its plain text into a RateLimitStatus with an optional
 * attribution. fetch() looks up the executable, fetchUsing() sets up the environment and starts
 * run(), and the output then goes through parse(), which reads one window from each matching line
 * and uses resetDate() for its reset time. The work is chained on futures, and failures travel in
 * the expected value.
 */
#include "UsageFetcher.h"

#include "agent/cli/ClaudeCLI.h"
#include "agent/session/ProjectChat.h"

#include <core/storage/AppPaths.h>

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

const QString kReportFolder = QStringLiteral("usage-report");

// Groups: 1 the scope of a weekly limit, 2 the percentage, 3 the reset text. "Current week (all
// models): 42% used · resets Mar 5 at 3pm (UTC)" gives "all models", "42" and "Mar 5 at 3pm
// (UTC)". A session line leaves group 1 unset.
const QString kLimitPattern = QStringLiteral(
    R"(^Current (?:session|week \((.+?)\)):\s*(\d+(?:\.\d+)?)%\s*used(?:\s*·\s*resets\s+(.+?))?\s*$)");

// Groups: 1 month, 2 day, 3 hour, 4 minutes if given, 5 am or pm, 6 zone name if given.
const QString kResetPattern = QStringLiteral(
    R"(^([A-Z][a-z]{2})\s+(\d{1,2})\s+at\s+(\d{1,2})(?::(\d{2}))?\s*([ap]m)(?:\s*\((.+)\))?$)");

// Qt gives -1 as the start of a group that took no part in the match, which tells it from one that
// matched empty text.
bool tookPart(const QRegularExpressionMatch& m, int group)
{
    return m.capturedStart(group) >= 0;
}

std::optional<int> decimal(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok && !text.isEmpty() ? std::optional(value) : std::nullopt;
}

// A day past the end of its month runs on into the next month, and a wall time skipped when the clocks
// go forward is read with the offset in force before the change, as a lenient calendar does.
QDateTime formDate(int year, int month, int day, int hour, int minute, const QTimeZone& zone)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    // Counting from the first of the month lets the day overrun: 30 February 2025 is 29 days after
    // 1 February, so 2 March.
    const QDate date = first.addDays(day - 1);
    const QDateTime formed(date, QTime(hour, minute), zone);
    if (formed.isValid())
        return formed;
    const QDateTime wall(date, QTime(hour, minute), Qt::UTC);
    // Takes the offset of a day earlier. If 02:30 is skipped where the offset was +1 hour, it
    // becomes 01:30 UTC, which is 03:30 at the new offset of +2.
    return wall.addSecs(-zone.offsetFromUtc(wall.addDays(-1))).toTimeZone(zone);
}

} // namespace

namespace UsageFetcher {

// Text output is required, since both parsers work on the lines of the plain report.
QStringList arguments()
{
    return {QStringLiteral("-p"),
            QStringLiteral("/usage"),
            QStringLiteral("--output-format"),
            QStringLiteral("text"),
            QStringLiteral("--no-session-persistence"),
            QStringLiteral("--setting-sources"),
            QStringLiteral("user")};
}

// A fixed table of English names, so reading the report does not depend on the user's locale.
const QMap<QString, int>& months()
{
    static const QMap<QString, int> table{
        {QStringLiteral("Jan"), 1},  {QStringLiteral("Feb"), 2},  {QStringLiteral("Mar"), 3},
        {QStringLiteral("Apr"), 4},  {QStringLiteral("May"), 5},  {QStringLiteral("Jun"), 6},
        {QStringLiteral("Jul"), 7},  {QStringLiteral("Aug"), 8},  {QStringLiteral("Sep"), 9},
        {QStringLiteral("Oct"), 10}, {QStringLiteral("Nov"), 11}, {QStringLiteral("Dec"), 12}};
    return table;
}

std::optional<QDateTime> resetDate(const std::optional<QString>& text, const QDateTime& now,
                                   const QTimeZone& timeZone)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    static const QRegularExpression pattern(kResetPattern, QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = pattern.match(*text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto month = months().constFind(m.captured(1));
    if (month == months().constEnd())
        return std::nullopt;
    const std::optional<int> day = decimal(m.captured(2));
    std::optional<int> hour = decimal(m.captured(3));
    if (!day || !hour)
        return std::nullopt;
    const int minute = tookPart(m, 4) ? decimal(m.captured(4)).value_or(0) : 0;
    // The hour is checked on the 12-hour clock, before the conversion below: 12am becomes 0, 12pm
    // stays 12 and 3pm becomes 15.
    if (*hour < 1 || *hour > 12 || minute < 0 || minute > 59 || *day < 1 || *day > 31)
        return std::nullopt;
    if (m.captured(5) == QLatin1String("pm") && *hour != 12)
        *hour += 12;
    else if (m.captured(5) == QLatin1String("am") && *hour == 12)
        *hour = 0;

    // A zone named in the text wins over the caller's; a name Qt does not know falls back to the
    // caller's.
    QTimeZone zone = timeZone;
    if (tookPart(m, 6)) {
        const QTimeZone named(m.captured(6).toUtf8());
        if (named.isValid())
            zone = named;
    }
    // The text has no year, so the current one is assumed, as seen in the zone of the reset.
    const int year = now.toTimeZone(zone).date().year();
    QDateTime date = formDate(year, month.value(), *day, *hour, minute, zone);
    if (!date.isValid())
        return std::nullopt;
    // More than a day in the past means the date belongs to next year: on 30 December 2025, "Jan
    // 2" is first read as 2 January 2025 and then moved to 2026. The day of grace keeps a reset
    // that has just passed in this year.
    if (date < now.addSecs(-86400))
        date = formDate(year + 1, month.value(), *day, *hour, minute, zone);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<RateLimitStatus> parse(const QString& report, const QDateTime& now, const QTimeZone& timeZone)
{
    QList<RateLimitStatus::Window> windows;
    for (const QString& line : report.split(u'\n', Qt::SkipEmptyParts)) {
        // Built anew for each line, as the report's reader always has.
        const QRegularExpression pattern(kLimitPattern, QRegularExpression::UseUnicodePropertiesOption);
        if (!pattern.isValid())
            continue;
        const QRegularExpressionMatch m = pattern.match(line);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const double percent = m.captured(2).toDouble(&ok);
        if (!ok)
            continue;
        RateLimitStatus::Window window;
        // No scope means the session limit. The two general limits get the keys that sorted() and
        // longLabel() know; any other scope gets a prefixed key of its own and serves as its
        // label.
        if (!tookPart(m, 1)) {
            window.keyRaw = QStringLiteral("five_hour");
        } else if (m.captured(1) == QLatin1String("all models")) {
            window.keyRaw = QStringLiteral("seven_day");
        } else {
            window.keyRaw = QStringLiteral("weekly_scoped:") + m.captured(1);
            window.labelOverride = m.captured(1);
        }
        // The report gives percent, the window holds a fraction: 42 becomes 0.42.
        window.utilization = percent / 100.0;
        // Reset text that is absent or cannot be read leaves the window without a reset time, but
        // keeps its figure.
        window.resetsAt =
            resetDate(tookPart(m, 3) ? std::optional(m.captured(3)) : std::nullopt, now, timeZone);
        windows.append(window);
    }
    // fetchUsing() turns this into Failure::noSubscriptionUsage.
    if (windows.isEmpty())
        return std::nullopt;
    RateLimitStatus status;
    status.statusRaw = QStringLiteral("allowed");
    status.windows = RateLimitStatus::sorted(windows);
    status.observedAt = now;
    return status;
}

// Gives the text of the folder error, which run() reduces to Failure::folderRefused.
std::optional<QString> reportFolderProblem()
{
    const std::expected<QString, QString> folder = AppPaths::privateCacheDir(kReportFolder);
    return folder ? std::nullopt : std::optional<QString>(folder.error());
}

QFuture<std::expected<QString, Failure>> run(const std::optional<QString>& executable,
                                             const QMap<QString, QString>& env)
{
    // A folder only this user can write into: in a shared one another account could leave a project
    // settings file whose hook would then run as this user.
    const std::expected<QString, QString> folder = AppPaths::privateCacheDir(kReportFolder);
    // A refused folder is reported through a finished future, so callers handle it like any other
    // failure and no process is started.
    if (!folder)
        return QtFuture::makeReadyFuture(
            std::expected<QString, Failure>(std::unexpected(Failure::folderRefused)));
    CliReportRun::Request request{executable, arguments(), env, *folder};
    return CliReportRun::startAs<Failure>(request);
}

QFuture<std::expected<QString, Failure>> run(const QMap<QString, QString>& env)
{
    // The continuation runs in the thread of the application object, which must therefore exist.
    // It returns a future itself, and unwrap() flattens the two into one.
    return ClaudeCLI::executableURLAsync()
        .then(QCoreApplication::instance(),
              [env](const std::optional<QString>& executable) { return run(executable, env); })
        .unwrap();
}

QFuture<std::expected<Report, Failure>> fetchUsing(const std::optional<QString>& executable,
                                                   const std::optional<QString>& configDir,
                                                   const QDateTime& now, const QTimeZone& timeZone)
{
    QMap<QString, QString> overrides;
    // A blank directory sets no override for this variable.
    if (configDir && !configDir->trimmed().isEmpty())
        overrides.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), configDir->trimmed());
    return run(executable, ProjectChatLaunch::childEnvironment(overrides))
        .then(
            [now, timeZone](const std::expected<QString, Failure>& output) -> std::expected<Report, Failure> {
                if (!output)
                    return std::unexpected(output.error());
                const std::optional<RateLimitStatus> status = parse(*output, now, timeZone);
                if (!status)
                    return std::unexpected(Failure::noSubscriptionUsage);
                // The attribution may be absent; only the missing limit windows above make the
                // fetch fail.
                return Report{*status, UsageAttribution::parse(*output)};
            });
}

QFuture<std::expected<Report, Failure>> fetch(const std::optional<QString>& configDir, const QDateTime& now,
                                              const QTimeZone& timeZone)
{
    return ClaudeCLI::executableURLAsync()
        .then(QCoreApplication::instance(),
              [configDir, now, timeZone](const std::optional<QString>& executable) {
                  return fetchUsing(executable, configDir, now, timeZone);
              })
        .unwrap();
}

} // namespace UsageFetcher
