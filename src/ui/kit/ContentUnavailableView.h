#pragma once
// The empty and error state of a view: a symbol, a title and an optional one-sentence description,
// centred. Texts are plain.

#include <QString>
#include <QWidget>

class QLabel;

class ContentUnavailableView : public QWidget {
    Q_OBJECT
public:
    ContentUnavailableView(const QString& title, const QString& symbol, const QString& description = {},
                           QWidget* parent = nullptr);

    QString title() const;
    // A small action button under the text; the first one added is the prominent one.
    class QPushButton* addButton(const QString& text);
    QString description() const;

private:
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    class QVBoxLayout* m_buttons = nullptr;
};
