/*
 * Brings up the main window over a real runtime in a temporary home and takes it down again in a
 * fixed order. The constructor writes the project catalog and wires folder prompts, alerts and
 * agent sessions to prepared answers before it starts the runtime and builds the view. The helpers
 * work on that running set: addFolder feeds the prompt handler through nextFolder, and auditLines
 * reads back the log file handed to the logger.
 */
#include "MainWindowFixture.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/storage/AppPaths.h>
#include <core/storage/StateFileWriter.h>

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

using namespace Qt::StringLiterals;

MainWindowFixture::MainWindowFixture(const QList<ProjectCatalogEntry>& projects, bool show,
                                     const std::function<void(TempHome&)>& prepare)
{
    if (prepare)
        prepare(home);
    fake.setScript({u"wait never"_s});
    const QDir support(AppPaths::appSupportDir());
    QDir().mkpath(support.path());
    // With no projects the file is not created at all, rather than written as an empty array.
    if (!projects.isEmpty()) {
        QJsonArray array;
        for (const ProjectCatalogEntry& entry : projects)
            array.append(entry.toJson());
        QFile catalog(support.filePath(u"projects.json"_s));
        if (catalog.open(QIODevice::WriteOnly))
            catalog.write(QJsonDocument(array).toJson());
    }
    preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
    logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
    runtime = std::make_unique<Runtime>(
        *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
        support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
    runtime->setPreferences(preferences.get());
    dialogs.standingFolder = [this](const FileQuestion&) {
        ++folderPrompts;
        // A folder is handed out once: the exchange clears it, so a further prompt gets no folder
        // until nextFolder is set again.
        return std::exchange(nextFolder, std::nullopt);
    };
    runtime->presentAlert = [this](const QString& title, const QString& text, const QStringList&) {
        alertTitles.append(title);
        alertTexts.append(text);
        // Queued answers are used in order, then 1 is the fallback: {0, 2} answers three alerts
        // with 0, 2 and 1.
        return alertAnswers.isEmpty() ? 1 : alertAnswers.takeFirst();
    };
    // Every session the window opens drives the scripted stand-in.
    QObject::connect(runtime->agentStore(), &AgentSessionStore::sessionsChanged, runtime->agentStore(),
                     [store = runtime->agentStore(), executable = fake.executable()] {
                         for (ProjectChat* session : store->sessions())
                             session->locateExecutable = [executable] {
                                 return std::optional<QString>(executable);
                             };
                     });
    // Started after the handlers are connected, so sessions announced during the start get the
    // fake executable too.
    runtime->start();
    windows = std::make_unique<WindowRegistry>();
    view = std::make_unique<ContentView>(*runtime, *windows);
    if (show) {
        view->show();
        EXPECT_TRUE(TestWait::laidOut(view.get()));
    }
}

MainWindowFixture::~MainWindowFixture()
{
    // Reverse order of construction: the view was built on the runtime and the registry, so it
    // goes first. The logger and preferences are members declared before the runtime and outlive
    // it.
    view.reset();
    windows.reset();
    runtime->stop();
    runtime.reset();
    // Let ended children be reaped before the home goes away.
    TestWait::spin(20);
}

QString MainWindowFixture::folder(const QString& relative) const
{
    const QString path = home.path() + u"/"_s + relative;
    QDir().mkpath(path);
    return path;
}

ProjectCatalogEntry MainWindowFixture::project(const QString& alias) const
{
    for (const ProjectCatalogEntry& entry : runtime->projectService().catalogEntries())
        if (entry.alias == alias)
            return entry;
    // An unknown alias yields a default-built entry, not a test failure.
    return {};
}

void MainWindowFixture::addFolder(const QString& path)
{
    // Set before addProject, whose prompt takes it.
    nextFolder = path;
    view->addProject();
    // The chosen folder is looked at off the main thread; the project follows the answer, and its first
    // session once the project is on disk.
    EXPECT_TRUE(TestWait::until([this] { return !view->addingProject(); }));
    EXPECT_TRUE(TestWait::stateWritten());
}

QStringList MainWindowFixture::auditLines() const
{
    // Audit lines are appended off the main thread.
    StateFileWriter::waitForPath(QDir(AppPaths::appSupportDir()).filePath(u"audit.log"_s),
                                 TestWait::defaultTimeoutMs);
    QFile file(QDir(AppPaths::appSupportDir()).filePath(u"audit.log"_s));
    QStringList lines;
    // A log that can't be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.section(u'\t', 1));
    return lines;
}

ChatMessage MainWindowFixture::chatLine(ChatMessage::Role role, const QString& text)
{
    ChatMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    return m;
}
