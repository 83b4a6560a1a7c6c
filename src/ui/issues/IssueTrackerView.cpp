/*
 * Binds the shared project window to the issue body: a set of words and callbacks goes to
 * ProjectWindowView, and makeBody turns a catalog entry into the body it shows. The window owns
 * the preferences store its bodies borrow by reference, so a body has to be destroyed before that
 * store. Closing asks mayClose, which leaves the answer to the body when there is one.
 */
#include "IssueTrackerView.h"

#include "ui/issues/ClearsInitialFocus.h"
#include "ui/issues/IssueTrackerBody.h"

#include <core/prefs/Preferences.h>
#include <core/usage/UsageRecorder.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <runtime/WindowTracker.h>

#include <QCloseEvent>

using namespace Qt::StringLiterals;

namespace {

// The callbacks capture both arguments by reference, so the tracker and the preferences must
// outlive whatever holds the returned Kind.
ProjectWindowView::Kind issueWindowKind(WindowTracker& windows, Preferences& preferences)
{
    return {.titleWord = u"이슈"_s,
            .unavailableSymbol = u"questionmark.folder"_s,
            .noProjectText =
                u"이슈 창은 프로젝트별로 열립니다 — 메인 윈도우 사이드바의 이슈 버튼으로 여세요."_s,
            .openAliases = [&windows] { return windows.openIssueAliases(); },
            .setOpenAliases = [&windows](const QSet<QString>& open) { windows.setOpenIssueAliases(open); },
            .recordOpened =
                [&preferences] { UsageRecorder::record(FeatureSignal::issueWindowOpened, preferences); }};
}

} // namespace

// The fallback to the shared preferences is worked out twice because the base is built before
// m_preferences exists. m_prefs is built from m_preferences, so their order in the class matters.
IssueTrackerView::IssueTrackerView(ProjectService& projects, WindowTracker& windows, AuditLogger& auditLogger,
                                   const QString& alias, Preferences* preferences, QWidget* parent)
    : ProjectWindowView(projects, alias,
                        issueWindowKind(windows, preferences ? *preferences : Preferences::shared()), parent),
      m_windows(windows), m_auditLogger(auditLogger),
      m_preferences(preferences ? *preferences : Preferences::shared()),
      m_prefs(std::make_unique<PreferencesIssuePrefsStore>(m_preferences))
{
    setMinimumSize(720, 460);
    new ClearsInitialFocus(this);
    // Called here because a virtual call from the base constructor would not reach this class's
    // makeBody, and m_prefs would not exist yet.
    refresh();
}

IssueTrackerView::~IssueTrackerView()
{
    // The body's pane saves through the store's preferences; it goes before them.
    delete content();
}

IssueTrackerBody* IssueTrackerView::body() const
{
    // Null when there is no content or the content is another kind of widget, so callers check
    // before use.
    return qobject_cast<IssueTrackerBody*>(content());
}

bool IssueTrackerView::mayClose()
{
    IssueTrackerBody* shown = body();
    return !shown || shown->mayClose();
}

void IssueTrackerView::closeEvent(QCloseEvent* event)
{
    // A quit closes the window too, so edits that cannot be saved are asked about on either road.
    if (!mayClose()) {
        // An ignored close event keeps the window open, and the base's own close handling is not
        // run.
        event->ignore();
        return;
    }
    ProjectWindowView::closeEvent(event);
}

QWidget* IssueTrackerView::makeBody(const ProjectCatalogEntry& entry)
{
    auto* body =
        new IssueTrackerBody(projects(), m_windows, m_auditLogger, m_preferences, *m_prefs, entry.alias,
                             entry.path, IssueViewMode::list, std::nullopt, false, {}, this);
    // Empty until a caller sets it, which can only happen after the constructor's refresh() has
    // returned.
    if (configureBody)
        configureBody(*body);
    return body;
}
