#pragma once
// The history's scroll view: the pull banner, the HEAD notice, the pinned column header, the rows and the
// paging footer all scroll together; the header stays at the top once the rows scroll under it. A
// touchpad pull past the top (Qt has no elastic overscroll: a scroll up while already at the top counts)
// draws the prompt in the gap and reports the release.

#include <QScrollArea>

class QVBoxLayout;

class HistoryScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit HistoryScrollArea(QWidget* parent = nullptr);

    // The scrolled column; items are added to its layout in order.
    QVBoxLayout* column() const { return m_column; }
    // `header` is drawn over `placeholder`'s place, and at the top of the visible area once that scrolls
    // away. Both are items of the column's widget.
    void pinHeader(QWidget* header, QWidget* placeholder);
    QWidget* pinnedHeader() const { return m_header; }

    // How far the rows are pulled down past their top; 0 when not pulled.
    double pullOffset() const { return m_pullOffset; }
    static QString pullPrompt(double offset);
    // While a run is under way a release starts nothing, so the gap shows no prompt.
    void setPromptAllowed(bool allowed);
    bool promptShown() const;

signals:
    // The fingers left the touchpad over the history of the window in front, `offset` points pulled.
    void pullReleased(double offset);
    // The visible width changed (the window resized, or the scroll bar came or went).
    void visibleWidthChanged();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void placeHeader();
    void setPullOffset(double offset);

    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_placeholder = nullptr;
    QWidget* m_prompt = nullptr;
    double m_pullOffset = 0;
    bool m_promptAllowed = true;
};
