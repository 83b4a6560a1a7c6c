#include "FaultRuntime.h"

#include <core/storage/AppPaths.h>
#include <core/storage/StateFileWriter.h>

#include <support/TempHome.h>
#include <support/Wait.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

FaultRuntime::FaultRuntime(const QString& home)
    : appSupport(AppPaths::appSupportDir()), auditPath(home + u"/logs/audit.log"_s),
      preferences(std::make_unique<Preferences>(home + u"/prefs/vorn.conf"_s))
{}

FaultRuntime::~FaultRuntime()
{
    runtime.reset();
}

QString FaultRuntime::statePath(const QString& name) const
{
    return QDir(appSupport).filePath(name);
}

bool FaultRuntime::writeCatalog(const QList<ProjectCatalogEntry>& projects) const
{
    QDir().mkpath(appSupport);
    QFile catalog(statePath(u"projects.json"_s));
    if (!catalog.open(QIODevice::WriteOnly))
        return false;
    QJsonArray list;
    for (const ProjectCatalogEntry& project : projects)
        list.append(project.toJson());
    catalog.write(QJsonDocument(list).toJson());
    return true;
}

Runtime& FaultRuntime::make()
{
    runtime.reset();
    alerts.clear();
    QFile::remove(auditPath);
    QDir().mkpath(QFileInfo(auditPath).absolutePath());
    logger = std::make_unique<AuditLogger>(auditPath);
    runtime =
        std::make_unique<Runtime>(*logger, statePath(u"projects.json"_s), statePath(u"schedules.json"_s),
                                  statePath(u"rate-limits.json"_s), statePath(u"accounts.json"_s));
    runtime->setPreferences(preferences.get());
    runtime->presentAlert = [this](const QString& title, const QString& text, const QStringList&) {
        alerts.append(title + u"\n"_s + text);
        return 0;
    };
    runtime->scheduleSupervisor().loadSchedules();
    (void)runtime->projectService().catalog().load();
    return *runtime;
}

QStringList FaultRuntime::auditLines() const
{
    QStringList lines;
    // Audit lines are appended off the main thread.
    StateFileWriter::waitForPath(auditPath, TestWait::defaultTimeoutMs);
    const QString text = QString::fromUtf8(TempHome::readFile(auditPath));
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.section(u'\t', 1));
    return lines;
}
