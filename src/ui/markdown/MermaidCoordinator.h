#pragma once
// Drives one diagram's locked web view: loads the page once every other load is blocked, pushes the newest
// source into it (the same source only once, and a source set early only when the page is ready), re-renders
// when the appearance changes, and turns the page's height reports into the view's height.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class LockedWebView;

class MermaidCoordinator : public QObject {
    Q_OBJECT
public:
    // The diagram's height, read and written by the coordinator.
    struct HeightBinding {
        std::function<qreal()> get;
        std::function<void(qreal)> set;
    };

    explicit MermaidCoordinator(HeightBinding height, QObject* parent = nullptr);

    // Takes the view (held weakly), wires its page and starts loading it.
    void attach(LockedWebView* view);
    void loadLocked();
    void render(const QString& source);
    void setSource(const QString& source);

    void navigationFinished();
    void scriptMessage(const QString& name, const QVariant& body);

    bool ready() const { return m_ready; }
    const std::optional<QString>& pendingSource() const { return m_pendingSource; }
    const std::optional<QString>& lastSource() const { return m_lastSource; }

    // The name the page posts its height under.
    static QString heightHandlerName() { return QStringLiteral("height"); }

private:
    QPointer<LockedWebView> m_webView;
    HeightBinding m_height;
    std::optional<QString> m_pendingSource;
    bool m_ready = false;
    std::optional<QString> m_lastSource;
};
