/*
 * Sets up what a view test needs before a controller exists: environment variables, an empty
 * project list and a terminal script that records its calls. A test then lays out accounts and
 * cached limits on disk, and make() builds the logger and the Runtime over those same paths, so
 * the order matters. The remaining helpers poll the account service until its background work has
 * ended, or read back files that the run left behind.
 */
#include "StatusUiFixture.h"

#include <agent/limits/RateLimitCache.h>
#include <core/storage/AppPaths.h>
#include <core/storage/StateFileWriter.h>

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QWidget>

using namespace Qt::StringLiterals;

const QStringList StatusUiFixture::usageReport = {u"out Current session: 12% used · resets Oct 9 at 3pm"_s,
                                                  u"out Current week (all models): 81% used"_s,
                                                  u"out "_s,
                                                  u"out What's contributing to your limits"_s,
                                                  u"out Opus · 60%"_s,
                                                  u"out   Long sessions"_s};

// home is declared before fake in the class, so it is already built when it is passed here.
StatusUiFixture::StatusUiFixture() : fake(home)
{
    home.setEnv("VORN_SECRETS_FILE", std::nullopt);
    QDir().mkpath(AppPaths::appSupportDir());
    QFile catalog(statePath(u"projects.json"_s));
    if (catalog.open(QIODevice::WriteOnly))
        catalog.write("[]");
    catalog.close();
    // The stand-in terminal writes down its arguments and the account folder it was given, then ends.
    const QString terminal = home.writeFile(
        u"bin/fake-terminal"_s, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/terminal.args\"\n"
                                "printf '%s\\n' \"$CLAUDE_CONFIG_DIR\" >> \"$HOME/terminal.env\"\n");
    // setPermissions replaces the whole set, so read and write are named again beside the execute
    // bit that lets the script be started.
    QFile::setPermissions(terminal, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    home.setEnv("TERMINAL", terminal.toUtf8());
    preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
}

StatusUiFixture::~StatusUiFixture()
{
    // Null when the test never called make(). The Runtime was handed the logger by reference and
    // the preferences as a raw pointer, so it goes first; members are destroyed after this body,
    // so the home is still there during the spin.
    if (runtime) {
        runtime->stop();
        runtime.reset();
    }
    TestWait::spin(20);
}

QString StatusUiFixture::statePath(const QString& name) const
{
    return QDir(AppPaths::appSupportDir()).filePath(name);
}

Runtime& StatusUiFixture::make(bool cliInstalled)
{
    logger = std::make_unique<AuditLogger>(statePath(u"audit.log"_s));
    runtime =
        std::make_unique<Runtime>(*logger, statePath(u"projects.json"_s), statePath(u"schedules.json"_s),
                                  statePath(u"rate-limits.json"_s), statePath(u"accounts.json"_s));
    runtime->setPreferences(preferences.get());
    const std::optional<QString> executable =
        cliInstalled ? std::optional<QString>(fake.executable()) : std::nullopt;
    // The lambda outlives this call, so it holds its own copy of the path; an empty optional plays
    // a machine without the CLI.
    runtime->accountService().claudeExecutableLookup = [executable] { return executable; };
    // As in a running app, the one CLI lookup has ended before the views are built.
    (void)runtime->accountService().isClaudeInstalled();
    TestWait::until([this] { return !runtime->accountService().claudeLookupPending(); });
    return *runtime;
}

void StatusUiFixture::cacheStatus(const RateLimitStatus& status,
                                  const std::optional<QString>& accountId) const
{
    const RateLimitCache cache{statePath(u"rate-limits.json"_s)};
    (void)cache.save(status, accountId);
}

void StatusUiFixture::writeProfile(const QString& folder, const QString& name, const QString& tier) const
{
    QDir().mkpath(folder);
    QFile file(folder + u"/.claude.json"_s);
    // Name and tier go in without JSON escaping, so they must hold no quotes or backslashes.
    if (file.open(QIODevice::WriteOnly))
        file.write(u"{\"oauthAccount\":{\"displayName\":\"%1\",\"emailAddress\":\"%1@example.com\","
                   u"\"organizationName\":\"Studio\",\"organizationRateLimitTier\":\"%2\"}}"_s.arg(name, tier)
                       .toUtf8());
}

QStringList StatusUiFixture::auditLines() const
{
    QStringList lines;
    // Audit lines are appended off the main thread.
    StateFileWriter::waitForPath(statePath(u"audit.log"_s), TestWait::defaultTimeoutMs);
    const QString text = QString::fromUtf8(TempHome::readFile(statePath(u"audit.log"_s)));
    // Drops the first tab-separated field: of three fields the last two stay, with the tab between
    // them.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.section(u'\t', 1));
    return lines;
}

QStringList StatusUiFixture::terminalArguments() const
{
    // The script appends one argument per line, so several runs follow one another here, and an
    // empty argument is lost.
    return QString::fromUtf8(TempHome::readFile(home.path() + u"/terminal.args"_s))
        .split(u'\n', Qt::SkipEmptyParts);
}

QString StatusUiFixture::terminalConfigDir() const
{
    return QString::fromUtf8(TempHome::readFile(home.path() + u"/terminal.env"_s)).trimmed();
}

void StatusUiFixture::gallery(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    // Layouts settle and deferred deletions happen in the event loop, as before the screen draws.
    EXPECT_TRUE(TestWait::laidOut(widget)) << name.toStdString();
    // The widget is drawn even when no folder is set, so painting is exercised in every run and
    // only the saving is optional.
    const QImage picture = widget->grab().toImage();
    if (!folder.isEmpty())
        picture.save(QDir(folder).filePath(name + u".png"_s));
}

bool StatusUiFixture::profileLoads() const
{
    (void)runtime->accountService().activeAccountProfile();
    return TestWait::until([this] { return !runtime->accountService().activeAccountProfileLoading(); });
}

bool StatusUiFixture::fetchEnds() const
{
    // This is also true when no fetch is running at all, so the test has to start one before it
    // waits.
    return TestWait::until([this] { return !runtime->accountService().rateLimitFetching(); });
}

RateLimitStatus statusWith(const QList<std::pair<QString, double>>& windows, const QDateTime& observedAt,
                           qint64 resetInSeconds)
{
    RateLimitStatus status;
    // Every window gets the same reset time, counted from observedAt and not from the current
    // clock; the default of 3600 puts it one hour later.
    for (const auto& [key, used] : windows)
        status.windows.append({key, used, observedAt.addSecs(resetInSeconds), std::nullopt, std::nullopt});
    status.observedAt = observedAt;
    return status;
}
