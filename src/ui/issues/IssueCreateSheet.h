#pragma once
// The sheet that makes one new issue: number, title and file-name slug, the template's header fields with
// pickers for the two relation fields, relation problems checked against a trial graph, and where the
// proposed number comes from. Writes nothing: it hands the file name, the text and the hand-off flag to the
// window and waits for its answer, closing once the file is written and staying open, saying why, when it
// could not be; a folder that takes long to answer is said not to answer while the sheet goes on waiting.

#include <issues/IssueGraph.h>
#include <issues/IssueNumbering.h>
#include <issues/IssueTemplate.h>

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QSet>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

class IssueCreateSheet : public QDialog {
    Q_OBJECT
public:
    IssueCreateSheet(const IssueNumbering::Survey& survey, const IssueTemplate::Template& tmpl,
                     const QSet<QString>& existingFileNames, const QList<IssueGraph::Input>& existing,
                     const QList<IssueGraph::BoardRow>& boardRows, const QString& folder,
                     QWidget* parent = nullptr);

    // Asks the window to write the issue; it answers through createAnswered().
    std::function<void(const QString& fileName, const QString& markdown, bool handoff)> onCreate =
        [](const QString&, const QString&, bool) {};
    std::function<void()> onCancel = [] {};
    // The window's answer: none once the file is written (the sheet closes), else why not, in Korean.
    void createAnswered(const std::optional<QString>& failure);

    QSpinBox* numberField() const { return m_number; }
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* slugField() const { return m_slug; }
    QLabel* fileNamePreview() const { return m_filePreview; }
    QLabel* blockerLabel() const { return m_blocker; }
    // Why the last try to write the file failed.
    QLabel* writeFailureLabel() const { return m_writeFailure; }
    QLabel* rationaleLabel() const { return m_rationale; }
    // "· 규약 문서 본문에 이 번호가 나옵니다", shown for a number only the reference texts mention.
    QLabel* mentionedNote() const { return m_mentioned; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* handoffButton() const { return m_handoff; }
    QLineEdit* fieldEditor(const QString& key) const { return m_fieldEditors.value(key); }
    QToolButton* relationPicker(const QString& key) const { return m_pickers.value(key); }

    QString identifier() const;
    std::optional<QString> blocker() const;
    QString numberRationale() const;
    QStringList candidates(const QString& key) const;
    QList<IssueGraph::Problem> relationProblems() const;
    void create(bool handoff);

private:
    QString currentValue(const IssueDocument::Field& field) const;
    std::optional<IssueDocument::Field> firstField(const QStringList& names) const;
    QList<IssueDocument::Ref> relationRefs(const QStringList& names) const;
    void refresh();
    void lockInputs(bool locked);
    void refreshPicker(const IssueDocument::Field& field);

    const IssueNumbering::Survey m_survey;
    const IssueTemplate::Template m_template;
    const QSet<QString> m_existingFileNames;
    const QList<IssueGraph::Input> m_existing;
    const QList<IssueGraph::BoardRow> m_boardRows;
    const QList<IssueDocument::Field> m_fields;
    const QString m_folder;

    QMap<QString, QString> m_values;
    bool m_slugEdited = false;
    bool m_settingSlug = false;
    bool m_finished = false;
    bool m_creating = false;

    QSpinBox* m_number = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_slug = nullptr;
    QLabel* m_filePreview = nullptr;
    QHash<QString, QLineEdit*> m_fieldEditors;
    QHash<QString, QToolButton*> m_pickers;
    QVBoxLayout* m_problems = nullptr;
    QLabel* m_rationale = nullptr;
    QLabel* m_mentioned = nullptr;
    QLabel* m_blocker = nullptr;
    QLabel* m_writeFailure = nullptr;
    QLabel* m_notAnswering = nullptr;
    // Presses of the create buttons, so a wait's word belongs to its own press.
    quint64 m_presses = 0;
    QPushButton* m_create = nullptr;
    QPushButton* m_handoff = nullptr;
};
