#pragma once
// The lower pane of the version panel: the title of the selected row (a commit or the uncommitted
// changes), its byline, a close control, and the changed files with the selected file's diff.

#include "ui/version/VersionPanelView.h"

#include <QWidget>

class QLabel;
class QToolButton;

class VersionDetailPane : public QWidget {
    Q_OBJECT
public:
    explicit VersionDetailPane(QWidget* parent = nullptr);

    void present(const QString& root, const VersionPanelView::Detail& detail, int loadCount);
    QString titleText() const;
    QString bylineText() const;

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_byline = nullptr;
    QToolButton* m_close = nullptr;
};
