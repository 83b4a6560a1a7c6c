// Every test that builds the whole application (DrovikApp) runs under the guard of its projects' folders:
// from the moment an application is built until the last one is gone, a call below the folder of a project
// in its catalog, made by any thread but that folder's lane, fails the test, naming the call, its thread and
// where it was made from. Only a folder's lane may wait for it: anything else caught in a mount that stopped
// answering holds up what has nothing to do with that project.

#include "HangShim.h"

#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <runtime/ProjectService.h>
#include <runtime/Runtime.h>

#include <QFile>
#include <gtest/gtest.h>

namespace {

int g_living = 0;

void guard(DrovikApp& app)
{
    if (g_living++ == 0)
        (void)HangShim::takeGuardedCalls();
    ProjectService& projects = app.delegate().runtime().projectService();
    const auto take = [&projects] {
        for (const ProjectCatalogEntry& entry : projects.catalogEntries())
            HangShim::guardFolder(QFile::encodeName(entry.path).constData());
    };
    QObject::connect(&projects, &ProjectService::catalogEntriesChanged, &app, take);
    take();
    QObject::connect(&app, &QObject::destroyed, [] {
        if (--g_living == 0)
            HangShim::stopGuarding();
        for (const std::string& call : HangShim::takeGuardedCalls())
            ADD_FAILURE() << "a call below a project's folder off that folder's lane: " << call;
    });
}

[[maybe_unused]] const bool installed = [] {
    DrovikApp::onBuilt() = guard;
    return true;
}();

} // namespace
