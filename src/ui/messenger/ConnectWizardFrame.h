#pragma once
// The sheet both connect wizards share: 560 x 540, a numbered row of step names, the current step's page
// in a scroll area, and the footer "취소" / "이전" / "다음", whose last step shows the save button instead.
// The sheet opens, and each step comes, with the focus on the page's first control (the footer's next or
// save button when the page has none, else the back button until the page shows one); a control that goes
// away under the focus (the check button while it checks) hands it to the control before it, never to the
// page. Return presses the focused button, in a token field its "검증", and nothing else.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

class QLabel;
class QPushButton;

class ConnectWizardFrame : public QDialog {
    Q_OBJECT
public:
    ConnectWizardFrame(const QStringList& stepNames, QWidget* parent = nullptr);
    ~ConnectWizardFrame() override;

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
    // One page per step, in step order. A page that takes the room is given the body's height below its
    // own size (a list that can show more rows, say); the others keep their size at the top.
    void addPage(QWidget* page, bool takesRoom = false);
    // Shows the page and header of `step`, the footer for it.
    void showStep(int step, bool canAdvance, bool finishing);
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void focusFirstControl();
    void catchFallenFocus(QWidget* old, QWidget* now);

    QStringList m_names;
    QList<QLabel*> m_stepLabels;
    QWidget* m_body;
    QList<QWidget*> m_pages;
    QList<bool> m_takesRoom;
    int m_step = 0;
    QPushButton* m_cancel;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_finish;
    // The footer button holding the focus while the page shows no control.
    QPointer<QPushButton> m_standIn;
};
