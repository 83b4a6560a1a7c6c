/*
 * Wraps a web view in a widget whose fixed height follows the page. The coordinator reads m_height
 * and calls applyHeight() through two lambdas, so a reported height resizes the widget and then
 * emits heightChanged().
 */
#include "MermaidDiagram.h"

#include "LockedWebView.h"
#include "MarkdownText.h"
#include "MermaidCoordinator.h"
#include "MermaidWebView.h"

#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>

#include <cmath>

MermaidDiagram::MermaidDiagram(const QString& source, QWidget* parent)
    : QWidget(parent), m_source(source), m_webView(new LockedWebView(this)),
      m_coordinator(
          new MermaidCoordinator({[this] { return m_height; }, [this](qreal h) { applyHeight(h); }}, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(m_height)));
    m_coordinator->attach(m_webView);
    m_coordinator->render(m_source);
}

// Runs before QWidget deletes the child view and coordinator, so both are still valid here.
MermaidDiagram::~MermaidDiagram()
{
    // The page may still post while it is torn down: nothing of it reaches the coordinator any more.
    if (QWebChannel* channel = m_webView->page()->webChannel())
        channel->deregisterObject(
            channel->registeredObjects().value(MermaidCoordinator::heightHandlerName()));
}

void MermaidDiagram::setSource(const QString& source)
{
    m_source = source;
    m_coordinator->render(source);
}

void MermaidDiagram::applyHeight(qreal height)
{
    // The unrounded value is kept for the coordinator's next comparison, while the widget rounds
    // up so no fraction is cut off: 120.2 gives 121 pixels.
    m_height = height;
    setFixedHeight(int(std::ceil(height)));
    emit heightChanged(height);
}

void MermaidDiagram::installInMarkdownViews()
{
    if (!MermaidWebView::isBundled())
        return;
    MarkdownText::setDiagramFactory([](const QString& source, QWidget* parent) -> QWidget* {
        return new MermaidDiagram(source, parent);
    });
}
