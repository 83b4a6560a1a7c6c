#pragma once
// The application: attaches the delegate, prunes the attachment cache in the background, declares the
// scenes over the delegate's controller and opens the main window.

#include <QObject>
#include <functional>
#include <memory>

class AppDelegate;
class DrovikScenes;
class SingleInstance;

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
    // A later start of the application shows the main window: opened again when it was closed to the tray,
    // raised and given the focus as far as the desktop lets it.
    void answerLaterStarts(SingleInstance& instance);

    // For tests that watch the whole application: called with each application as it is built, before its
    // windows are made and its controller starts.
    static std::function<void(DrovikApp&)>& onBuilt();

private:
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<DrovikScenes> m_scenes;
};
