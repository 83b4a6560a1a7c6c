#pragma once
// The small list of completions above the composer: up to eight rows of the model's candidates, the
// highlighted one tinted, a click on a row handed to `onPick`. It shows itself only while the model is
// open with candidates, and never takes the keyboard focus from the editor. Assistive technology reads it
// as a list of its drawn rows, the highlighted one selected, each row's press action a click on it.

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class ComposerAutocompleteModel;

class AutocompletePopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxRows = 8;
    static constexpr int maxWidth = 340;

    AutocompletePopup(ComposerAutocompleteModel* model, std::function<void(int)> onPick,
                      QWidget* parent = nullptr);
    ~AutocompletePopup() override;

    QSize sizeHint() const override;
    // The drawn row under a point of the widget, or -1.
    int rowAt(const QPoint& point) const;
    QRect rowRect(int row) const;
    // The drawn rows: how many, the text of one, whether it is the highlighted one, and a click on one.
    int rowCount() const;
    QString rowText(int row) const;
    bool rowHighlighted(int row) const;
    void pickRow(int row);
    // The accessible interface of a drawn row, made on first ask.
    QAccessibleInterface* rowAccessible(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void follow();
    int rowHeight() const;
    int footerHeight() const;
    int firstShown() const;
    void dropRowAccessibles();
    void announceHighlight();
    QFont rowFont() const;
    QFont captionFont() const;
    QString footerText() const;

    QPointer<ComposerAutocompleteModel> m_model;
    std::function<void(int)> m_onPick;
    mutable QHash<int, QAccessible::Id> m_rowIDs;
};
