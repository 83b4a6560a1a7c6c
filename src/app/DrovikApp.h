#pragma once
// The application: attaches the delegate, prunes the attachment cache in the background, declares the
// scenes over the delegate's controller and opens the main window.

#include <QObject>
#include <memory>

class AppDelegate;
class DrovikScenes;

class DrovikApp : public QObject {
    Q_OBJECT
public:
    // Needs the QApplication; builds the delegate and the scenes, and wires the application's life cycle
    // to the delegate.
    explicit DrovikApp(QObject* parent = nullptr);
    ~DrovikApp() override;

    AppDelegate& delegate() const { return *m_delegate; }
    DrovikScenes& scenes() const { return *m_scenes; }

    // Launch finished: the delegate starts the controller, then the main window opens.
    void launch();

private:
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<DrovikScenes> m_scenes;
};
