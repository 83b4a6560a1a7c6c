#pragma once
// The small list of completions above the composer: up to eight rows of the model's candidates, the
// highlighted one tinted, a click on a row handed to `onPick`. It shows itself only while the model is
// open with candidates, and never takes the keyboard focus from the editor.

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

    QSize sizeHint() const override;
    // The drawn row under a point of the widget, or -1.
    int rowAt(const QPoint& point) const;
    QRect rowRect(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void follow();
    int rowHeight() const;
    int footerHeight() const;
    int rowCount() const;
    int firstShown() const;
    QFont rowFont() const;
    QFont captionFont() const;
    QString footerText() const;
    QString rowText(int row) const;

    QPointer<ComposerAutocompleteModel> m_model;
    std::function<void(int)> m_onPick;
};
