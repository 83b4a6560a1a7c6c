#pragma once
// The outcome of a token check beside its button: a spinner with "확인 중…", a green seal with the success
// text, a red octagon with the failure text, or nothing while idle.

#include <runtime/WizardValidation.h>

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Spinner;
class SymbolLabel;

class ValidationLabel : public QWidget {
    Q_OBJECT
public:
    explicit ValidationLabel(QWidget* parent = nullptr);

    void setValidation(const WizardValidation& validation);
    // The words shown ("" while idle).
    QString shownText() const;

private:
    Spinner* m_spinner;
    SymbolLabel* m_symbol;
    QLabel* m_text;
};

// A secret token's field (its text hidden, read as `name`), and under it the "검증" button beside its
// outcome, added to `column` of `page`; Return in the field presses the button. The caller wires the field
// and button to its model.
struct TokenEntry {
    QLineEdit* field;
    QPushButton* check;
    ValidationLabel* outcome;
};
TokenEntry addTokenEntry(QWidget* page, QVBoxLayout* column, const QString& objectName, const QString& name,
                         const QString& placeholder);
