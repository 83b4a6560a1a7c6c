#include "MermaidWebView.h"

#include <core/storage/DrovikResources.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

namespace {

std::optional<QUrl> bundleResource(const QString& relativePath)
{
    const std::optional<QString> bundle = DrovikResources::bundle();
    if (!bundle)
        return std::nullopt;
    const QString path = *bundle + QLatin1Char('/') + relativePath;
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    // Compiled-in assets are reached through the qrc scheme, a folder on disk through file URLs.
    if (path.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

bool isOwnScheme(const QString& scheme)
{
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("file");
}

// The counterpart of a content rule list: every request that is not for the page's own files is blocked.
class RequestBlocker : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!MermaidWebView::allowsLoad(info.requestUrl()))
            info.block(true);
    }
};

} // namespace

namespace MermaidWebView {

std::optional<QUrl> bundledMermaidURL()
{
    return bundleResource(QStringLiteral("mermaid/mermaid.min.js"));
}

bool isBundled()
{
    return bundledMermaidURL().has_value();
}

std::optional<QUrl> pageURL()
{
    return bundleResource(QStringLiteral("mermaid/index.html"));
}

NavigationPolicy navigationPolicy(const std::optional<QUrl>& url)
{
    if (!url || url->scheme().isEmpty())
        return NavigationPolicy::cancel;
    const QString scheme = url->scheme().toLower();
    if (isOwnScheme(scheme))
        return NavigationPolicy::allow;
    if (scheme == QLatin1String("about"))
        return url->toString() == QLatin1String("about:blank") ? NavigationPolicy::allow
                                                               : NavigationPolicy::cancel;
    return NavigationPolicy::cancel;
}

bool allowsLoad(const QUrl& url)
{
    return isOwnScheme(url.scheme().toLower());
}

QWebEngineProfile* lockedProfile()
{
    static QWebEngineProfile* profile = [] {
        // No storage name: off the record, so no cache, cookies or local storage reach the disk.
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setUrlRequestInterceptor(new RequestBlocker(p));
        // A response the view cannot show would become a download: refuse it.
        QObject::connect(p, &QWebEngineProfile::downloadRequested, p,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        return p;
    }();
    return profile;
}

} // namespace MermaidWebView
