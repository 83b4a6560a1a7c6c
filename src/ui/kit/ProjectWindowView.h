#pragma once
// The root of a window kept per project (issues, version): finds the project by alias in the catalog, keeps
// the window tracker's set of aliases whose window is on screen, titles the window, and shows the body the
// subclass makes for the project or why there is none.

#include <core/projects/ProjectCatalogEntry.h>

#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ProjectService;

class ProjectWindowView : public QWidget {
    Q_OBJECT
public:
    // What differs between the windows kept this way.
    struct Kind {
        QString titleWord;         // "이슈": the title is "<alias> 이슈", or the word alone
        QString unavailableSymbol; // the symbol of the "project not found" view
        QString noProjectText;     // why there is nothing to show when the window names no project
        std::function<QSet<QString>()> openAliases;
        std::function<void(const QSet<QString>&)> setOpenAliases;
        std::function<void()> recordOpened; // once per showing
    };

    ~ProjectWindowView() override;

    QString alias() const { return m_alias; }
    // The window's alias, or the first project's when the window names none.
    QString effectiveAlias() const;
    QString titleText() const;

protected:
    ProjectWindowView(ProjectService& projects, const QString& alias, Kind kind, QWidget* parent);

    // Builds the body for a project; called again only when the project's folder changes.
    virtual QWidget* makeBody(const ProjectCatalogEntry& entry) = 0;
    // The catalog changed while the same folder's body is shown.
    virtual void entryChanged(const ProjectCatalogEntry&) {}
    // Subclasses call this at the end of their constructor (the body factory is theirs) and on catalog
    // changes.
    void refresh();
    QWidget* content() const { return m_content; }
    ProjectService& projects() const { return m_projects; }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setShownAlias(const std::optional<QString>& alias);

    ProjectService& m_projects;
    QString m_alias;
    Kind m_kind;
    QWidget* m_content = nullptr;
    std::optional<QString> m_bodyPath;
    bool m_unavailableShown = false;
    // The alias this window has put into the open set while on screen.
    std::optional<QString> m_shownAlias;
    bool m_onScreen = false;
};
