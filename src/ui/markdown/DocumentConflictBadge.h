#pragma once
// Names a document's conflict in one short tinted label; the long explanation is its tooltip and its
// accessible name. Shows nothing while there is no conflict.

#include <markdown/DocumentConflict.h>

#include <QString>
#include <QWidget>
#include <optional>

class MarkdownDocumentModel;
class QLabel;

class DocumentConflictBadge : public QWidget {
    Q_OBJECT
public:
    explicit DocumentConflictBadge(QString externalActor, QWidget* parent = nullptr);

    void setConflict(std::optional<DocumentConflict> conflict);
    // Shows `doc`'s conflict from now on, as it changes.
    void follow(MarkdownDocumentModel* doc);
    std::optional<DocumentConflict> conflict() const { return m_conflict; }
    const QString& externalActor() const { return m_externalActor; }
    QString title() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QString detail(DocumentConflict conflict) const;
    void refresh();

    std::optional<DocumentConflict> m_conflict;
    const QString m_externalActor;
    QLabel* m_symbol;
    QLabel* m_title;
    MarkdownDocumentModel* m_doc = nullptr;
};
