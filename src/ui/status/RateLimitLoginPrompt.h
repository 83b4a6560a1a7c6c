#pragma once
// The one line that stands in for every rate-limit window while the active account needs a login.

#include <QWidget>
#include <optional>

class QLabel;

class RateLimitLoginPrompt : public QWidget {
    Q_OBJECT
public:
    // `detail` becomes the tooltip (empty without one).
    RateLimitLoginPrompt(bool useStatusBarInsets, const std::optional<QString>& detail,
                         QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};
