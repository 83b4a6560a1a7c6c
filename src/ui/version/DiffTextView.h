#pragma once
// A drawn diff as selectable text: one block per row of DiffLinesModel (cut notices, lines, end marker).
// The number columns, signs, scissors and row backgrounds are painted beside and behind the text, so a
// selection copies only the code.

#include <QTextEdit>

class DiffLinesModel;

class DiffTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit DiffTextView(const DiffLinesModel& model, QWidget* parent = nullptr);

    // Builds the text again from the model.
    void rebuild();
    // The row's text as the document holds it (a row is one block).
    QString rowText(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const DiffLinesModel& m_model;
};
