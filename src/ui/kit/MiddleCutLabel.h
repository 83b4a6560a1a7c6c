#pragma once
// One line of plain text that, when narrower than its text, keeps both ends and cuts the middle ("…"): paths
// and folder names stay recognisable by their start and their last part. The whole text stays readable in
// `fullText()` and the accessibility name.

#include <QLabel>

class MiddleCutLabel : public QLabel {
    Q_OBJECT
public:
    explicit MiddleCutLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_full;
};
