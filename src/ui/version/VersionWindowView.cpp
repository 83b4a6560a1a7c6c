/*
 * Supplies the version-specific parts of a project window: its wording, the record of which
 * aliases have a window open, the usage signal and the body widget. The base class holds the
 * content, and body() reads it back by type.
 */
#include "VersionWindowView.h"

#include <core/usage/UsageRecorder.h>
#include <runtime/WindowTracker.h>

using namespace Qt::StringLiterals;

// The callbacks capture the `windows` argument because m_windows is not yet bound while the base
// class is being constructed.
VersionWindowView::VersionWindowView(ProjectService& projects, ScheduleSupervisor& schedules,
                                     WindowTracker& windows, const QString& alias, Preferences* preferences,
                                     QWidget* parent)
    : ProjectWindowView(
          projects, alias,
          {.titleWord = u"형상관리"_s,
           .unavailableSymbol = u"arrow.triangle.branch"_s,
           .noProjectText =
               u"형상관리는 프로젝트별로 열립니다 — 메인 창에서 세션을 고른 뒤 툴바의 형상관리 버튼으로 여세요."_s,
           .openAliases = [&windows] { return windows.openVersionAliases(); },
           .setOpenAliases = [&windows](const QSet<QString>& open) { windows.setOpenVersionAliases(open); },
           .recordOpened = [] { UsageRecorder::record(FeatureSignal::versionWindowOpened); }},
          parent),
      m_schedules(schedules), m_windows(windows), m_preferences(preferences)
{
    setMinimumSize(320, 360);
    // Called here because virtual calls made in the base constructor would not reach this class's
    // overrides.
    refresh();
}

QWidget* VersionWindowView::makeBody(const ProjectCatalogEntry& entry)
{
    return new VersionWindowBody(projects(), m_schedules, m_windows, entry, m_preferences, this);
}

void VersionWindowView::entryChanged(const ProjectCatalogEntry& entry)
{
    // body() is null while the content is something other than a version body.
    if (VersionWindowBody* shown = body())
        shown->setEntry(entry);
}
