/*
 * Builds a controller inside a temporary home and reads its traces back. The constructor prepares
 * the folders and preferences, the test lays out state files, and make() then creates the logger
 * before the runtime that refers to it. Teardown runs the other way round.
 */
#include "RuntimeFixture.h"

#include <core/process/ChildRegistry.h>
#include <core/storage/AppPaths.h>
#include <core/storage/StateFileWriter.h>

#include "support/Wait.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

RuntimeFixture::RuntimeFixture()
{
    // As the application's start makes it.
    AppPaths::prepare();
    appSupport = AppPaths::appSupportDir();
    preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
}

RuntimeFixture::~RuntimeFixture()
{
    // Destroyed by hand, ahead of the members, so that the wait below runs after the controller
    // has let go of its children and while the home still exists.
    runtime.reset();
    // The children asked to end have ended and been reaped before the home goes away.
    TestWait::until([] { return ChildRegistry::count() == 0; }, TestWait::childTimeoutMs);
}

QString RuntimeFixture::statePath(const QString& name) const
{
    return QDir(appSupport).filePath(name);
}

// Missing parent folders are created and earlier contents replaced. The path is returned even if
// the file could not be opened.
QString RuntimeFixture::writeState(const QString& name, const QByteArray& contents) const
{
    const QString path = statePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
    return path;
}

Runtime& RuntimeFixture::make(AuditLogger::WriteFunction write)
{
    logger = std::make_unique<AuditLogger>(statePath(u"audit.log"_s), std::move(write));
    runtime =
        std::make_unique<Runtime>(*logger, statePath(u"projects.json"_s), statePath(u"schedules.json"_s),
                                  statePath(u"rate-limits.json"_s), statePath(u"accounts.json"_s));
    runtime->setPreferences(preferences.get());
    return *runtime;
}

QStringList RuntimeFixture::plainStartLines()
{
    return {
        u"info\tstarted (in-app only)"_s,
        u"info\tmessenger tokens: SLACK_BOT_TOKEN not set, SLACK_APP_TOKEN not set, TELEGRAM_BOT_TOKEN not set"_s,
        u"info\tSlack tokens not configured; Slack disabled"_s,
        u"info\tTelegram token not configured; Telegram disabled"_s};
}

QStringList RuntimeFixture::auditLines() const
{
    QStringList lines;
    // Audit lines are appended off the main thread.
    StateFileWriter::waitForPath(statePath(u"audit.log"_s), TestWait::defaultTimeoutMs);
    const QString text = QString::fromUtf8(TempHome::readFile(statePath(u"audit.log"_s)));
    // Keeps everything after the first tab, so "time\tinfo\tlate" becomes "info\tlate".
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.section(u'\t', 1));
    return lines;
}
