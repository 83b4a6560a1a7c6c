#pragma once
// The application's windows by string id ("drovik-main", …). A scene is declared once with its title,
// default size and content; a keyed scene (a window group) has one window per value (a project alias).
// Opening a window that exists brings it forward instead of making a second one.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    struct Scene {
        QString id;
        QString title;
        // None: the content's own size hint applies.
        std::optional<QSize> defaultSize;
        bool keyed = false;
        // The value a keyed window gets when it is opened without one.
        std::function<QString()> defaultValue;
        // Builds the window's content for a value (empty for single windows); the registry owns the result.
        // Empty until the scene's view exists: opening the scene then does nothing.
        std::function<QWidget*(const QString& value)> content;
        // A window made again after its predecessor closed comes back where and as large as that one was
        // left (maximised included), for as long as the application runs.
        bool keepsPlace = false;
    };

    explicit WindowRegistry(QObject* parent = nullptr);
    ~WindowRegistry() override;

    void declare(Scene scene);
    std::optional<Scene> scene(const QString& id) const;
    QStringList sceneIds() const;

    // Shows and raises the window of `id` (for `value`, else the scene's default value); null when the
    // scene is unknown or has no content yet.
    QWidget* openWindow(const QString& id, const std::optional<QString>& value = std::nullopt);
    // Closes the window of `id` for `value` (single windows ignore the value).
    void dismissWindow(const QString& id, const QString& value = {});
    QWidget* window(const QString& id, const QString& value = {}) const;
    // Whether a window other than `besides` is shown.
    bool hasVisibleWindow(const QWidget* besides = nullptr) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QString key(const QString& id, const QString& value) { return id + QChar(0) + value; }

    QList<Scene> m_scenes;
    QHash<QString, QPointer<QWidget>> m_windows;
    // The geometry of each window as it closed, by the key of its scene and value.
    QHash<QString, QByteArray> m_closedGeometry;
};
