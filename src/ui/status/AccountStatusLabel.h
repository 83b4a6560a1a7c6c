#pragma once
// The account menu's face: a person symbol, the active account's name and its plan as a small badge.

#include <QWidget>
#include <optional>

class QLabel;

class AccountStatusLabel : public QWidget {
    Q_OBJECT
public:
    AccountStatusLabel(const QString& title, const std::optional<QString>& plan, QWidget* parent = nullptr);

    void set(const QString& title, const std::optional<QString>& plan);
    QLabel* title() const { return m_title; }
    // Hidden while there is no plan.
    QLabel* plan() const { return m_plan; }

private:
    QLabel* m_title;
    QLabel* m_plan;
};
