#pragma once
// A controller in a temporary home: its state files in the application-support folder, its audit log
// readable as lines, its notice flags in a private preferences file.

#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <runtime/Runtime.h>

#include "support/TempHome.h"

#include <QString>
#include <QStringList>
#include <memory>

class RuntimeFixture {
public:
    RuntimeFixture();
    ~RuntimeFixture();

    // Writes a file into the application-support folder; returns its path.
    QString writeState(const QString& name, const QByteArray& contents) const;
    QString statePath(const QString& name) const;

    // Builds the controller (after the test has laid out its files).
    Runtime& make(AuditLogger::WriteFunction write = {});

    // The audit log's lines without their time column: "info\tstarted (in-app only)".
    QStringList auditLines() const;
    // What a start with no messenger tokens writes: the started line, where the tokens come from, then one
    // line per messenger.
    static QStringList plainStartLines();

    TempHome home;
    QString appSupport;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
};
