#pragma once
// The outcome of a token check beside its button: a spinner with "확인 중…", a green seal with the success
// text, a red octagon with the failure text, or nothing while idle.

#include <runtime/WizardValidation.h>

#include <QWidget>

class QLabel;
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
