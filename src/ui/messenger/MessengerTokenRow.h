#pragma once
// One token typed by hand: a masked field (shown in the clear on request), the eye button, and whether a
// value is already stored.

#include <QWidget>

class QLineEdit;
class QPushButton;
class SymbolLabel;

class MessengerTokenRow : public QWidget {
    Q_OBJECT
public:
    MessengerTokenRow(const QString& label, QWidget* parent = nullptr);

    QString value() const;
    void clearValue();
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    // `refused`: the service did not take the stored value; it shows no success mark then.
    void setCurrentlySet(bool set, bool refused = false);

    QLineEdit* field() const { return m_field; }
    QPushButton* eyeButton() const { return m_eye; }
    SymbolLabel* statusSymbol() const { return m_status; }

private:
    QLineEdit* m_field;
    QPushButton* m_eye;
    SymbolLabel* m_status;
    bool m_shown = false;
};
