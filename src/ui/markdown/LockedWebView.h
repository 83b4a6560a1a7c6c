#pragma once
// A web view that never scrolls itself (the wheel scrolls the document around it), opens no windows,
// navigates only where MermaidWebView allows, and tells its owner when the appearance changes.

#include <QWebEngineView>
#include <functional>

class LockedWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit LockedWebView(QWidget* parent = nullptr);

    std::function<void()> onAppearanceChange;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void forwardWheel(QWheelEvent* event, QWidget* from);
};
