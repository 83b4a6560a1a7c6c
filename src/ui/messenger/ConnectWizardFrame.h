#pragma once
// The sheet both connect wizards share: 560 x 540, a numbered row of step names, the current step's page
// in a scroll area, and the footer "취소" / "이전" / "다음", whose last step shows the save button instead.
// The sheet opens, and each step comes, with the focus on the page's first control (the footer's next or
// save button when the page has none); Return presses the focused button and nothing else.

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QPushButton;

class ConnectWizardFrame : public QDialog {
    Q_OBJECT
public:
    ConnectWizardFrame(const QStringList& stepNames, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* finishButton() const { return m_finish; }
    // The step names as shown ("1. 앱 만들기", …).
    const QList<QLabel*>& stepLabels() const { return m_stepLabels; }
    QWidget* currentPage() const;

signals:
    void backRequested();
    void nextRequested();
    void finishRequested();

protected:
    // One page per step, in step order.
    void addPage(QWidget* page);
    // Shows the page and header of `step`, the footer for it.
    void showStep(int step, bool canAdvance, bool finishing);
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void focusFirstControl();

    QStringList m_names;
    QList<QLabel*> m_stepLabels;
    QWidget* m_body;
    QList<QWidget*> m_pages;
    int m_step = 0;
    QPushButton* m_cancel;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_finish;
};
