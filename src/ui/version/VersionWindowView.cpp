#include "VersionWindowView.h"

#include "ui/kit/ContentUnavailableView.h"
#include "ui/version/VersionWindowBody.h"

#include <core/UsageRecorder.h>
#include <runtime/Runtime.h>

#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

VersionWindowView::VersionWindowView(Runtime& runtime, const QString& alias, Preferences* preferences,
                                     QWidget* parent)
    : QWidget(parent), m_runtime(runtime), m_alias(alias), m_preferences(preferences)
{
    setMinimumSize(320, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&runtime, &Runtime::catalogEntriesChanged, this, &VersionWindowView::update);
    update();
}

VersionWindowView::~VersionWindowView()
{
    setShownAlias(std::nullopt);
}

QString VersionWindowView::effectiveAlias() const
{
    if (!m_alias.isEmpty())
        return m_alias;
    const auto& entries = m_runtime.catalogEntries();
    return entries.isEmpty() ? QString() : entries.first().alias;
}

QString VersionWindowView::titleText() const
{
    const QString alias = effectiveAlias();
    return alias.isEmpty() ? u"형상관리"_s : alias + u" 형상관리"_s;
}

void VersionWindowView::update()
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
        if (m_content) {
            layout()->removeWidget(m_content);
            m_content->deleteLater();
        }
        if (entry) {
            m_body = new VersionWindowBody(m_runtime, *entry, m_preferences, this);
            m_content = m_body;
            m_bodyPath = entry->path;
            m_unavailableShown = false;
        } else {
            const QString description =
                m_alias.isEmpty()
                    ? u"형상관리는 프로젝트별로 열립니다 — 메인 창에서 세션을 고른 뒤 툴바의 형상관리 버튼으로 여세요."_s
                    : u"`"_s + m_alias + u"` 프로젝트가 카탈로그에서 제거됐습니다."_s;
            m_content = new ContentUnavailableView(u"프로젝트를 찾을 수 없습니다"_s,
                                                   u"arrow.triangle.branch"_s, description, this);
            m_body = nullptr;
            m_bodyPath.reset();
            m_unavailableShown = true;
        }
        layout()->addWidget(m_content);
    } else if (m_body && entry) {
        m_body->setEntry(*entry);
    }
    if (m_onScreen && m_shownAlias.value_or(QString()) != alias)
        setShownAlias(alias.isEmpty() ? std::nullopt : std::optional(alias));
}

void VersionWindowView::setShownAlias(const std::optional<QString>& alias)
{
    if (m_shownAlias == alias)
        return;
    QSet<QString> open = m_runtime.openVersionAliases();
    if (m_shownAlias)
        open.remove(*m_shownAlias);
    if (alias)
        open.insert(*alias);
    m_shownAlias = alias;
    m_runtime.setOpenVersionAliases(open);
}

void VersionWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The scene's generic title is set after construction; the project's own title wins.
    setWindowTitle(titleText());
    if (m_onScreen)
        return;
    m_onScreen = true;
    const QString alias = effectiveAlias();
    if (alias.isEmpty())
        return;
    setShownAlias(alias);
    UsageRecorder::record(FeatureSignal::versionWindowOpened);
}

void VersionWindowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_onScreen = false;
    setShownAlias(std::nullopt);
}
