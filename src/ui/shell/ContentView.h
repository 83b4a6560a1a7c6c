#pragma once
// The main window. For now a plain view that asks the user to pick a project.

#include <QMainWindow>
#include <functional>

class Runtime;

class ContentView : public QMainWindow {
    Q_OBJECT
public:
    // `openSelf` opens (or brings forward) the main window by its id; the window hands it to the controller.
    ContentView(Runtime& runtime, std::function<void()> openSelf, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Runtime& m_runtime;
    std::function<void()> m_openSelf;
};
