/*
 * Builds the ground a window test stands on: state files on disk first, then a running Runtime
 * that reads them, then a window over its services. Issue and board texts are generated as
 * Markdown and written under the project, and the folder preference is set before the window
 * opens. The window's outward requests end in counters and lists held here, so a test can check
 * them without a real editor or file manager. Saves and audit lines land off the main thread, so
 * the code waits for them before going on.
 */
#include "IssueWindowFixture.h"

#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <core/storage/StateFileWriter.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

IssueWindowFixture::IssueWindowFixture() : fake(home)
{
    project = home.path() + u"/web"_s;
    folder = project + u"/issues"_s;
    QDir().mkpath(project);
    const QDir support(AppPaths::appSupportDir());
    support.mkpath(u"."_s);
    QFile catalog(support.filePath(u"projects.json"_s));
    if (catalog.open(QIODevice::WriteOnly))
        catalog.write(
            QJsonDocument(QJsonArray{ProjectCatalogEntry{u"web"_s, project, {}, {}}.toJson()}).toJson());
    // Closing flushes the catalog to disk before the runtime is given its path; left to the
    // destructor, that would happen only after start().
    catalog.close();
    preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
    logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
    runtime = std::make_unique<Runtime>(
        *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
        support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
    runtime->setPreferences(preferences.get());
    const QString executable = fake.executable();
    // Set before start(), so that sessions find the scripted executable from the outset.
    runtime->accountService().claudeExecutableLookup = [executable] { return std::optional(executable); };
    runtime->start();
}

IssueWindowFixture::~IssueWindowFixture()
{
    // The window goes first because it was built on the runtime's services. The members then fall
    // in reverse order, the runtime before the logger and preferences it was handed.
    window.reset();
    runtime->stop();
}

QString IssueWindowFixture::issue(const QString& id, const QString& title, const QString& status,
                                  const QString& milestone, const QList<std::pair<QString, QString>>& extra,
                                  int done, int total)
{
    QString md =
        u"# "_s + id + u" · "_s + title + u"\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `"_s + status + u"` |\n"_s;
    if (!milestone.isEmpty())
        md += u"| 마일스톤 | "_s + milestone + u" |\n"_s;
    for (const auto& [key, value] : extra)
        md += u"| "_s + key + u" | "_s + value + u" |\n"_s;
    md += u"\n## 배경\n\n사용자가 겪는 문제를 적습니다.\n\n## 할 일\n\n"_s;
    // The first `done` steps are ticked: done 1 and total 3 give one [x] and two [ ]. A `done`
    // above `total` ticks them all.
    for (int i = 0; i < total; ++i)
        md += (i < done ? u"- [x] 단계 "_s : u"- [ ] 단계 "_s) + QString::number(i + 1) + u'\n';
    return md;
}

QString IssueWindowFixture::board(const QList<std::pair<QString, QStringList>>& sections)
{
    qsizetype count = 0;
    for (const auto& section : sections)
        count += section.second.size();
    QString md = u"# 이슈 보드\n\n## 요약\n\n| 상태 | 개수 |\n|---|---|\n| `todo` | "_s +
                 QString::number(count) + u" |\n| `doing` | 0 |\n| `done` | 0 |\n| 합계 | "_s +
                 QString::number(count) + u" |\n"_s;
    for (const auto& [milestone, ids] : sections) {
        md += u"\n## "_s + milestone + u"\n\n| ID | 제목 | 상태 |\n|---|---|---|\n"_s;
        for (const QString& id : ids)
            md += u"| "_s + id + u" | "_s + id + u" 작업 | `todo` |\n"_s;
    }
    return md;
}

QString IssueWindowFixture::write(const QString& name, const QString& text) const
{
    // The relative path must stay in step with `folder`, which read() uses.
    return home.writeFile(u"web/issues/"_s + name, text.toUtf8());
}

QString IssueWindowFixture::read(const QString& name) const
{
    return QString::fromUtf8(TempHome::readFile(folder + u'/' + name));
}

void IssueWindowFixture::chooseIssueFolder(const std::optional<QString>& chosen)
{
    PreferencesIssuePrefsStore prefs(*preferences);
    // Only an absent choice falls back to the fixture's folder; an empty string is passed on as
    // given.
    IssueFolderPreference::setFolder(chosen.value_or(folder), project, prefs);
}

IssueTrackerBody& IssueWindowFixture::open(QSize size)
{
    IssueTrackerBody& body = openWithoutWaiting(size);
    // The result is dropped, so a timeout does not show here; a test that depends on it can check
    // settle() itself.
    settle();
    return body;
}

IssueTrackerBody& IssueWindowFixture::openWithoutWaiting(QSize size)
{
    window = std::make_unique<IssueTrackerView>(runtime->projectService(), runtime->windowTracker(),
                                                runtime->auditLogger(), u"web"_s, preferences.get());
    IssueTrackerBody& body = *window->body();
    // The hooks are in place before show(). They read the answer flags when called, so a test may
    // change those after opening.
    body.openMainWindow = [this] { ++mainWindowRequests; };
    body.reveal = [this](const QString& path, FileReveal::Answer answered) {
        revealed.append(path);
        if (answered)
            answered(fileManagerAnswers);
    };
    body.openInEditor = [this](const QString& path) {
        openedInEditor.append(path);
        return editorAnswers;
    };
    window->resize(size);
    window->show();
    return body;
}

bool IssueWindowFixture::settle()
{
    // The folder chosen is written to the preferences off the main thread, and what became of it is told.
    return TestWait::stateWritten() && TestWait::until([this] {
               return window && window->body() && !window->body()->store().isLoading() &&
                      !window->body()->issueManagementStarting() && !window->body()->isWriting();
           });
}

QStringList IssueWindowFixture::auditLines() const
{
    QStringList lines;
    // Audit lines are appended off the main thread.
    StateFileWriter::waitForPath(AppPaths::appSupportDir() + u"/audit.log"_s, TestWait::defaultTimeoutMs);
    const QString text = QString::fromUtf8(TempHome::readFile(AppPaths::appSupportDir() + u"/audit.log"_s));
    // Drops the first tab-separated field and keeps the rest, tabs included: "a\tb\tc" becomes
    // "b\tc".
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.section(u'\t', 1));
    return lines;
}
