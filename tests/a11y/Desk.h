#pragma once
// The application's scenes over a real controller in a temporary home: one project "web" that is a git
// repository of three commits, with an issue folder of two issues, and the scripted stand-in `claude`.
// Windows are opened through the application's window registry, as its menus open them.

#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <runtime/Runtime.h>
#include <ui/shell/DrovikScenes.h>

#include "support/DialogAnswers.h"
#include "support/FakeClaude.h"
#include "support/TempHome.h"

#include <memory>

class Desk {
public:
    Desk();
    ~Desk();

    QWidget* open(const QString& windowId, const std::optional<QString>& value = std::nullopt);

    DialogAnswers dialogs;
    TempHome home;
    FakeClaude fake{home};
    QString project;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<DrovikScenes> scenes;
};
