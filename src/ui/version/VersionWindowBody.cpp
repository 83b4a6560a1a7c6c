/*
 * Joins the version panel with a line naming the session that gets its requests, and keeps both in
 * step with the project's sessions. Store changes, title changes, the active session and run
 * reports all lead to refresh(), which derives one VersionRequester from the current state and
 * gives it to both caption and panel. Run reports pass through note() first, where the ledger
 * records who is running and decides whether the panel must reload. The target is worked out again
 * on each call and not stored, so there is no cached choice to invalidate.
 */
#include "VersionWindowBody.h"

#include "ui/kit/AlertText.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/SessionRunObserver.h"
#include "ui/version/VersionPanelView.h"
#include "ui/version/VersionRequestTarget.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <runtime/ProjectService.h>
#include <runtime/WindowTracker.h>
#include <runtime/schedules/ScheduleSupervisor.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

VersionWindowBody::VersionWindowBody(ProjectService& projects, ScheduleSupervisor& schedules,
                                     WindowTracker& windows, const ProjectCatalogEntry& entry,
                                     Preferences* preferences, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_schedules(schedules), m_windows(windows), m_entry(entry)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The panel starts as a viewer; the refresh() at the end of this constructor hands it the real
    // requester.
    m_panel = new VersionPanelView(entry.path, VersionRequester::none(), 0, std::nullopt, preferences, this);
    layout->addWidget(m_panel, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    m_targetLine = new QWidget(this);
    auto* line = new QHBoxLayout(m_targetLine);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(6);
    m_symbol = new QLabel(m_targetLine);
    m_caption = new QLabel(m_targetLine);
    // Session titles are free text, so markup in one has to show literally.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
    m_caption->setPalette(palette);
    // An explicit minimum replaces the label's own, which follows its text; otherwise a long title
    // would stop the window from being narrowed.
    m_caption->setMinimumWidth(40);
    line->addWidget(m_symbol);
    line->addWidget(m_caption, 1);
    layout->addWidget(m_targetLine);

    // Without a store there is nothing to observe, and targetId() finds no session.
    if (AgentSessionStore* store = projects.agentStore())
        connect(store, &AgentSessionStore::sessionsChanged, this, [this] {
            syncObservers();
            refresh();
        });
    connect(&windows, &WindowTracker::activeInAppSessionIdChanged, this, &VersionWindowBody::refresh);
    syncObservers();
    refresh();
}

VersionWindowBody::~VersionWindowBody()
{
    // The observers' last reports must not reach a half-destroyed body.
    m_destroying = true;
    // The hash holds plain pointers, so the observers are deleted by hand, after the flag is set.
    qDeleteAll(m_observers);
    m_observers.clear();
}

// Brings the observers in line with the store's current sessions: adds one for each new id, then
// drops those whose id is gone. Repeated calls with the same sessions change nothing.
void VersionWindowBody::syncObservers()
{
    AgentSessionStore* store = m_projects.agentStore();
    const QList<ProjectChat*> sessions = store ? store->sessions(m_entry.alias) : QList<ProjectChat*>();
    QSet<QUuid> ids;
    for (ProjectChat* chat : sessions) {
        ids.insert(chat->id());
        if (m_observers.contains(chat->id()))
            continue;
        // The title connection outlives the observer, so a chat that leaves the list and comes
        // back would be connected twice without UniqueConnection.
        connect(chat, &ProjectChat::titleChanged, this, &VersionWindowBody::refresh, Qt::UniqueConnection);
        m_observers.insert(chat->id(), new SessionRunObserver(chat, [this](const QUuid& id, bool isRunning) {
                               note(id, isRunning);
                           }));
    }
    for (auto it = m_observers.begin(); it != m_observers.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        // Taken out of the hash before it is deleted, so a last report sent during deletion never
        // meets a dangling entry. That report goes through note(), which leaves m_observers alone,
        // so the iterator stays valid.
        SessionRunObserver* gone = it.value();
        it = m_observers.erase(it);
        delete gone;
    }
}

void VersionWindowBody::note(const QUuid& id, bool isRunning)
{
    if (m_destroying)
        return;
    // The token moves only when a session known to be running stops. A "not running" report for an
    // id never seen running leaves it as it was, and the panel does not reload.
    const int before = m_ledger.refreshToken;
    m_ledger.note(id, isRunning);
    // Runs before the token is passed on, so the panel already has the requester with the new busy
    // state when it reloads.
    refresh();
    if (m_ledger.refreshToken != before)
        m_panel->setRefreshToken(m_ledger.refreshToken);
}

std::optional<QUuid> VersionWindowBody::targetId() const
{
    AgentSessionStore* store = m_projects.agentStore();
    if (!store)
        return std::nullopt;
    // Schedule sessions are only marked here; pick() is what skips them.
    const QSet<QUuid> scheduled = m_schedules.scheduleSessionIds();
    QList<VersionRequestTarget::Candidate> candidates;
    for (ProjectChat* chat : store->sessions(m_entry.alias))
        candidates.append({chat->id(), scheduled.contains(chat->id())});
    return VersionRequestTarget::pick(candidates, m_windows.activeInAppSessionId());
}

VersionRequester VersionWindowBody::requester() const
{
    const std::optional<QUuid> id = targetId();
    ProjectChat* target = id && m_projects.agentStore() ? m_projects.agentStore()->session(*id) : nullptr;
    if (!target)
        return VersionRequester::none();
    // The panel keeps this function after the call returns, and the chat may be destroyed in
    // between. The guarded pointer then turns null and the text is dropped. Title and busy state,
    // by contrast, are copies from this moment and need a refresh() to change.
    QPointer<ProjectChat> held(target);
    return {target->title(), m_ledger.running.contains(target->id()), [held](const QString& text) {
                if (held)
                    held->sendPanelAction(text);
            }};
}

QString VersionWindowBody::captionText() const
{
    const VersionRequester current = requester();
    return VersionRequestTarget::caption(current.sessionTitle, current.isBusy);
}

// Cuts from the full m_captionText each time, so widening the window brings text back. A 320 wide
// line leaves 270 for the text; from 90 downwards the floor of 40 applies, which equals the
// label's minimum width.
void VersionWindowBody::elideCaption()
{
    // Long session titles are cut in the middle so both ends stay readable.
    m_caption->setText(m_caption->fontMetrics().elidedText(m_captionText, Qt::ElideMiddle,
                                                           std::max(40, m_targetLine->width() - 50)));
}

void VersionWindowBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideCaption();
}

QString VersionWindowBody::captionToolTip() const
{
    return VersionRequestTarget::tooltip(requester().sessionTitle);
}

void VersionWindowBody::refresh()
{
    const VersionRequester current = requester();
    const QString symbol = current.sessionTitle ? u"arrow.turn.down.right"_s : u"exclamationmark.bubble"_s;
    m_symbol->setPixmap(
        SymbolIcon::pixmap(symbol, ViewStyle::tint(ViewStyle::TintRole::secondary), 12, devicePixelRatioF()));
    // Kept uncut because the label itself holds only the shortened text.
    m_captionText = VersionRequestTarget::caption(current.sessionTitle, current.isBusy);
    elideCaption();
    m_caption->setToolTip(AlertText::plainToolTip(VersionRequestTarget::tooltip(current.sessionTitle)));
    // Repeated on the whole line so that hovering over the symbol or the margins shows it too.
    m_targetLine->setToolTip(m_caption->toolTip());
    // The same snapshot that worded the caption, so the panel's buttons and the line below agree.
    m_panel->setRequester(current);
}
