/*
 * Shows a page in a web view that hands wheel events to the nearest enclosing scroll area and
 * refuses new windows. Wheel input arrives through wheelEvent or through the filter that event
 * puts on added child widgets; both end in forwardWheel. Navigation is decided by MermaidWebView's
 * policy, whose locked profile the page also uses.
 */
#include "LockedWebView.h"

#include "MermaidWebView.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWheelEvent>

namespace {

class LockedWebPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        // An empty URL is passed to the policy as no target at all.
        const std::optional<QUrl> target = url.isEmpty() ? std::nullopt : std::optional(url);
        return MermaidWebView::navigationPolicy(target) == MermaidWebView::NavigationPolicy::allow;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

LockedWebView::LockedWebView(QWidget* parent) : QWebEngineView(parent)
{
    auto* page = new LockedWebPage(MermaidWebView::lockedProfile(), this);
    page->setBackgroundColor(Qt::transparent);
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
}

bool LockedWebView::event(QEvent* event)
{
    // The page draws into a child widget made on demand; its wheel events must reach the document instead.
    if (event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool LockedWebView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        // The page's surface stops wheel events from travelling up, so they go straight to the scroll area
        // that holds the diagram.
        forwardWheel(static_cast<QWheelEvent*>(event), static_cast<QWidget*>(watched));
        return true;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void LockedWebView::forwardWheel(QWheelEvent* event, QWidget* from)
{
    // Starts out ignored, so with no scroll area above the view the event is not marked as
    // handled.
    event->ignore();
    QWidget* up = parentWidget();
    while (up && !qobject_cast<QAbstractScrollArea*>(up))
        up = up->parentWidget();
    auto* area = qobject_cast<QAbstractScrollArea*>(up);
    if (!area)
        return;
    // The position is relative to the widget that got the event and has to be restated for the
    // viewport; the global position and the deltas carry over unchanged.
    const QPointF at = area->viewport()->mapFromGlobal(from->mapToGlobal(event->position()));
    QWheelEvent copy(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                     event->modifiers(), event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(area->viewport(), &copy);
    // The original takes over the viewport's verdict, so a wheel turn the area did not accept
    // stays ignored here too.
    event->setAccepted(copy.isAccepted());
}

void LockedWebView::changeEvent(QEvent* event)
{
    // The base class goes first, so the callback runs after Qt's own handling of the change.
    QWebEngineView::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) &&
        onAppearanceChange)
        onAppearanceChange();
}

void LockedWebView::wheelEvent(QWheelEvent* event)
{
    forwardWheel(event, this);
}
