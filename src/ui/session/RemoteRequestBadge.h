#pragma once
// The small capsule "원격 요청" on a prompt card whose turn came from a messenger message.

#include <QLabel>

class RemoteRequestBadge : public QLabel {
    Q_OBJECT
public:
    explicit RemoteRequestBadge(const QString& help, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
