#pragma once
// Tells whether the scroll area around it is scrolled to its end. Placed inside the timeline's content, it
// finds its enclosing scroll area, follows every change of position, viewport or content height, and
// reports the answer each time it changes (the first answer always).

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractScrollArea;

class ScrollBottomObserver : public QWidget {
    Q_OBJECT
public:
    using OnChange = std::function<void(bool atBottom)>;

    explicit ScrollBottomObserver(OnChange onChange, QWidget* parent = nullptr);

    // The latest callback wins; tries to attach again when no scroll area was found yet.
    void setOnChange(OnChange onChange);

    // Less than 40 points of content below the visible part, or content that fits into the view.
    static bool atBottom(qreal documentHeight, qreal visibleTop, qreal visibleHeight);

    QAbstractScrollArea* scrollArea() const { return m_scrollArea; }
    std::optional<bool> lastReported() const { return m_lastReported; }

protected:
    bool event(QEvent* event) override;

private:
    void scheduleAttach();
    void attach();
    void report();

    OnChange m_onChange;
    QPointer<QAbstractScrollArea> m_scrollArea;
    std::optional<bool> m_lastReported;
};
