#pragma once
// A controller whose state files live in the test's home (the application-support folder, which a test may
// mount a small disk over) and whose audit log lives outside it, so a full state disk still leaves the
// audit line to read. Alerts are collected instead of shown.

#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <runtime/Runtime.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class FaultRuntime {
public:
    explicit FaultRuntime(const QString& home);
    ~FaultRuntime();

    QString statePath(const QString& name) const;
    // Writes the project catalog the controller will read; false when the file could not be opened.
    bool writeCatalog(const QList<ProjectCatalogEntry>& projects) const;
    // Builds the controller anew over the files as they are, with schedules and projects loaded.
    Runtime& make();
    // The audit lines without their time column.
    QStringList auditLines() const;

    QString appSupport;
    QString auditPath;
    QStringList alerts;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
};
