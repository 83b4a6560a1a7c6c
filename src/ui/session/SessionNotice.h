#pragma once
// One line under the composer in orange that opens into an explanation on a click: the shared shape of
// the denial and permission-drift notices.

#include <QString>
#include <QWidget>

class NoticeDetailText;
class QLabel;
class RowButton;
class SymbolLabel;

class SessionNotice : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString symbol;
        QString text;
        // Shown after `text` in the secondary colour; none when empty.
        QString secondary;
        QString explanation;
        // The spoken label before the open explanation or the closed hint.
        QString spoken;
        QString closedHint;
    };

    SessionNotice(const Content& content, bool showDetail, QWidget* parent = nullptr);

    bool showDetail() const { return m_showDetail; }
    void toggle();
    RowButton* row() const { return m_row; }
    QLabel* textLabel() const { return m_text; }
    QLabel* secondaryLabel() const { return m_secondary; }
    SymbolLabel* chevron() const { return m_chevron; }
    // The open explanation; null while closed.
    NoticeDetailText* detail() const { return m_detail; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    Content m_content;
    bool m_showDetail;
    RowButton* m_row;
    SymbolLabel* m_symbol;
    QLabel* m_text;
    QLabel* m_secondary;
    SymbolLabel* m_chevron;
    NoticeDetailText* m_detail = nullptr;
};
