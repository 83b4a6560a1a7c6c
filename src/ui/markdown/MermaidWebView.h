#pragma once
// Where the diagram page and script live, and what a diagram's web view may navigate to and load: only the
// application's own assets (Qt resources, or a folder on disk) and the blank page.

#include <QUrl>
#include <optional>

class QWebEngineProfile;

namespace MermaidWebView {

enum class NavigationPolicy { allow, cancel };

// The script resource "mermaid/mermaid.min.js" of the resource bundle, if both exist.
std::optional<QUrl> bundledMermaidURL();
bool isBundled();
// The page resource "mermaid/index.html" of the resource bundle, if both exist.
std::optional<QUrl> pageURL();

NavigationPolicy navigationPolicy(const std::optional<QUrl>& url);
// Whether a load (the page, its script, an image, a font) may go out: the page's own schemes only.
bool allowsLoad(const QUrl& url);

// One profile for every diagram: off the record (nothing on disk) and with every other load blocked.
QWebEngineProfile* lockedProfile();

} // namespace MermaidWebView
