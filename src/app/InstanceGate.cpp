#include "InstanceGate.h"

#include "AppIdentity.h"

#include <platform/SingleInstance.h>
#include <ui/kit/Dialogs.h>
#include <ui/shell/DrovikScenes.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool waylandReachable()
{
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        return false;
    return QFileInfo::exists(QDir::isAbsolutePath(display)
                                 ? display
                                 : QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(display));
}

bool x11Reachable()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return false;
    // A local display ":N" listens on its socket; a remote one is taken as reachable.
    static const QRegularExpression local(u"^(?:unix)?:(\\d+)(?:\\.\\d+)?$"_s);
    const QRegularExpressionMatch match = local.match(display);
    return !match.hasMatch() || QFileInfo::exists(u"/tmp/.X11-unix/X"_s + match.captured(1));
}

// A display this process can reach, with the platform set to it: a dialog on one it cannot reach would end
// the process in Qt's own abort instead of the failure status.
bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("wayland"))
        return waylandReachable();
    if (platform.startsWith("xcb"))
        return x11Reachable();
    if (!platform.isEmpty())
        return false;
    const bool wayland = waylandReachable();
    const bool x11 = x11Reachable();
    if (wayland && x11)
        qputenv("QT_QPA_PLATFORM", qgetenv("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb;wayland");
    else if (wayland || x11)
        qputenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb");
    return wayland || x11;
}

// Says why this start opens nothing. While the box is up, the running one may still answer the request it
// took (it was stopped, and goes on): it shows its window, and this start ends as one that handed over.
int refuse(const QString& text, int& argc, char** argv, SingleInstance* stillAsked = nullptr)
{
    std::fprintf(stderr, "vorn: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!hasDisplay())
        return 1;
    QApplication app(argc, argv);
    AppIdentity::apply();
    QApplication::setWindowIcon(DrovikScenes::applicationIcon());
    MessageQuestion question;
    question.title = u"Vorn"_s;
    question.text = text;
    question.textFormat = Qt::PlainText;
    question.icon = QMessageBox::Warning;
    question.buttons = {{u"확인"_s, QMessageBox::AcceptRole}};
    QuestionWithdrawal shown;
    question.withdrawal = &shown;
    std::unique_ptr<QSocketNotifier> answer;
    if (stillAsked && stillAsked->lateAnswerSocket() >= 0) {
        answer = std::make_unique<QSocketNotifier>(stillAsked->lateAnswerSocket(), QSocketNotifier::Read);
        QObject::connect(answer.get(), &QSocketNotifier::activated, &shown, [&] {
            const SingleInstance::LateAnswer late = stillAsked->readLateAnswer();
            if (late == SingleInstance::LateAnswer::pending)
                return;
            answer->setEnabled(false);
            if (late == SingleInstance::LateAnswer::shown)
                shown.withdraw();
        });
    }
    Dialogs::current().ask(nullptr, question);
    return shown.isWithdrawn() ? 0 : 1;
}

QString userName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_name ? QFile::decodeName(entry->pw_name) : QString::number(::geteuid());
}

// Ours alone: made with mode 0700, or already there, owned by us and of that mode.
bool privateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0777) == 0700;
}

} // namespace

namespace InstanceGate {

QString runtimeFolder()
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a desktop session's runtime folder Qt warns on every ask and falls back to a private folder
    // of the user's under the temporary folder; that folder is made here and named to Qt, so it is quiet.
    const QString fallback = QDir(QDir::tempPath()).filePath(u"runtime-"_s + userName());
    if (!privateFolder(fallback))
        return {};
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(fallback));
    return fallback;
}

QString alreadyRunningText()
{
    return u"Vorn이 이미 이 사용자로 실행 중입니다. 실행 중인 Vorn에 연결하지 못해(다른 화면이나 로그인 "
           u"세션에서 실행 중일 수 있습니다) 새로 열지 않았습니다. 그 창을 쓰거나, 그 Vorn을 종료한 뒤 다시 "
           u"여세요."_s;
}

QString notAnsweringText()
{
    return u"실행 중인 Vorn이 몇 초 동안 응답하지 않아 새로 열지 않았습니다. 그 Vorn이 멈춰 있을 수 "
           u"있습니다. 잠시 뒤에도 창이 나타나지 않으면 그 Vorn을 종료한 뒤 다시 여세요."_s;
}

QString lockFailedText(const QString& lockPath, const QString& reason)
{
    return u"Vorn의 상태 폴더를 잠글 수 없어 시작하지 않았습니다: %1 (%2)"_s.arg(
        QDir::toNativeSeparators(lockPath), reason);
}

std::optional<int> enter(SingleInstance& instance, int& argc, char** argv)
{
    switch (instance.claim(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"),
                           std::chrono::milliseconds(kPatienceMs),
                           qEnvironmentVariable("DESKTOP_STARTUP_ID"))) {
    case SingleInstance::Claim::owner:
        return std::nullopt;
    case SingleInstance::Claim::handedOver:
        return 0;
    case SingleInstance::Claim::unreachable:
        return refuse(alreadyRunningText(), argc, argv);
    case SingleInstance::Claim::notAnswering:
        return refuse(notAnsweringText(), argc, argv, &instance);
    case SingleInstance::Claim::lockFailed:
        return refuse(lockFailedText(instance.lockPath(), instance.lockError()), argc, argv);
    }
    return 1;
}

} // namespace InstanceGate
