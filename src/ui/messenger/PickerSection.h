#pragma once
// A searchable list in which ids are ticked on and off: a title with the count chosen, a search field once
// there are 9 rows or more, and the rows in a 130-point window drawn only as they scroll into sight.

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

class PickerSection : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString id;
        QString label;
        QString searchText;
        bool operator==(const Row&) const = default;
    };

    explicit PickerSection(const QString& title, QWidget* parent = nullptr);

    void setRows(const QList<Row>& rows);
    void setSelected(const QSet<QString>& selected);
    const QList<Row>& rows() const { return m_rows; }

    // The rows the query lets through, in order.
    static QList<Row> filtered(const QList<Row>& rows, const QString& query);

    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QLabel* countLabel() const { return m_count; }

signals:
    // The user ticked or unticked `id`.
    void toggled(const QString& id);

private:
    void applyFilter();
    void redrawMarks();

    QList<Row> m_rows;
    QSet<QString> m_selected;
    QLabel* m_count;
    QLineEdit* m_search;
    QListWidget* m_list;
};
