#include "ContentView.h"

#include <runtime/Runtime.h>

#include <QLabel>

ContentView::ContentView(Runtime& runtime, std::function<void()> openSelf, QWidget* parent)
    : QMainWindow(parent), m_runtime(runtime), m_openSelf(std::move(openSelf))
{
    auto* placeholder = new QLabel(QStringLiteral("프로젝트를 선택하세요"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setTextFormat(Qt::PlainText);
    setCentralWidget(placeholder);
    setMinimumSize(640, 420);
    resize(960, 640);
}

void ContentView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    m_runtime.openMainWindow = m_openSelf;
}
