#pragma once
// A project's colour shown as a small rounded square with the alias's initial, the rule that gives every
// project its colour, and the conversion between colours and the "#RRGGBB" text of the project catalog.

#include <core/projects/ProjectCatalogEntry.h>

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class ProjectColorTile : public QWidget {
    Q_OBJECT
public:
    ProjectColorTile(const QString& alias, int size, const std::optional<QColor>& color,
                     QWidget* parent = nullptr);

    void setAlias(const QString& alias);
    void setColor(const std::optional<QColor>& color);
    QColor fill() const;
    QString initial() const;

    // Ten clearly distinct colours: blue, orange, green, pink, purple, red, teal, indigo, brown, cyan.
    static const QList<QColor>& palette();
    // The palette's colours by name, in the same order, as a screen reader says them.
    static const QStringList& paletteNames();
    // djb2 over the alias's UTF-8 bytes, as a signed value's magnitude, modulo max(count, 1).
    static int stableIndex(const QString& alias, int count);
    // The entry's own colour when valid, else the palette colour of its catalog position; an alias not in
    // the catalog takes the palette colour of its hash.
    static QColor color(const QString& alias, const QList<ProjectCatalogEntry>& entries);
    // The same rule for an entry whose catalog position is known: a list colours each row without
    // searching the catalog for it.
    static QColor color(const ProjectCatalogEntry& entry, qsizetype position);
    // "#RRGGBB" (the "#" optional, spaces and tabs around ignored); nothing for any other form.
    static std::optional<QColor> colorFromHex(const QString& text);
    static QString toHex(const QColor& color);
    // The first user-perceived character, upper-cased with full Unicode rules; "?" for an empty alias.
    static QString initialOf(const QString& alias);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_alias;
    int m_size;
    std::optional<QColor> m_color;
};
