#pragma once
// One rate-limit window as a row: a short label, a bar of the share used and the percentage, coloured by
// how close the window is to its limit; an em dash and an empty bar once its reset time has come.

#include <agent/limits/RateLimitStatus.h>
#include <ui/kit/ViewStyle.h>

#include <QDateTime>
#include <QWidget>

class QLabel;

class RateLimitGaugeRow : public QWidget {
    Q_OBJECT
public:
    RateLimitGaugeRow(const RateLimitStatus::Window& window, const QDateTime& now, QWidget* parent = nullptr);

    static bool hasPassed(const RateLimitStatus::Window& window, const QDateTime& now);
    static QString labelText(const RateLimitStatus::Window& window);
    static QString valueText(const RateLimitStatus::Window& window, const QDateTime& now);
    // Secondary once passed; red from 90 %, orange from 75 %, else the accent colour.
    static ViewStyle::TintRole colorRole(const RateLimitStatus::Window& window, const QDateTime& now);
    // The fill's width on a bar `available` wide: 0 when nothing is used, else at least 2.
    static qreal fillWidth(const RateLimitStatus::Window& window, const QDateTime& now, qreal available);
    static QString accessibleText(const RateLimitStatus::Window& window, const QDateTime& now);

    const RateLimitStatus::Window& window() const { return m_window; }
    QLabel* label() const { return m_label; }
    QLabel* value() const { return m_value; }
    QWidget* bar() const { return m_bar; }
    QColor rowColor() const;

private:
    RateLimitStatus::Window m_window;
    QDateTime m_now;
    QLabel* m_label;
    QWidget* m_bar;
    QLabel* m_value;
};
