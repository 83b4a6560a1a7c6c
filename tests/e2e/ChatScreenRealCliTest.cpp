// The chat screen driven like a user drives it, with the real `claude` CLI against the stand-in Messages
// API: a project is added, messages are typed and sent with Return, replies stream into the timeline, the
// permission card is answered with a click, a second message waits in the queued-sends bar, Esc interrupts,
// a background sub-agent shows in the background panel, a command the CLI moves to the background shows
// running until it ends, and the resume panel continues a finished conversation in a new tab. The screens
// sit in a small window of tabs and an inspector, as the main window holds them; no child is left running.

#include "IsolatedEnvironment.h"
#include "RealClaude.h"
#include "Scenarios.h"
#include "support/LoopWorkProbe.h"
#include "support/MessagesApiServer.h"
#include "support/Wait.h"

#include <ui/kit/PlainTextView.h>
#include <ui/kit/RowButton.h>
#include <ui/session/AgentChatScaffoldView.h>
#include <ui/session/BackgroundPanelView.h>
#include <ui/session/BackgroundSummaryBar.h>
#include <ui/session/ChatTimelineView.h>
#include <ui/session/ComposerTextEditor.h>
#include <ui/session/MessageComposer.h>
#include <ui/session/PendingSendsBar.h>
#include <ui/session/PermissionPromptCard.h>
#include <ui/session/ResumeSessionView.h>
#include <ui/session/SendKeyTextView.h>

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/process/StallDetector.h>
#include <runtime/Runtime.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Tabs of chat screens and an inspector with the resume and background panels, each screen made the way
// the main window's pane makes it.
class ChatWindow {
public:
    explicit ChatWindow(Runtime& runtime, std::function<void(ProjectChat*)> prepare)
        : m_runtime(runtime), m_prepare(std::move(prepare))
    {
        auto* split = new QSplitter(&window);
        m_tabs = new QTabWidget(split);
        m_inspector = new QTabWidget(split);
        m_resume = new ResumeSessionView(&runtime.projectService(), &runtime.accountService(), std::nullopt,
                                         [this](ProjectChat* chat) { open(chat); });
        m_inspector->addTab(m_resume, u"이전 세션"_s);
        m_backgroundHost = new QWidget;
        new QVBoxLayout(m_backgroundHost);
        m_inspector->addTab(m_backgroundHost, u"백그라운드"_s);
        split->setSizes({900, 340});
        window.setCentralWidget(split);
        QObject::connect(m_tabs, &QTabWidget::currentChanged, [this] { follow(); });
        window.resize(1280, 820);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    AgentChatScaffoldView* open(ProjectChat* chat)
    {
        if (m_prepare)
            m_prepare(chat);
        auto* screen = new AgentChatScaffoldView(&m_runtime.projectService(), &m_runtime.messengerBridge(),
                                                 chat, true, [this] { showBackground(); });
        m_tabs->setCurrentIndex(m_tabs->addTab(screen, chat->title()));
        follow();
        return screen;
    }
    AgentChatScaffoldView* screen() const
    {
        return qobject_cast<AgentChatScaffoldView*>(m_tabs->currentWidget());
    }
    int tabCount() const { return m_tabs->count(); }
    // Closing a tab closes its session, as the main window's tab bar does.
    void closeCurrent()
    {
        auto* screen = this->screen();
        if (!screen)
            return;
        ProjectChat* chat = screen->chat();
        m_tabs->removeTab(m_tabs->currentIndex());
        screen->deleteLater();
        m_runtime.projectService().closeSession(chat);
    }
    void showBackground() { m_inspector->setCurrentWidget(m_backgroundHost); }
    void showResume() { m_inspector->setCurrentWidget(m_resume); }
    BackgroundPanelView* background() const { return m_background; }
    ResumeSessionView* resume() const { return m_resume; }

    QMainWindow window;

private:
    // Only the screen in front is active; the background panel follows the active session.
    void follow()
    {
        for (int i = 0; i < m_tabs->count(); ++i)
            if (auto* screen = qobject_cast<AgentChatScaffoldView*>(m_tabs->widget(i)))
                screen->setActive(i == m_tabs->currentIndex());
        delete m_background;
        m_background = screen() ? new BackgroundPanelView(screen()->chat(), m_backgroundHost) : nullptr;
        if (m_background)
            m_backgroundHost->layout()->addWidget(m_background);
    }

    Runtime& m_runtime;
    std::function<void(ProjectChat*)> m_prepare;
    QTabWidget* m_tabs;
    QTabWidget* m_inspector;
    ResumeSessionView* m_resume;
    QWidget* m_backgroundHost;
    QPointer<BackgroundPanelView> m_background;
};

QStringList rows(const ProjectChat& chat)
{
    QStringList out;
    for (const ChatMessage& m : chat.messages()) {
        switch (m.role) {
        case ChatMessage::Role::user:
            out << u"user:"_s + m.text;
            break;
        case ChatMessage::Role::assistant:
            out << u"assistant:"_s + m.text;
            break;
        case ChatMessage::Role::activity:
            out << u"activity:"_s + m.text;
            break;
        case ChatMessage::Role::tools: {
            QStringList calls;
            for (const ToolActivity& tool : m.tools)
                calls << tool.name + u'=' + ToolActivity::outcomeRawValue(tool.outcome);
            out << u"tools:"_s + calls.join(u',');
            break;
        }
        }
    }
    return out;
}

class ChatScreenRealCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_REAL_CLAUDE(cli);
        m_cli = cli;
        ASSERT_TRUE(m_server.listen());
        const QString home = m_root.path() + u"/home"_s;
        m_project = m_root.path() + u"/work/vorn-app"_s;
        QDir().mkpath(home);
        QDir().mkpath(m_project);
        const QProcessEnvironment env = RealClaude::environment(home, m_server.port());
        QMap<QString, QString> variables;
        for (const QString& key : env.keys())
            variables.insert(key, env.value(key));
        variables.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        variables.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        variables.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
        m_environment = std::make_unique<IsolatedEnvironment>(variables);

        const QString state = home + u"/state"_s;
        QDir().mkpath(state);
        m_preferences = std::make_unique<Preferences>(home + u"/.config/vorn/vorn.conf"_s);
        m_logger = std::make_unique<AuditLogger>(state + u"/audit.log"_s);
        m_runtime =
            std::make_unique<Runtime>(*m_logger, state + u"/projects.json"_s, state + u"/schedules.json"_s,
                                      state + u"/rate-limits.json"_s, state + u"/accounts.json"_s);
        m_runtime->setPreferences(m_preferences.get());
        m_window = std::make_unique<ChatWindow>(*m_runtime, [cli = m_cli](ProjectChat* chat) {
            chat->locateExecutable = [cli] { return std::optional<QString>(cli); };
            // The context report is a suite of its own; a known start-up context keeps the gauge from
            // starting one here.
            chat->setModel(ClaudeModel::sonnet);
            ContextBaseline baseline;
            baseline.used = 23'000;
            baseline.window = 200'000;
            baseline.observedAt = QDateTime::currentDateTimeUtc();
            chat->setContextBaseline(baseline);
            chat->setContextBaselineModel(ClaudeModel::sonnet);
        });
        // Start-up work before the first frame is not the screen holding the loop.
        QApplication::processEvents();
        StallDetector::clear();
        m_work = std::make_unique<LoopWorkProbe>();
    }

    void TearDown() override
    {
        if (!m_runtime)
            return;
        // What one event cost the main thread, in its own CPU time: the stall detector's wall-clock reports
        // tell where a busy machine held it up, and go with a failure.
        if (m_work) {
            EXPECT_LT(m_work->longestMs(), 1000)
                << m_work->describe().toStdString() << "\n"
                << StallDetector::describe(StallDetector::stalls()).toStdString();
        }
        m_work.reset();
        EXPECT_TRUE(m_server.proxyAttempts().empty()) << "the CLI tried to reach another host";
        EXPECT_EQ(m_server.unscriptedCount(), 0) << "the CLI asked for more than the test scripted";
        for (ProjectChat* session : m_runtime->agentStore()->sessions())
            session->stop();
        EXPECT_TRUE(TestWait::until([&] { return RealClaude::processesWorkingIn(m_project).isEmpty(); }))
            << "a child was left running";
        m_window.reset();
        m_runtime.reset();
        m_environment.reset();
    }

    // What "add a project" does: the folder joins the catalog and a session of it opens in a tab.
    AgentChatScaffoldView* addProject()
    {
        const ProjectCatalogEntry entry{QFileInfo(m_project).fileName(), m_project, {}, std::nullopt};
        m_runtime->projectService().upsertCatalogEntry(entry);
        ProjectChat* chat = m_runtime->agentStore()->newSession(entry, true);
        AgentChatScaffoldView* screen = m_window->open(chat);
        // Manual from the composer's menu, so that Bash asks first.
        screen->composer()->permissionButton()->menu()->actions().at(2)->trigger();
        EXPECT_EQ(chat->model(), ClaudeModel::sonnet);
        EXPECT_EQ(chat->permissionMode(), AgentPermissionMode::readonly);
        return screen;
    }

    static void type(AgentChatScaffoldView* screen, const QString& text, bool send = true)
    {
        SendKeyTextView* field = screen->composer()->editor()->textView();
        field->setFocus();
        QTest::keyClicks(field, text);
        if (send)
            QTest::keyClick(field, Qt::Key_Return);
    }

    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = TestWait::childTimeoutMs)
    {
        return TestWait::until(condition, timeoutMs);
    }

    QTemporaryDir m_root;
    QString m_cli;
    QString m_project;
    MessagesApiServer m_server;
    std::unique_ptr<IsolatedEnvironment> m_environment;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<AuditLogger> m_logger;
    std::unique_ptr<Runtime> m_runtime;
    std::unique_ptr<ChatWindow> m_window;
    std::unique_ptr<LoopWorkProbe> m_work;
};

} // namespace

TEST_F(ChatScreenRealCliTest, TypedMessagesStreamAskQueueAndInterrupt)
{
    AgentChatScaffoldView* screen = addProject();
    ProjectChat* chat = screen->chat();
    EXPECT_TRUE(screen->showsEmptyLayout());

    // Typed and sent with Return: the reply streams into the timeline.
    m_server.enqueue(ApiReply::slowText(u"Hello from the stand-in, streamed in small pieces."_s, 5, 60));
    type(screen, u"Say hello."_s);
    bool sawStreaming = false;
    ASSERT_TRUE(waitFor([&] {
        const auto& m = chat->messages();
        if (m.size() >= 2 && m.last().streaming && !m.last().text.isEmpty())
            sawStreaming = true;
        return !chat->isRunning() && m.size() >= 2;
    }));
    EXPECT_TRUE(sawStreaming) << "the reply arrived whole, not streamed";
    EXPECT_FALSE(screen->showsEmptyLayout());
    EXPECT_EQ(rows(*chat), (QStringList{u"user:Say hello."_s,
                                        u"assistant:Hello from the stand-in, streamed in small pieces."_s}));
    QApplication::processEvents();
    EXPECT_NE(screen->timeline()->bubbleAt(1), nullptr) << "the reply is in sight";

    // A Bash call raises the permission card; a click on "허용" finishes its tool row.
    const QString command = u"mkdir -p made-by-bash && echo made-by-bash"_s;
    m_server.enqueue(ApiReply::toolCall(u"Bash"_s, Scenarios::bashInput(command)));
    m_server.enqueue(ApiReply::text(u"Made the folder."_s));
    type(screen, u"Make a folder."_s);
    ASSERT_TRUE(waitFor([&] { return screen->permissionCard() != nullptr; }));
    PermissionPromptCard* card = screen->permissionCard();
    ASSERT_TRUE(waitFor([&] { return card->acceptsAnswer(); }));
    EXPECT_EQ(card->allowButton()->text(), u"허용"_s);
    QTest::mouseClick(card->allowButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !chat->isRunning(); }));
    EXPECT_TRUE(QFileInfo(m_project + u"/made-by-bash"_s).isDir());
    const QStringList bashRows = rows(*chat).mid(2);
    EXPECT_EQ(bashRows.first(), u"user:Make a folder."_s);
    EXPECT_TRUE(bashRows.contains(u"tools:Bash=ok"_s)) << bashRows.join(u" | "_s).toStdString();
    EXPECT_EQ(bashRows.last(), u"assistant:Made the folder."_s);

    // A second message typed while the turn runs waits in the queued-sends bar and runs next.
    QString longer;
    for (int i = 1; i <= 12; ++i)
        longer += u"Part %1 of the first answer. "_s.arg(i);
    m_server.enqueue(ApiReply::slowText(longer.trimmed(), 12, 80));
    m_server.enqueue(ApiReply::text(u"Second answer."_s));
    const qsizetype beforeQueue = chat->messages().size();
    type(screen, u"First question."_s);
    ASSERT_TRUE(waitFor([&] { return chat->isRunning(); }));
    type(screen, u"Second question."_s);
    ASSERT_EQ(chat->pendingLocalSends().size(), 1);
    QApplication::processEvents();
    EXPECT_TRUE(screen->pendingSendsBar()->isVisible());
    EXPECT_EQ(screen->pendingSendsBar()->countLabel()->text(), u"전송 대기 1건"_s);
    ASSERT_TRUE(
        waitFor([&] { return rows(*chat).last() == u"assistant:Second answer."_s && !chat->isRunning(); }));
    EXPECT_FALSE(screen->pendingSendsBar()->isVisible());
    EXPECT_EQ(rows(*chat).mid(beforeQueue),
              (QStringList{u"user:First question."_s, u"assistant:"_s + longer.trimmed(),
                           u"user:Second question."_s, u"assistant:Second answer."_s}));

    // Esc in the composer interrupts the reply and keeps the session.
    QString story;
    for (int i = 1; i <= 40; ++i)
        story += u"Piece %1 of a long story. "_s.arg(i);
    m_server.enqueue(ApiReply::slowText(story, 26, 100));
    type(screen, u"Tell a long story."_s);
    ASSERT_TRUE(waitFor([&] {
        return chat->interruptAvailable() && chat->messages().last().role == ChatMessage::Role::assistant &&
               !chat->messages().last().text.isEmpty();
    }));
    QTest::keyClick(screen->composer()->editor()->textView(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !chat->isRunning(); }));
    const QStringList after = rows(*chat);
    EXPECT_EQ(after.last(), u"activity:(중단됨)"_s);
    EXPECT_FALSE(after.at(after.size() - 2).contains(u"Piece 40"_s)) << "the reply was not cut";
}

TEST_F(ChatScreenRealCliTest, BackgroundSubagentShowsInThePanelAndItsReportArrives)
{
    AgentChatScaffoldView* screen = addProject();
    ProjectChat* chat = screen->chat();
    Scenarios::backgroundSurvey(m_server);
    type(screen, u"Survey in the background."_s);
    ASSERT_TRUE(waitFor([&] { return !chat->backgroundTasks().isEmpty(); }));
    const QString id = chat->backgroundTasks().first().id;
    ASSERT_TRUE(waitFor([&] { return m_window->background() && m_window->background()->card(id); }));
    const QString label = m_window->background()->card(id)->accessibleName();
    EXPECT_TRUE(label.contains(u"실행 중"_s) && label.endsWith(u"Slow survey"_s)) << label.toStdString();

    // The report arrives on the same child; the card then offers it.
    ASSERT_TRUE(waitFor([&] {
        return chat->backgroundTasks().first().status == BackgroundTask::Status::completed &&
               !chat->isRunning() && rows(*chat).last() == u"assistant:The survey is back."_s;
    }));
    m_window->showBackground();
    BackgroundPanelView* panel = m_window->background();
    ASSERT_TRUE(
        waitFor([&] { return panel->card(id) && panel->card(id)->accessibleName().contains(u"완료"_s); }));
    panel->toggle(id);
    QStringList summaries;
    for (PlainTextView* view : panel->card(id)->findChildren<PlainTextView*>(u"summary"_s))
        summaries << view->text();
    EXPECT_EQ(summaries, QStringList{u"Background report."_s});
}

// A foreground command that outlives the CLI's shell time limit is moved to the background by the CLI,
// which answers its call at once and ends the turn. The screen shows the command running, in the
// background bar with its stop button and in the panel, until the command ends; then it shows it ended.
// The limit is past the few seconds after which the CLI shows a running command as a task, so that the
// move comes as that task's update, as it does at the CLI's own limit of two minutes.
TEST_F(ChatScreenRealCliTest, ACommandTheCliMovesToTheBackgroundShowsRunningUntilItEnds)
{
    qputenv("BASH_DEFAULT_TIMEOUT_MS", "6000");
    AgentChatScaffoldView* screen = addProject();
    ProjectChat* chat = screen->chat();
    const QString flag = u"build-may-end"_s;
    Scenarios::movedCommand(m_server, flag);
    type(screen, u"Run the slow build."_s);
    ASSERT_TRUE(waitFor([&] {
        return !chat->isRunning() && rows(*chat).last() == u"assistant:It runs in the background now."_s;
    })) << rows(*chat).join(u" | "_s).toStdString();

    // The command waits for the flag, so it runs: the CLI answered its call, and that ended nothing.
    ASSERT_EQ(chat->backgroundTasks().size(), 1);
    const BackgroundTask moved = chat->backgroundTasks().first();
    EXPECT_EQ(moved.description, u"Slow build"_s);
    EXPECT_EQ(moved.status, BackgroundTask::Status::running);
    EXPECT_TRUE(chat->hasRunningBackgroundTask());
    QApplication::processEvents();
    BackgroundSummaryBar* bar = screen->backgroundSummaryBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countLabel()->text(), u"백그라운드 작업 진행 중 1"_s);
    EXPECT_TRUE(bar->showsSpinner());
    EXPECT_TRUE(bar->stopButton()->isVisible());
    QTest::mouseClick(bar->openButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return m_window->background() && m_window->background()->card(moved.id); }));
    const QString running = m_window->background()->card(moved.id)->accessibleName();
    EXPECT_TRUE(running.contains(u"실행 중"_s) && !running.contains(u"완료"_s)) << running.toStdString();

    // The command ends; the CLI says so and answers in a turn of its own.
    QFile made(m_project + u'/' + flag);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    ASSERT_TRUE(waitFor([&] {
        return chat->backgroundTasks().first().status == BackgroundTask::Status::completed &&
               !chat->isRunning() && rows(*chat).last() == u"assistant:The command is done."_s;
    })) << rows(*chat).join(u" | "_s).toStdString();
    EXPECT_FALSE(chat->hasRunningBackgroundTask());
    const BackgroundTask ended = chat->backgroundTasks().first();
    EXPECT_EQ(ended.summary, u"Background command \"Slow build\" completed (exit code 0)"_s);
    ASSERT_TRUE(ended.outputFile);
    QFile output(*ended.outputFile);
    ASSERT_TRUE(output.open(QIODevice::ReadOnly)) << ended.outputFile->toStdString();
    const QByteArray written = output.readAll();
    EXPECT_TRUE(written.startsWith("building\nbg-done\n")) << written.toStdString();
    QApplication::processEvents();
    bar = screen->backgroundSummaryBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->countLabel()->text(), u"백그라운드 1"_s);
    EXPECT_FALSE(bar->stopButton()->isVisible());
    ASSERT_TRUE(waitFor([&] {
        QWidget* card = m_window->background() ? m_window->background()->card(moved.id) : nullptr;
        return card && card->accessibleName().contains(u"완료"_s);
    }));
}

TEST_F(ChatScreenRealCliTest, ResumePanelContinuesAFinishedConversationInANewTab)
{
    AgentChatScaffoldView* screen = addProject();
    ProjectChat* chat = screen->chat();
    m_server.enqueue(ApiReply::text(u"Remember the word teal."_s));
    type(screen, u"Pick a word."_s);
    ASSERT_TRUE(waitFor([&] { return !chat->isRunning() && chat->messages().size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return RealClaude::processesWorkingIn(m_project).isEmpty(); }));
    const QString sessionId = chat->sessionId().value_or(QString());
    ASSERT_FALSE(sessionId.isEmpty());

    // While its session is open the record continues in that session; closed, it comes back in a new tab.
    m_window->closeCurrent();
    ASSERT_EQ(m_window->tabCount(), 0);
    ResumeSessionView* resume = m_window->resume();
    m_window->showResume();
    resume->setFilterAlias(u"vorn-app"_s);
    ASSERT_TRUE(waitFor([&] { return resume->continueButton(sessionId) != nullptr; }));
    EXPECT_EQ(resume->continueButton(sessionId)->accessibleName(), u"이어가기: Pick a word., vorn-app"_s);
    QTest::mouseClick(resume->continueButton(sessionId), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return m_window->tabCount() == 1; }));
    AgentChatScaffoldView* continued = m_window->screen();
    EXPECT_EQ(continued->chat()->resumedSessionId(), sessionId);
    EXPECT_EQ(rows(*continued->chat()),
              (QStringList{u"user:Pick a word."_s, u"assistant:Remember the word teal."_s}));
    QApplication::processEvents();
    EXPECT_FALSE(continued->showsEmptyLayout());
}
