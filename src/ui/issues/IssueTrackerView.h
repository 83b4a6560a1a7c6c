#pragma once
// The root of one project's issue window: finds the project by alias in the catalog, keeps the
// controller's set of open issue windows, titles the window, and shows the window body or why there is none.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class IssuePrefsStore;
class IssueTrackerBody;
class Preferences;
class Runtime;

class IssueTrackerView : public QWidget {
    Q_OBJECT
public:
    IssueTrackerView(Runtime& runtime, const QString& alias, Preferences* preferences = nullptr,
                     QWidget* parent = nullptr);
    ~IssueTrackerView() override;

    QString alias() const { return m_alias; }
    QString effectiveAlias() const;
    QString titleText() const;
    IssueTrackerBody* body() const;
    QSize sizeHint() const override { return {900, 640}; }

    // Applied to every body this window makes (the main-window opener, test seams).
    std::function<void(IssueTrackerBody&)> configureBody;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void update();
    void setShownAlias(const std::optional<QString>& alias);

    Runtime& m_runtime;
    QString m_alias;
    Preferences& m_preferences;
    std::unique_ptr<IssuePrefsStore> m_prefs;
    QWidget* m_content = nullptr;
    QPointer<IssueTrackerBody> m_body;
    std::optional<QString> m_bodyPath;
    bool m_unavailableShown = false;
    std::optional<QString> m_shownAlias;
    bool m_onScreen = false;
};
