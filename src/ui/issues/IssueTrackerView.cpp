#include "IssueTrackerView.h"

#include "ui/issues/IssueTrackerBody.h"
#include "ui/kit/ContentUnavailableView.h"

#include <core/Preferences.h>
#include <core/UsageRecorder.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <runtime/Runtime.h>

#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

IssueTrackerView::IssueTrackerView(Runtime& runtime, const QString& alias, Preferences* preferences,
                                   QWidget* parent)
    : QWidget(parent), m_runtime(runtime), m_alias(alias),
      m_preferences(preferences ? *preferences : Preferences::shared()),
      m_prefs(std::make_unique<PreferencesIssuePrefsStore>(m_preferences))
{
    setMinimumSize(720, 460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&runtime, &Runtime::catalogEntriesChanged, this, &IssueTrackerView::update);
    update();
}

IssueTrackerView::~IssueTrackerView()
{
    setShownAlias(std::nullopt);
    // The body's pane saves through the store's preferences; it goes before them.
    delete m_content;
}

IssueTrackerBody* IssueTrackerView::body() const
{
    return m_body;
}

QString IssueTrackerView::effectiveAlias() const
{
    if (!m_alias.isEmpty())
        return m_alias;
    const auto& entries = m_runtime.catalogEntries();
    return entries.isEmpty() ? QString() : entries.first().alias;
}

QString IssueTrackerView::titleText() const
{
    const QString alias = effectiveAlias();
    return alias.isEmpty() ? u"이슈"_s : alias + u" 이슈"_s;
}

void IssueTrackerView::update()
{
    const QString alias = effectiveAlias();
    setWindowTitle(titleText());
    std::optional<ProjectCatalogEntry> entry;
    for (const ProjectCatalogEntry& candidate : m_runtime.catalogEntries()) {
        if (candidate.alias == alias) {
            entry = candidate;
            break;
        }
    }
    const bool rebuild = entry ? (!m_bodyPath || *m_bodyPath != entry->path) : !m_unavailableShown;
    if (rebuild) {
        delete m_content;
        m_content = nullptr;
        if (entry) {
            m_body = new IssueTrackerBody(m_runtime, m_preferences, *m_prefs, entry->alias, entry->path,
                                          IssueViewMode::list, std::nullopt, false, {}, this);
            if (configureBody)
                configureBody(*m_body);
            m_content = m_body;
            m_bodyPath = entry->path;
            m_unavailableShown = false;
        } else {
            const QString description =
                alias.isEmpty()
                    ? u"이슈 창은 프로젝트별로 열립니다 — 메인 윈도우 사이드바의 이슈 버튼으로 여세요."_s
                    : u"`"_s + alias + u"` 프로젝트가 카탈로그에서 제거됐습니다."_s;
            m_content = new ContentUnavailableView(u"프로젝트를 찾을 수 없습니다"_s, u"questionmark.folder"_s,
                                                   description, this);
            m_body = nullptr;
            m_bodyPath.reset();
            m_unavailableShown = true;
        }
        layout()->addWidget(m_content);
    }
    if (m_onScreen && m_shownAlias.value_or(QString()) != alias)
        setShownAlias(alias.isEmpty() ? std::nullopt : std::optional(alias));
}

void IssueTrackerView::setShownAlias(const std::optional<QString>& alias)
{
    if (m_shownAlias == alias)
        return;
    QSet<QString> open = m_runtime.openIssueAliases();
    if (m_shownAlias)
        open.remove(*m_shownAlias);
    if (alias)
        open.insert(*alias);
    m_shownAlias = alias;
    m_runtime.setOpenIssueAliases(open);
}

void IssueTrackerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setWindowTitle(titleText());
    if (m_onScreen)
        return;
    m_onScreen = true;
    const QString alias = effectiveAlias();
    if (alias.isEmpty())
        return;
    setShownAlias(alias);
    UsageRecorder::record(FeatureSignal::issueWindowOpened, m_preferences);
}

void IssueTrackerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_onScreen = false;
    setShownAlias(std::nullopt);
}
