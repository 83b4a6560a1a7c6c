#pragma once
// The content of a project's colour popover: the palette as swatches, "기본값" back to the default colour,
// and a custom colour well. A swatch or the default calls `onSelect`; a new custom colour `onCustom`. The
// swatches are named by their colours; the grid is one stop of Tab's road, and the arrows move among the
// swatches as they stand in it.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;

class ProjectColorPicker : public QWidget {
    Q_OBJECT
public:
    ProjectColorPicker(const QColor& current, std::function<void(std::optional<QString>)> onSelect,
                       std::function<void(QString)> onCustom, QWidget* parent = nullptr);

    QList<QAbstractButton*> swatches() const { return m_swatches; }
    QAbstractButton* defaultButton() const { return m_default; }
    QAbstractButton* customWell() const { return m_well; }
    QColor custom() const { return m_custom; }
    // The well's value changed: a colour that differs from the current one is handed on.
    void setCustom(const QColor& color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr qsizetype kColumns = 5;

    QColor m_current;
    QColor m_custom;
    std::function<void(std::optional<QString>)> m_onSelect;
    std::function<void(QString)> m_onCustom;
    QList<QAbstractButton*> m_swatches;
    QAbstractButton* m_default = nullptr;
    QAbstractButton* m_well = nullptr;
};
