#pragma once
// The strip above the history while a refresh or fetch runs ("새로고침 중…", "fetch 중…"), or with the
// notice a fetch left and a close button.

#include "ui/version/PullToRefresh.h"

#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QToolButton;

class PullRefreshBanner : public QWidget {
    Q_OBJECT
public:
    explicit PullRefreshBanner(QWidget* parent = nullptr);

    void present(const std::optional<PullToRefresh::Action>& busy,
                 const std::optional<PullToRefresh::Notice>& notice);
    QString text() const;

signals:
    void dismissed();

private:
    QLabel* m_symbol = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_text = nullptr;
    QToolButton* m_close = nullptr;
};
