#pragma once
// The sheet that starts issue management in a project without an issue folder: names the folder to be
// made, proposes the issue key and keeps it normalised while typed, and hands the key back.

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class IssueSetupSheet : public QDialog {
    Q_OBJECT
public:
    IssueSetupSheet(const QString& projectName, const QString& projectPath, QWidget* parent = nullptr);

    std::function<void(const QString& key)> onStart = [](const QString&) {};
    std::function<void()> onCancel = [] {};

    QLineEdit* keyField() const { return m_key; }
    QLabel* example() const { return m_example; }
    QPushButton* startButton() const { return m_start; }
    bool valid() const;
    static bool isValidKey(const QString& normalized);

private:
    void keyChanged();

    QLineEdit* m_key = nullptr;
    QLabel* m_example = nullptr;
    QPushButton* m_start = nullptr;
    bool m_finished = false;
};
