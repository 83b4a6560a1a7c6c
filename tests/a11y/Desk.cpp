#include "Desk.h"

#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <issues/IssueFolderPreference.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <ui/kit/AccessibleWindows.h>

#include "support/GitRepoBuilder.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

Desk::Desk()
{
    AccessibleWindows::install();
    GitRepoBuilder::isolate(home);
    project = home.path() + u"/web"_s;
    GitRepoBuilder repo(project);
    repo.write(u"README.md"_s, "# web\n");
    repo.commit(u"첫 커밋"_s);
    // `side` and `main` each gain a commit after the first one, so the merge joins two lines that
    // really parted.
    repo.git({u"switch"_s, u"-c"_s, u"side"_s});
    repo.write(u"side.txt"_s, "side\n");
    repo.commit(u"곁가지 작업"_s);
    repo.git({u"switch"_s, u"main"_s});
    repo.write(u"main.txt"_s, "main\n");
    repo.commit(u"본줄기 작업"_s);
    repo.git({u"merge"_s, u"--no-ff"_s, u"-m"_s, u"곁가지 합치기"_s, u"side"_s});
    // Written after the last commit, so the issue files stay uncommitted.
    const QString issues = project + u"/issues"_s;
    QDir().mkpath(issues);
    for (const auto& [name, text] :
         {std::pair{u"WEB-001-login.md"_s, u"# WEB-001 · 로그인 화면\n\n| 항목 | 값 |\n|---|---|\n"
                                           u"| 상태 | `todo` |\n\n본문\n"_s},
          std::pair{u"WEB-002-signup.md"_s,
                    u"# WEB-002 · 가입 절차\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `doing` |\n"_s}}) {
        QFile file(issues + u'/' + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    const QDir support(AppPaths::appSupportDir());
    support.mkpath(u"."_s);
    QFile catalog(support.filePath(u"projects.json"_s));
    if (catalog.open(QIODevice::WriteOnly))
        catalog.write(
            QJsonDocument(QJsonArray{ProjectCatalogEntry{u"web"_s, project, {}, {}}.toJson()}).toJson());
    // Closing flushes the entry to disk before the runtime is given the same path.
    catalog.close();
    preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
    PreferencesIssuePrefsStore prefs(Preferences::shared());
    IssueFolderPreference::setFolder(issues, project, prefs);
    logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
    runtime = std::make_unique<Runtime>(
        *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
        support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
    runtime->setPreferences(preferences.get());
    const QString executable = fake.executable();
    runtime->accountService().claudeExecutableLookup = [executable] { return std::optional(executable); };
    runtime->start();
    scenes = std::make_unique<DrovikScenes>(*runtime);
}

Desk::~Desk()
{
    // The scenes were built over the runtime, so they go before it stops.
    scenes.reset();
    runtime->stop();
    // The event loop turns once more while the remaining members still exist; they are destroyed
    // after this body.
    TestWait::spin(20);
}

QWidget* Desk::open(const QString& windowId, const std::optional<QString>& value)
{
    return scenes->windows().openWindow(windowId, value);
}
