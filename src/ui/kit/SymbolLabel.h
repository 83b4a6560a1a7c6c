#pragma once
// A symbol drawn as a small picture in a tint, sized to sit beside a line of text.

#include <QColor>
#include <QLabel>

class SymbolLabel : public QLabel {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QColor& tint, int size, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setTint(const QColor& tint);

protected:
    void changeEvent(QEvent* event) override;

private:
    void redraw();

    QString m_symbol;
    QColor m_tint;
    int m_size;
};
