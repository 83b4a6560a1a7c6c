#include "InstanceGate.h"

#include "AppIdentity.h"

#include <platform/SingleInstance.h>
#include <ui/kit/Dialogs.h>
#include <ui/shell/DrovikScenes.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A window can be shown: a desktop's display, not a platform that draws into memory.
bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

int refuse(const QString& text, int& argc, char** argv)
{
    std::fprintf(stderr, "vorn: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (hasDisplay()) {
        QApplication app(argc, argv);
        AppIdentity::apply();
        QApplication::setWindowIcon(DrovikScenes::applicationIcon());
        MessageQuestion question;
        question.title = u"Vorn"_s;
        question.text = text;
        question.textFormat = Qt::PlainText;
        question.icon = QMessageBox::Warning;
        question.buttons = {{u"확인"_s, QMessageBox::AcceptRole}};
        Dialogs::current().ask(nullptr, question);
    }
    return 1;
}

} // namespace

namespace InstanceGate {

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString alreadyRunningText()
{
    return u"Vorn이 이미 이 사용자로 실행 중입니다. 실행 중인 Vorn에 연결하지 못해(다른 화면이나 로그인 "
           u"세션에서 실행 중일 수 있습니다) 새로 열지 않았습니다. 그 창을 쓰거나, 그 Vorn을 종료한 뒤 다시 "
           u"여세요."_s;
}

QString lockFailedText(const QString& lockPath, const QString& reason)
{
    return u"Vorn의 상태 폴더를 잠글 수 없어 시작하지 않았습니다: %1 (%2)"_s.arg(
        QDir::toNativeSeparators(lockPath), reason);
}

std::optional<int> enter(SingleInstance& instance, int& argc, char** argv)
{
    switch (instance.claim(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"),
                           std::chrono::milliseconds(kPatienceMs))) {
    case SingleInstance::Claim::owner:
        return std::nullopt;
    case SingleInstance::Claim::handedOver:
        return 0;
    case SingleInstance::Claim::unreachable:
        return refuse(alreadyRunningText(), argc, argv);
    case SingleInstance::Claim::lockFailed:
        return refuse(lockFailedText(instance.lockPath(), instance.lockError()), argc, argv);
    }
    return 1;
}

} // namespace InstanceGate
