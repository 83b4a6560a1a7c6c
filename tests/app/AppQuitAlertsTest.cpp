// A write of vorn's own that fails inside the quit, once its windows are closing: the whole application in
// this process, ended by SIGTERM, with the alerts going to Qt's own boxes as they do for the user.

#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <core/prefs/Preferences.h>
#include <core/storage/AppPaths.h>
#include <core/storage/StateFileWriter.h>
#include <runtime/Runtime.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/QuitController.h>
#include <ui/shell/WindowId.h>
#include <ui/shell/WindowRegistry.h>
#include <ui/status/GeneralSettingsView.h>
#include <ui/status/SettingsWindowView.h>

#include "app/AppLoop.h"
#include "support/LoopWorkProbe.h"
#include "support/StandardError.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/shims/FaultShim.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The first launch's notices, dismissed before the test begins.
int dismissNotice(const QString&, const QString&, const QStringList&)
{
    return 0;
}

// Opened by the test's main thread, waited for on a writer's: one of vorn's writes still on its way holds
// the quit's drain until the failure it waits with has been told.
struct DrainGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void openIt()
    {
        const std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    bool waitOpen(std::chrono::milliseconds atMost)
    {
        std::unique_lock lock(mutex);
        return opened.wait_for(lock, atMost, [this] { return open; });
    }
};

} // namespace

// The answer language changed just as SIGTERM's quit closes the windows, on a configuration folder that
// cannot take it (read-only), while another of vorn's writes is still on its way: the failure is told
// inside the quit's drain, after every window has closed and the controller has stopped. No box opens (none
// would be answered, and its loop would hold the end), one audit line and one line on standard error say
// what was not saved, in which file, and why, and the quit ends within its one bound.
TEST(AppQuitAlerts, ASettingThatFailsInsideTheQuitOpensNoBoxAndTheQuitEnds)
{
    TempHome home;
    home.setEnv("VORN_UPDATE_FEED", std::nullopt);
    home.setEnv("VORN_SECRETS_FILE", std::nullopt);
    DrovikApp app;
    Runtime& runtime = app.delegate().runtime();
    // The application's own: Qt's box through the kit's dialogs.
    const auto presentAlert = runtime.presentAlert;
    runtime.presentAlert = dismissNotice;
    app.launch();
    ASSERT_TRUE(TestWait::stateWritten());
    runtime.presentAlert = presentAlert;
    auto* settings =
        qobject_cast<SettingsWindowView*>(app.scenes().windows().openWindow(WindowId::settings()));
    ASSERT_NE(settings, nullptr);
    const QPointer<QComboBox> picker = settings->general()->languagePicker();
    const QByteArray config = QFile::encodeName(QFileInfo(Preferences::shared().filePath()).absolutePath());
    const QString audit = AppPaths::appSupportDir() + u"/audit.log"_s;
    const auto failureAudited = [&] {
        return TempHome::readFile(audit).contains("\tSYS ERR preference save failed: drovik.answerLanguage=");
    };
    ASSERT_FALSE(failureAudited());
    const auto writable = qScopeGuard([] { FaultShim::limitSpace(-1); });

    // Every box or dialog that comes up modally is noted and closed, so that a box no user would answer
    // does not hold the test.
    QStringList boxes;
    auto gate = std::make_shared<DrainGate>();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            boxes.append(modal->metaObject()->className() + u": "_s + modal->windowTitle());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isModal())
                boxes.append(top->metaObject()->className() + u": "_s + top->windowTitle());
        if (failureAudited())
            gate->openIt();
    });
    look.start(20);

    bool changed = false;
    auto heldUntilTold = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(&app.scenes().quit(), &QuitController::stageChanged, [&](QuitController::Stage stage) {
        if (stage != QuitController::Stage::closing || changed || !picker)
            return;
        changed = true;
        FaultShim::readOnly(config.constData());
        StateFileWriter::append(home.path() + u"/still-on-its-way.log"_s, [gate, heldUntilTold] {
            *heldUntilTold = gate->waitOpen(std::chrono::milliseconds(TestWait::defaultTimeoutMs));
        });
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Down);
    });

    StandardError standardError;
    const LoopWorkProbe::Span quitting;
    EXPECT_EQ(AppLoop::run([] { ::kill(::getpid(), SIGTERM); }), 0);
    const qint64 waited = quitting.waitedMs();
    const QStringList said = standardError.lines().filter(u"vorn: "_s);
    standardError.restore();
    look.stop();

    ASSERT_TRUE(changed) << "the quit never closed";
    EXPECT_TRUE(*heldUntilTold) << "the failure was not told inside the quit";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_LT(waited, AppDelegate::unattendedQuitAtMost().count()) << "CPU " << quitting.cpuMs() << " ms";
    StateFileWriter::waitForPath(audit, TestWait::defaultTimeoutMs);
    const QStringList errors =
        QString::fromUtf8(TempHome::readFile(audit)).split(u'\n').filter(u"\tsystemError\t"_s);
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].contains(u"SYS ERR preference save failed: drovik.answerLanguage="_s))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(u"읽기 전용 디스크라 쓸 수 없습니다"_s)) << errors[0].toStdString();
    const QStringList failure = said.filter(u"vorn.conf"_s);
    ASSERT_EQ(failure.size(), 1) << said.join(u'\n').toStdString();
    EXPECT_TRUE(failure[0].contains(u"이유: "_s)) << failure[0].toStdString();
    EXPECT_TRUE(failure[0].contains(u"읽기 전용 디스크라 쓸 수 없습니다"_s)) << failure[0].toStdString();
}
