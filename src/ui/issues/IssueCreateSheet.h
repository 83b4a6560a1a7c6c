#pragma once
// The sheet that makes one new issue: number, title and file-name slug, the template's header fields with
// pickers for the two relation fields, relation problems checked against a trial graph, and where the
// proposed number comes from. Writes nothing: it hands back the file name, the text and the hand-off flag,
// and stays open, saying why, when the file could not be written.

#include <issues/IssueGraph.h>
#include <issues/IssueNumbering.h>
#include <issues/IssueTemplate.h>

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QSet>
#include <functional>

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
                     const QList<IssueGraph::BoardRow>& boardRows, QWidget* parent = nullptr);

    // Writes the issue: why it could not, in Korean, or none once it is written.
    std::function<std::optional<QString>(const QString& fileName, const QString& markdown, bool handoff)>
        onCreate = [](const QString&, const QString&, bool) { return std::nullopt; };
    std::function<void()> onCancel = [] {};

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
    void refreshPicker(const IssueDocument::Field& field);

    const IssueNumbering::Survey m_survey;
    const IssueTemplate::Template m_template;
    const QSet<QString> m_existingFileNames;
    const QList<IssueGraph::Input> m_existing;
    const QList<IssueGraph::BoardRow> m_boardRows;
    const QList<IssueDocument::Field> m_fields;

    QMap<QString, QString> m_values;
    bool m_slugEdited = false;
    bool m_settingSlug = false;
    bool m_finished = false;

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
    QPushButton* m_create = nullptr;
    QPushButton* m_handoff = nullptr;
};
