// The session store: numbering, account and environment, settings, sink hooks, removal and resume titles.

#include <agent/limits/RateLimitCache.h>
#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <agent/transcripts/ClaudeSessionHistory.h>

#include "agent/QtPrinters.h"
#include "agent/TranscriptWriter.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A missing folder and an empty one are different inputs, hence the optional. The label repeats
// the id, so no test can depend on the two being distinct.
AIAccount account(const QString& id, const std::optional<QString>& folder,
                  const QString& provider = u"claude"_s)
{
    AIAccount a;
    a.id = id;
    a.providerRaw = provider;
    a.label = id;
    a.configDirPath = folder;
    return a;
}

// Puts alias and title into one string, so a single comparison covers the order of the sessions as
// well as their numbering.
QStringList titles(const QList<ProjectChat*>& sessions)
{
    QStringList out;
    for (const ProjectChat* s : sessions)
        out << s->alias() + u':' + s->title();
    return out;
}

// One window is enough to carry a recognisable number through the sinks. The fixed time keeps the
// status independent of the clock.
RateLimitStatus status(double utilization)
{
    RateLimitStatus s;
    RateLimitStatus::Window w;
    w.keyRaw = u"five_hour"_s;
    w.utilization = utilization;
    s.windows = {w};
    s.observedAt = QDateTime::fromSecsSinceEpoch(1'760'000'000, Qt::UTC);
    return s;
}

// The order of the members matters: the entries take their paths from home, so it must be built
// before them, and as members are destroyed in reverse, the store is gone before the folder it
// reads from.
struct StoreTest : ::testing::Test {
    TempHome home;
    AgentSessionStore store;
    // The extra variable is there so that a test can show it does not reach the session's
    // environment.
    ProjectCatalogEntry web{u"web"_s, home.path() + u"/web"_s, {{u"EXTRA"_s, u"1"_s}}, std::nullopt};
    ProjectCatalogEntry api{u"api"_s, home.path() + u"/api"_s, {}, std::nullopt};

    StoreTest()
    {
        // The project folders exist on disk before a session starts in them; settings files are
        // added only by the tests that need them.
        QDir().mkpath(web.path);
        QDir().mkpath(api.path);
    }
};

} // namespace

TEST_F(StoreTest, TitlesCountTheSessionsOpenNowPerProject)
{
    QSignalSpy changed(&store, &AgentSessionStore::sessionsChanged);
    ProjectChat* first = store.newSession(web, true);
    store.newSession(web, true);
    store.newSession(api, true);
    EXPECT_EQ(titles(store.sessions()),
              (QStringList{u"web:Session 1"_s, u"web:Session 2"_s, u"api:Session 1"_s}));
    // One signal for each session made.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(first->cwd(), web.path);
    EXPECT_FALSE(first->resolvedEnv().contains(u"EXTRA"_s))
        << "the entry's extra environment is not consulted";
    // The next number is the count of the project's open sessions plus one, not the highest number
    // so far. With Session 1 gone, one web session is left, so the new one is again Session 2 and
    // two sessions carry the same title.
    store.remove(first->id());
    store.newSession(web, true);
    EXPECT_EQ(titles(store.sessions()),
              (QStringList{u"web:Session 2"_s, u"api:Session 1"_s, u"web:Session 2"_s}));
    EXPECT_EQ(titles(store.sessions(u"web"_s)), (QStringList{u"web:Session 2"_s, u"web:Session 2"_s}));
    EXPECT_TRUE(store.sessions(u"WEB"_s).isEmpty()) << "aliases compare exactly";
    EXPECT_TRUE(store.sessions(u" web"_s).isEmpty());
}

TEST_F(StoreTest, LookupAndRemovalKeepTheOrderOfTheRest)
{
    ProjectChat* w1 = store.newSession(web, true);
    ProjectChat* a1 = store.newSession(api, true);
    ProjectChat* w2 = store.newSession(web, true);
    ProjectChat* a2 = store.newSession(api, true);
    EXPECT_EQ(store.session(a1->id()), a1);
    // An unknown id gives a null pointer, so callers must check the result.
    EXPECT_EQ(store.session(QUuid::createUuid()), nullptr);

    // Made after the four sessions, so the count starts at zero and covers removals alone.
    QSignalSpy changed(&store, &AgentSessionStore::sessionsChanged);
    // Removing an unknown id or alias must stay silent, or views would refresh for nothing.
    store.remove(QUuid::createUuid());
    store.removeSessions(u"nothing"_s);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store.sessions(), (QList<ProjectChat*>{w1, a1, w2, a2}));

    // Clears itself when the session is deleted, which lets the test ask about the object without
    // touching freed memory.
    QPointer<ProjectChat> gone(w1);
    store.removeSessions(u"web"_s);
    EXPECT_EQ(store.sessions(), (QList<ProjectChat*>{a1, a2}));
    // Two sessions went, but the signal comes once for the whole removal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(gone) << "a removed session lives until control returns to the event loop";
    // No event loop runs in this test, so the deferred deletions have to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(StoreTest, AccountAndItsEnvironment)
{
    std::optional<AIAccount> active = account(u"A"_s, home.path() + u"/accounts/A"_s);
    // The lambda refers to the variable, so each assignment to active below changes the account
    // that the next session gets.
    store.resolveActiveAccount = [&] { return active; };
    ProjectChat* withFolder = store.newSession(web, true);
    EXPECT_EQ(withFolder->account(), active);
    EXPECT_EQ(withFolder->resolvedEnv(),
              (QMap<QString, QString>{{u"CLAUDE_CONFIG_DIR"_s, home.path() + u"/accounts/A"_s}}));

    // An account with an empty folder must not set CLAUDE_CONFIG_DIR to an empty value; the
    // variable is left out.
    active = account(u"B"_s, QString());
    EXPECT_TRUE(store.newSession(web, true)->resolvedEnv().isEmpty());
    // This account has a folder, but its provider is not claude, so the variable is left out here
    // as well.
    active = account(u"C"_s, u"/x"_s, u"retired-agent"_s);
    EXPECT_TRUE(store.newSession(web, true)->resolvedEnv().isEmpty());
    active.reset();
    ProjectChat* none = store.newSession(web, true);
    EXPECT_EQ(none->account(), std::nullopt);
    EXPECT_TRUE(none->resolvedEnv().isEmpty());

    // A custom resolver takes the place of the built-in one and is asked even when there is no
    // active account, as is the case at this point.
    store.resolveEnv = [](const std::optional<AIAccount>&) {
        return QMap<QString, QString>{{u"K"_s, u"v"_s}};
    };
    EXPECT_EQ(store.newSession(web, true)->resolvedEnv().value(u"K"_s), u"v"_s);
}

TEST_F(StoreTest, SettingsFromTheProjectFilesOrFromDefaults)
{
    // The two files name different models, so the model a session ends up with tells which of them
    // was used.
    home.writeFile(u"web/.claude/settings.json"_s, R"({"model":"haiku"})");
    home.writeFile(u"web/.claude/settings.local.json"_s, R"({"model":"sonnet","effortLevel":"high"})");
    // The files are read on the project's lane and taken when they come.
    ProjectChat* remote = store.newSession(web, false);
    // The second argument decides about settings.local.json: true lets it override the shared
    // file, so sonnet wins over haiku, and false ignores it.
    ProjectChat* local = store.newSession(web, true);
    EXPECT_TRUE(TestWait::until([&] { return remote->model() == ClaudeModel::haiku; }))
        << "the local file is left out";
    EXPECT_TRUE(TestWait::until([&] { return local->model() == ClaudeModel::sonnet; }));
    EXPECT_EQ(local->effort(), AgentEffort::high);
    ClaudeProjectSettings defaults;
    defaults.model = ClaudeModel::fable;
    // Given defaults are in place as soon as the session is returned, so nothing has to be waited
    // for.
    ProjectChat* scheduled = store.newSession(web, false, defaults);
    EXPECT_EQ(scheduled->model(), ClaudeModel::fable);
    // Compared with a freshly built session instead of a fixed value, so the test holds if the
    // built-in effort changes. The "high" of the local file must not show up.
    EXPECT_EQ(scheduled->effort(), ProjectChat(QUuid(), {}, {}, {}, std::nullopt).effort())
        << "with defaults no settings file is read";
}

// The settings come after the session is shown: a choice the user made in the pickers meanwhile stays, and
// the rest of the file is taken.
TEST_F(StoreTest, SettingsThatComeLaterKeepWhatTheUserChoseMeanwhile)
{
    home.writeFile(u"web/.claude/settings.json"_s, R"({"model":"haiku","effortLevel":"high"})");
    ProjectChat* session = store.newSession(web, true);
    // Set right after creation and before anything waits, so the choice is in place when the
    // file's values are applied.
    session->setModel(ClaudeModel::sonnet);
    // The effort is what shows that the file has been taken. Checking the model before that would
    // prove nothing, as haiku might still arrive.
    EXPECT_TRUE(TestWait::until([&] { return session->effort() == AgentEffort::high; }));
    EXPECT_EQ(session->model(), ClaudeModel::sonnet);
}

TEST_F(StoreTest, UserSettingsOfTheAccountFolder)
{
    const QString folder = home.path() + u"/accounts/A"_s;
    home.writeFile(u"accounts/A/settings.json"_s, R"({"model":"haiku"})");
    // A decoy: with an account folder set, the user settings come from there and not from the home
    // folder's .claude.
    home.writeFile(u".claude/settings.json"_s, R"({"model":"sonnet"})");
    store.resolveActiveAccount = [&] { return std::optional(account(u"A"_s, folder)); };
    // Uses the api project because it has no settings files of its own that could decide the model
    // instead.
    ProjectChat* session = store.newSession(api, true);
    EXPECT_TRUE(TestWait::until([&] { return session->model() == ClaudeModel::haiku; }));
}

TEST_F(StoreTest, RateLimitsReachTheSinkWithTheAccountOfTheSessionsStart)
{
    std::optional<AIAccount> active = account(u"A"_s, u"/a"_s);
    store.resolveActiveAccount = [&] { return active; };
    // Keeps the utilization with the account id, so a report can be matched to the account it was
    // credited to.
    QList<std::pair<double, std::optional<QString>>> seen;
    QStringList notes;
    ProjectChat* s = store.newSession(web, true);
    // Switching the active account after the session was made must not move its reports: they
    // still arrive under A, whose limits the session uses up.
    active = account(u"B"_s, u"/b"_s);
    // Sinks installed after the session was made still receive its reports.
    store.rateLimitSink = [&](const RateLimitStatus& st, const std::optional<AIAccount>& a) {
        seen.append({st.windows[0].utilization, a ? std::optional(a->id) : std::nullopt});
    };
    store.streamNoteSink = [&](const QString& n) { notes << n; };
    s->onRateLimit(status(0.4));
    s->onStreamNote(u"[web] note"_s);
    // Stops the test here if nothing arrived, since the next line reads the first element.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].second, u"A"_s);
    EXPECT_EQ(notes, QStringList{u"[web] note"_s});

    // Calling an empty std::function throws, so the session's hooks have to look at the sink on
    // each report before they call it.
    store.rateLimitSink = nullptr;
    store.streamNoteSink = nullptr;
    s->onRateLimit(status(0.5)); // no sink: nothing happens
    s->onStreamNote(u"x"_s);
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(StoreTest, HooksOfAGoneStoreDoNothing)
{
    // Built without the store and declared outside the inner block, so it outlives the store whose
    // hooks it carries.
    ProjectChat outside(QUuid::createUuid(), u"web"_s, web.path, u"t"_s, std::nullopt);
    int calls = 0;
    {
        AgentSessionStore shortLived;
        shortLived.rateLimitSink = [&](const RateLimitStatus&, const std::optional<AIAccount>&) { ++calls; };
        shortLived.streamNoteSink = [&](const QString&) { ++calls; };
        // Adds 100 instead of 1, so the total shows which hook ran: 1 means the store's hook
        // alone, 101 would mean both.
        outside.onRateLimit = [&](const RateLimitStatus&) { calls += 100; };
        shortLived.attachRateLimitSink(&outside, std::nullopt);
        outside.onRateLimit(status(0.1));
        EXPECT_EQ(calls, 1) << "earlier hooks are replaced";
    }
    // The hooks are still on the session but their store is destroyed. They must notice that
    // instead of reaching into it, so the count stays at 1.
    outside.onRateLimit(status(0.2));
    outside.onStreamNote(u"late"_s);
    EXPECT_EQ(calls, 1);
}

TEST_F(StoreTest, ControllerWiringResumeAndCloseOrder)
{
    // The hooks as the controller installs them: the active account, its environment, a sink that caches
    // every status and publishes the active account's, and notes into the audit log.
    std::optional<AIAccount> active = account(u"A"_s, home.path() + u"/accounts/A"_s);
    RateLimitCache cache{home.path() + u"/rate-limits.json"_s};
    std::optional<RateLimitStatus> published;
    QStringList audit;
    store.resolveActiveAccount = [&] { return active; };
    store.resolveEnv = &AgentSessionStore::defaultEnvironment;
    store.rateLimitSink = [&](const RateLimitStatus& st, const std::optional<AIAccount>& a) {
        cache.save(st, a ? std::optional(a->id) : std::nullopt);
        // Compares ids and not whole accounts, and treats no account on both sides as a match, so
        // a status without an account is published while none is active.
        if ((a ? std::optional(a->id) : std::nullopt) == (active ? std::optional(active->id) : std::nullopt))
            published = st;
    };
    store.streamNoteSink = [&](const QString& n) { audit << n; };

    // Resume: the controller builds the session itself, then hands it over.
    const QString accountRoot = ClaudeSessionHistory::projectsRoot(active->configDirPath);
    TranscriptWriter t(accountRoot, web.path, u"resumed-id"_s);
    t.user(u"Fix the login\nplease"_s).assistant({TranscriptWriter::text(u"On it."_s)});
    // value(0) gives an empty entry when the listing finds nothing, so the id check below fails
    // cleanly instead of reading past the end.
    const ResumableSession resumable =
        ClaudeSessionHistory::sessions(web.alias, web.path, web.path, accountRoot).value(0);
    ASSERT_EQ(resumable.id, u"resumed-id"_s);
    const auto rows = ClaudeSessionHistory::loadMessages(resumable.path, 80, true);
    // Created without a parent; append makes the store its parent and so its owner. Until then
    // nothing else would delete it.
    auto* resumed = new ProjectChat(QUuid::createUuid(), web.alias, web.path,
                                    AgentSessionStore::resolveResumeTitle(resumable, rows), active,
                                    store.resolveEnv(active));
    resumed->seedResume(resumable.id, rows, {});
    // A session built by hand does not get the store's hooks by itself. The account passed here is
    // the one its reports are saved under from now on.
    store.attachRateLimitSink(resumed, active);
    store.append(resumed);
    EXPECT_EQ(resumed->title(), u"Fix the login please"_s);
    EXPECT_EQ(store.sessions(web.alias), QList<ProjectChat*>{resumed});
    EXPECT_EQ(resumed->parent(), &store);

    // The report is saved under A, the account the session was resumed with, but A no longer
    // equals the active B, so nothing is published.
    active = account(u"B"_s, u"/b"_s);
    resumed->onRateLimit(status(0.7));
    EXPECT_EQ(cache.load(u"A"_s)->windows[0].utilization, 0.7);
    EXPECT_EQ(published, std::nullopt) << "a status of an account not shown as active is only saved";

    // Close: the controller stops the session first, then removes it.
    resumed->stop();
    store.remove(resumed->id());
    EXPECT_TRUE(store.sessions().isEmpty());
}

TEST(ResumeTitle, FromTheListingTheTranscriptOrTheRestoredRows)
{
    TempHome home;
    const QString root = home.path() + u"/projects"_s;
    // The assistant speaks first and the user's text has stray blanks and a line break, so the
    // title must skip the first message and tidy the second: "Deploy now".
    TranscriptWriter typed(root, u"/p"_s, u"typed"_s);
    typed.assistant({TranscriptWriter::text(u"hello"_s)}).user(u"  Deploy\nnow "_s);
    // Has no user message, so no title can come from this transcript and the next source has to be
    // tried.
    TranscriptWriter silent(root, u"/p"_s, u"silent"_s);
    silent.assistant({TranscriptWriter::text(u"only me"_s)});
    const QString placeholder = AgentSessionStore::untitledResumeTitle();
    EXPECT_EQ(placeholder, u"(제목 없음)"_s);

    // Only the title and the path vary, as these decide where the title comes from.
    auto resumable = [&](const QString& title, const QString& path) {
        return ResumableSession{u"id"_s, u"/p"_s, u"p"_s, title, QDateTime(), path};
    };
    ChatMessage assistant{
        QUuid::createUuid(), ChatMessage::Role::assistant, u"answer"_s, false, false, {}, {}};
    ChatMessage user{QUuid::createUuid(), ChatMessage::Role::user, u"Fix\nthe build"_s, false, false, {}, {}};

    // The sources are tried in turn: a real title from the listing wins even though the transcript
    // has a user message; then the transcript, then the first user row among the restored ones,
    // and last the placeholder.
    EXPECT_EQ(AgentSessionStore::resolveResumeTitle(resumable(u"Named"_s, typed.path()), {}), u"Named"_s);
    EXPECT_EQ(AgentSessionStore::resolveResumeTitle(resumable(placeholder, typed.path()), {}),
              u"Deploy now"_s);
    EXPECT_EQ(AgentSessionStore::resolveResumeTitle(resumable(placeholder, silent.path()), {assistant, user}),
              ProjectChatLaunch::titleFrom(u"Fix\nthe build"_s));
    EXPECT_EQ(AgentSessionStore::resolveResumeTitle(resumable(placeholder, silent.path()), {assistant}),
              placeholder);

    AgentSessionStore store;
    ProjectChat named(QUuid::createUuid(), u"p"_s, u"/p"_s, u"My own title"_s, std::nullopt);
    // Only a title equal to the placeholder may be replaced. This one stays although the
    // transcript would offer "Deploy now".
    store.refreshUntitledResumeTitle(&named, resumable(placeholder, typed.path()));
    EXPECT_EQ(named.title(), u"My own title"_s);
    ProjectChat untitled(QUuid::createUuid(), u"p"_s, u"/p"_s, placeholder, std::nullopt);
    // The transcript is read off the main thread; the title follows when the read is back.
    store.refreshUntitledResumeTitle(&untitled, resumable(placeholder, silent.path()));
    // The next check expects no change, so the read must be over first; otherwise it would pass
    // merely because nothing had happened yet.
    ASSERT_TRUE(TestWait::poolIdle());
    EXPECT_EQ(untitled.title(), placeholder) << "nothing better found: the placeholder stays";
    store.refreshUntitledResumeTitle(&untitled, resumable(placeholder, typed.path()));
    EXPECT_TRUE(TestWait::until([&] { return untitled.title() == u"Deploy now"_s; }));
    EXPECT_EQ(untitled.title(), u"Deploy now"_s);
}
