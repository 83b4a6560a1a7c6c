#pragma once
// The card under the timeline for the agent's questions: each question with its options as single- or
// multiple-choice rows and a free-text field, then "답 없이 진행" and "제출". Either ends in one answer to
// the session, and only to the request the card shows.

#include "PromptCardFrame.h"

#include <agent/session/QuestionAnswer.h>
#include <agent/session/QuestionRequest.h>

#include <QPointer>

class ProjectChat;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QShortcut;
class QTimer;
class QVBoxLayout;
class RemoteRequestBadge;

class QuestionFormCard : public PromptCardFrame {
    Q_OBJECT
public:
    static constexpr int kMinimumListHeight = 132;

    QuestionFormCard(ProjectChat* chat, const QuestionRequest& request, bool isActive,
                     QWidget* parent = nullptr);

    const QuestionRequest& request() const { return m_request; }
    // A newer request is a new form: its answers start empty.
    void setRequest(const QuestionRequest& request);
    const QList<QuestionAnswer>& answers() const { return m_answers; }
    bool allAnswered() const;
    // Picks or drops an option of the question at `index` (its position in the request).
    void toggle(qsizetype index, const QString& label);
    bool acceptsAnswer() const { return armed() && !m_answered; }
    // The title, the first question down to its text, and the buttons.
    int leastHeight() const override;

    // The selected labels, then the trimmed free text when there is one.
    static QStringList effectiveAnswer(const QuestionAnswer& answer);
    static QString title(const QuestionRequest& request);

    QPushButton* submitButton() const { return m_submit; }
    QPushButton* skipButton() const { return m_skip; }
    QScrollArea* questionList() const { return m_list; }
    QLabel* titleLabel() const { return m_title; }
    RemoteRequestBadge* remoteBadge() const { return m_badge; }
    // The option rows and the free-text field of the question at `index`.
    QList<QAbstractButton*> optionRows(qsizetype index) const;
    QLineEdit* otherField(qsizetype index) const;
    // The question block of `index`, for looking at its texts.
    QWidget* questionBlock(qsizetype index) const;

protected:
    int shrinkableHeight() const override;
    void roomChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Block {
        QWidget* widget = nullptr;
        QLabel* question = nullptr;
        QList<QAbstractButton*> rows;
        QLineEdit* other = nullptr;
    };

    QWidget* buildHeader();
    QWidget* buildButtons();
    Block buildBlock(qsizetype index, const QuestionRequest::Question& question);
    void rebuild();
    void refreshRows(qsizetype index);
    void refreshSubmit();
    void fitList();
    int listContentHeight() const;
    int listMinimumHeight(int contentHeight);
    // The card without its list, with or without the title.
    int chromeHeight(bool withTitle) const;
    int listWidth() const;
    void submit();
    void skip();
    void send(const QList<QuestionAnswer>& answers);
    void disableAnswers();
    void followPending();

    QPointer<ProjectChat> m_chat;
    QuestionRequest m_request;
    QList<QuestionAnswer> m_answers;
    bool m_answered = false;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    RemoteRequestBadge* m_badge = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_listContent = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<Block> m_blocks;
    QPushButton* m_skip = nullptr;
    QPushButton* m_submit = nullptr;
    QList<QShortcut*> m_submitKeys;
};
