#pragma once
// The root of one project's version window: finds the project by alias in the catalog, keeps the
// controller's set of open version windows, and shows the window body or why there is none.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class Runtime;
class Preferences;
#include "ui/version/VersionWindowBody.h"

class VersionWindowView : public QWidget {
    Q_OBJECT
public:
    VersionWindowView(Runtime& runtime, const QString& alias, Preferences* preferences = nullptr,
                      QWidget* parent = nullptr);
    ~VersionWindowView() override;

    QString alias() const { return m_alias; }
    QString effectiveAlias() const;
    QString titleText() const;
    VersionWindowBody* body() const { return m_body; }
    QSize sizeHint() const override { return {720, 680}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void update();
    void setShownAlias(const std::optional<QString>& alias);

    Runtime& m_runtime;
    QString m_alias;
    Preferences* m_preferences;
    QWidget* m_content = nullptr;
    QPointer<VersionWindowBody> m_body;
    std::optional<QString> m_bodyPath;
    bool m_unavailableShown = false;
    // The alias this window has put into the open set while on screen.
    std::optional<QString> m_shownAlias;
    bool m_onScreen = false;
};
