// vorn: a desktop window for the `claude` coding agent.

#include <core/KeepAwakeController.h>
#include <platform/DBusIdleSleepInhibitor.h>
#include <platform/SignalBridge.h>
#include <ui/markdown/MermaidDiagram.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // Diagram web views need shared GL contexts; Chromium refuses its sandbox when run as root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorn"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorn"));
    QApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    SignalBridge signals_;
    QObject::connect(&signals_, &SignalBridge::terminationRequested, &app, [] { QApplication::quit(); });
    signals_.install();

    MermaidDiagram::installInMarkdownViews();
    KeepAwakeController::shared().setInhibitor(std::make_unique<DBusIdleSleepInhibitor>());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vorn"));
    auto* placeholder = new QLabel(QStringLiteral("프로젝트를 선택하세요"), &window);
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    window.resize(960, 640);
    window.show();

    return QApplication::exec();
}
