/*
 * Runs the version window against a real Runtime whose catalog and settings files come from a
 * temporary home. The fixture writes the catalog, starts the runtime and builds windows from the
 * runtime's own services. Tests then change the session store or the window tracker and read the
 * effect back from the window's title, body and caption, or from the tracker's set of open
 * aliases. The last test watches a single chat through an observer without any window.
 */
#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <runtime/Runtime.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/version/SessionRunObserver.h>
#include <ui/version/VersionPanelView.h>
#include <ui/version/VersionWindowBody.h>
#include <ui/version/VersionWindowView.h>

#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Owns all that a window depends on. Tests declare their window after the fixture, so the window
// is destroyed first, while the runtime's services still exist.
struct WindowFixture {
    explicit WindowFixture(const QList<ProjectCatalogEntry>& projects)
    {
        GitRepoBuilder::isolate(home);
        const QDir support(AppPaths::appSupportDir());
        support.mkpath(u"."_s);
        QJsonArray array;
        for (const ProjectCatalogEntry& entry : projects)
            array.append(entry.toJson());
        // The runtime is given this same path below, so the catalog has to be on disk before the
        // runtime is built and started.
        QFile catalog(support.filePath(u"projects.json"_s));
        if (catalog.open(QIODevice::WriteOnly))
            catalog.write(QJsonDocument(array).toJson());
        // Closing flushes the buffered bytes, so that the runtime reads the whole array.
        catalog.close();
        preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(
            *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
            support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
        // Handed over as a raw pointer before start; the fixture keeps ownership.
        runtime->setPreferences(preferences.get());
        runtime->start();
    }
    // The destructor body runs before any member is destroyed, so the runtime stops while its
    // logger and preferences are still alive.
    ~WindowFixture() { runtime->stop(); }

    std::unique_ptr<VersionWindowView> window(const QString& alias)
    {
        return std::make_unique<VersionWindowView>(runtime->projectService(), runtime->scheduleSupervisor(),
                                                   runtime->windowTracker(), alias, preferences.get());
    }

    // Members are destroyed in reverse order: the runtime goes first, then the logger and
    // preferences it was given, and the home directory last. Reordering these fields would change
    // that.
    TempHome home;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
};

} // namespace

TEST(VersionWindowView, EmptyAliasTakesTheFirstProjectAndMarksItOpenWhileShown)
{
    // Declared before the fixture, so the directory the project paths point into outlives the
    // runtime.
    TempHome paths;
    WindowFixture f(
        {{u"alpha"_s, paths.path() + u"/a"_s, {}, {}}, {u"beta"_s, paths.path() + u"/b"_s, {}, {}}});
    auto window = f.window(QString());
    window->show();
    EXPECT_EQ(window->windowTitle(), u"alpha 형상관리"_s);
    ASSERT_TRUE(window->body());
    EXPECT_EQ(window->body()->panel()->cwd(), paths.path() + u"/a"_s);
    // The tracker holds the alias the window resolved to, not the empty string it was built with.
    EXPECT_EQ(f.runtime->windowTracker().openVersionAliases(), QSet<QString>{u"alpha"_s});
    // The window object still exists after this call, so it is the close, not the destructor, that
    // empties the set.
    window->close();
    EXPECT_TRUE(f.runtime->windowTracker().openVersionAliases().isEmpty());
}

// A project whose folder name holds a line break is named on the title's one line, the break shown as a mark
// rather than drawn as a box.
TEST(VersionWindowView, AProjectNameWithALineBreakIsNamedOnTheTitlesOneLine)
{
    TempHome paths;
    WindowFixture f({{u"we\nb"_s, paths.path() + u"/we\nb"_s, {}, {}}});
    auto window = f.window(u"we\nb"_s);
    window->show();
    EXPECT_EQ(window->windowTitle(), u"we↵b 형상관리"_s);
}

TEST(VersionWindowView, WithoutAProjectShowsWhyAndKeepsTheOpenSetRight)
{
    struct Case {
        QString alias;
        QString title;
        QString description;
        QSet<QString> open;
    };
    // An empty alias with an empty catalog leaves nothing to mark as open. A named alias stays
    // marked even though no project carries it, and the title and description still use that name.
    const QList<Case> cases = {
        {QString(),
         u"형상관리"_s,
         u"형상관리는 프로젝트별로 열립니다 — 메인 창에서 세션을 고른 뒤 툴바의 형상관리 버튼으로 여세요."_s,
         {}},
        {u"gone"_s, u"gone 형상관리"_s, u"`gone` 프로젝트가 카탈로그에서 제거됐습니다."_s, {u"gone"_s}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the open set of one case out of the next.
        WindowFixture f({});
        auto window = f.window(c.alias);
        window->show();
        EXPECT_EQ(window->windowTitle(), c.title);
        EXPECT_FALSE(window->body());
        const auto* unavailable = window->findChild<ContentUnavailableView*>();
        ASSERT_TRUE(unavailable);
        EXPECT_EQ(unavailable->title(), u"프로젝트를 찾을 수 없습니다"_s);
        EXPECT_EQ(unavailable->description(), c.description);
        EXPECT_EQ(f.runtime->windowTracker().openVersionAliases(), c.open);
    }
}

TEST(VersionWindowView, TheNewestSessionReceivesRequestsAndTheCaptionNamesIt)
{
    TempHome paths;
    const ProjectCatalogEntry entry{u"alpha"_s, paths.path(), {}, {}};
    WindowFixture f({entry});
    auto window = f.window(u"alpha"_s);
    window->show();
    ASSERT_TRUE(window->body());
    EXPECT_EQ(window->body()->captionText(), u"요청 받을 세션 없음 — 보기만 됩니다"_s);
    EXPECT_FALSE(window->body()->panel()->requester().sessionTitle);

    // The sessions are created after the window is shown. No refresh call or event loop pass comes
    // before the checks, so the caption has to follow the store directly.
    AgentSessionStore* store = f.runtime->agentStore();
    ProjectChat* a = store->newSession(entry, false, ClaudeProjectSettings{});
    ProjectChat* b = store->newSession(entry, false, ClaudeProjectSettings{});
    a->setTitle(u"세션 A"_s);
    b->setTitle(u"세션 B"_s);
    EXPECT_EQ(window->body()->captionText(), u"요청 받는 세션: 세션 B"_s);
    EXPECT_EQ(window->body()->panel()->requester().sessionTitle, u"세션 B"_s);
    // Putting the older session in front overrides the newest-session rule that chose b.
    f.runtime->windowTracker().setActiveInAppSessionId(a->id());
    EXPECT_EQ(window->body()->captionText(), u"요청 받는 세션: 세션 A"_s);

    // A send after the session left the store does nothing.
    const VersionRequester held = window->body()->requester();
    store->remove(a->id());
    // Runs deletions queued with deleteLater now, since no event loop is spinning here. The send
    // below therefore happens after any such deletion, not just after the removal from the store.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    held.send(u"현재 브랜치의 변경사항을 커밋해줘"_s);
    // The tracker was last told that a is in front, but a is no longer a candidate, so the choice
    // falls back to b.
    EXPECT_EQ(window->body()->captionText(), u"요청 받는 세션: 세션 B"_s);
}

TEST(SessionRunObserver, ReportsOnStartAndAsStoppedWhenItGoesAway)
{
    TempHome paths;
    const ProjectCatalogEntry entry{u"alpha"_s, paths.path(), {}, {}};
    WindowFixture f({entry});
    ProjectChat* chat = f.runtime->agentStore()->newSession(entry, false, ClaudeProjectSettings{});
    QList<std::pair<QUuid, bool>> reports;
    {
        // The inner scope ends the observer before the check. The chat never runs, so the first
        // false is its state at the start and the second comes from the destructor. A
        // VersionRefreshLedger given these two reports would count nothing, as it never saw the id
        // running.
        SessionRunObserver observer(chat, [&](const QUuid& id, bool running) {
            reports.append({id, running});
        });
    }
    EXPECT_EQ(reports, (QList<std::pair<QUuid, bool>>{{chat->id(), false}, {chat->id(), false}}));
}
