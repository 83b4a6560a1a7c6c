#pragma once
// The rounded square of a project with its alias's initial, in the project's colour: the chat screen's
// project chip and the resume panel's rows. The main window's own tile may take its place.

#include <core/ProjectCatalogEntry.h>

#include <QColor>
#include <QList>
#include <QWidget>

class SessionProjectTile : public QWidget {
    Q_OBJECT
public:
    SessionProjectTile(const QString& alias, int size, const QColor& color, QWidget* parent = nullptr);

    // The entry's own colour when valid, else the palette colour of its position, else (not listed) the
    // palette colour picked by a stable hash of the alias.
    static QColor color(const QString& alias, const QList<ProjectCatalogEntry>& entries);
    static const QList<QColor>& palette();

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initial;
    int m_size;
    QColor m_color;
};
