/*
 * Passes diagram source from C++ into a web page and takes height numbers back. render() records
 * the source; if no load has finished, it waits in m_pendingSource until navigationFinished()
 * hands it to setSource(), which runs it as a script. Heights return through a QWebChannel object
 * to scriptMessage(), which filters them before calling the binding. Nothing loads or reaches a
 * page until attach() has supplied a view, though render() may be called earlier.
 */
#include "MermaidCoordinator.h"

#include "LockedWebView.h"
#include "MermaidHeightChannel.h"
#include "MermaidWebView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <cmath>

namespace {

const char* const kPushSource =
    "document.getElementById('src').textContent = src; if (window.__render) window.__render();";
const char* const kRerender = "if (window.__render) window.__render();";

// The source goes in as a JSON-encoded argument, never spliced into the script text.
QString pushScript(const QString& source)
{
    // QJsonDocument takes an array or object at the top level, so the string travels in a
    // one-element array that the script's `...` spreads back into `src`. The two-argument arg()
    // substitutes in one pass, so a "%1" inside the source stays as it is.
    const QByteArray argument = QJsonDocument(QJsonArray{source}).toJson(QJsonDocument::Compact);
    return QStringLiteral("(function (src) { %1 })(...%2);")
        .arg(QLatin1String(kPushSource), QString::fromUtf8(argument));
}

} // namespace

MermaidCoordinator::MermaidCoordinator(HeightBinding height, QObject* parent)
    : QObject(parent), m_height(std::move(height))
{}

void MermaidCoordinator::attach(LockedWebView* view)
{
    m_webView = view;
    auto* channel = new QWebChannel(view->page());
    auto* handler = new MermaidHeightChannel(channel);
    connect(handler, &MermaidHeightChannel::posted, this,
            [this](const QVariant& body) { scriptMessage(heightHandlerName(), body); });
    channel->registerObject(heightHandlerName(), handler);
    view->page()->setWebChannel(channel);
    connect(view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok)
            navigationFinished();
    });
    // The callback is stored in the view, which may outlive the coordinator, so it holds a guarded
    // pointer instead of `this`.
    QPointer<MermaidCoordinator> self(this);
    view->onAppearanceChange = [self] {
        if (self && self->m_ready && self->m_webView)
            self->m_webView->page()->runJavaScript(QLatin1String(kRerender), QWebEngineScript::MainWorld);
    };
    loadLocked();
}

void MermaidCoordinator::loadLocked()
{
    // The profile blocks every load but the page's own before anything is loaded, so the page never runs
    // unguarded.
    const std::optional<QUrl> page = MermaidWebView::pageURL();
    if (!page || !m_webView)
        return;
    m_webView->load(*page);
}

void MermaidCoordinator::render(const QString& source)
{
    if (m_lastSource == source)
        return;
    m_lastSource = source;
    m_pendingSource = source;
    if (m_ready)
        setSource(source);
}

void MermaidCoordinator::setSource(const QString& source)
{
    if (m_webView)
        m_webView->page()->runJavaScript(pushScript(source), QWebEngineScript::MainWorld);
}

void MermaidCoordinator::navigationFinished()
{
    m_ready = true;
    // The pending source stays: a later finished load (a reload) pushes it again.
    if (m_pendingSource && m_webView)
        setSource(*m_pendingSource);
}

void MermaidCoordinator::scriptMessage(const QString& name, const QVariant& body)
{
    if (name != heightHandlerName())
        return;
    bool isNumber = false;
    switch (body.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        isNumber = true;
        break;
    default:
        break;
    }
    if (!isNumber)
        return;
    const double reported = body.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(reported))
        return;
    const qreal height = reported <= 1 ? 1 : reported;
    // The comparison is with the height in use: at 28, a report of 28.4 is dropped and 28.6 is
    // applied. This keeps tiny differences from causing another layout.
    if (std::abs(height - m_height.get()) > 0.5)
        m_height.set(height);
}
