#include "ProjectWindowView.h"

#include "ui/kit/ContentUnavailableView.h"
#include "ui/kit/WindowKeys.h"

#include <core/text/OneLine.h>
#include <runtime/ProjectService.h>

#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ProjectWindowView::ProjectWindowView(ProjectService& projects, const QString& alias, Kind kind,
                                     QWidget* parent)
    : QWidget(parent), m_projects(projects), m_alias(alias), m_kind(std::move(kind))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&projects, &ProjectService::catalogEntriesChanged, this, &ProjectWindowView::refresh);
}

ProjectWindowView::~ProjectWindowView()
{
    setShownAlias(std::nullopt);
}

QString ProjectWindowView::effectiveAlias() const
{
    if (!m_alias.isEmpty())
        return m_alias;
    const auto& entries = m_projects.catalogEntries();
    return entries.isEmpty() ? QString() : entries.first().alias;
}

QString ProjectWindowView::titleText() const
{
    // A name holding a line break is drawn on the title's one line.
    const QString alias = OneLine::of(effectiveAlias());
    return alias.isEmpty() ? m_kind.titleWord : alias + u' ' + m_kind.titleWord;
}

void ProjectWindowView::refresh()
{
    const QString alias = effectiveAlias();
    setWindowTitle(titleText());
    const std::optional<ProjectCatalogEntry> entry = m_projects.catalogEntryFor(alias);
    const bool rebuild = entry ? (!m_bodyPath || *m_bodyPath != entry->path) : !m_unavailableShown;
    if (rebuild) {
        if (m_content) {
            // Later: the change may come from inside the old body's own handler.
            layout()->removeWidget(m_content);
            m_content->deleteLater();
        }
        if (entry) {
            m_content = makeBody(*entry);
            m_bodyPath = entry->path;
            m_unavailableShown = false;
        } else {
            const QString description = m_alias.isEmpty()
                                            ? m_kind.noProjectText
                                            : u"`"_s + m_alias + u"` 프로젝트가 카탈로그에서 제거됐습니다."_s;
            m_content = new ContentUnavailableView(u"프로젝트를 찾을 수 없습니다"_s, m_kind.unavailableSymbol,
                                                   description, this);
            m_bodyPath.reset();
            m_unavailableShown = true;
        }
        layout()->addWidget(m_content);
    } else if (entry && m_bodyPath) {
        entryChanged(*entry);
    }
    if (m_onScreen && m_shownAlias.value_or(QString()) != alias)
        setShownAlias(alias.isEmpty() ? std::nullopt : std::optional(alias));
}

void ProjectWindowView::setShownAlias(const std::optional<QString>& alias)
{
    if (m_shownAlias == alias)
        return;
    QSet<QString> open = m_kind.openAliases();
    if (m_shownAlias)
        open.remove(*m_shownAlias);
    if (alias)
        open.insert(*alias);
    m_shownAlias = alias;
    m_kind.setOpenAliases(open);
}

void ProjectWindowView::showEvent(QShowEvent* event)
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
    m_kind.recordOpened();
}

void ProjectWindowView::keyPressEvent(QKeyEvent* event)
{
    // Return on a focused button that left the key to the window presses it, as Space does: the window is
    // no dialog, so its buttons are no defaults that would take it themselves.
    if (WindowKeys::pressFocusedButton(*this, event))
        return;
    QWidget::keyPressEvent(event);
}

void ProjectWindowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_onScreen = false;
    setShownAlias(std::nullopt);
}
