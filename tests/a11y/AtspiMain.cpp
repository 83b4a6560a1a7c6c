// Test entry point for reading windows as a screen reader reads them: an X server and a session bus of the
// program's own, Qt's accessibility bridge switched on over them, then every GoogleTest case. The bridge
// exists only on a real windowing system, so this program runs on xcb, not on the offscreen platform.

#include "support/TestApplication.h"
#include "support/TestBusConfig.h"
#include "support/Wait.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A helper program that writes one line on the descriptor named in its arguments once it is ready (Xvfb
// its display number, dbus-daemon its address); it is ended with this program, even by a crash.
class ReadyChild {
public:
    // `args` holds "{fd}" where the descriptor's number goes.
    explicit ReadyChild(std::vector<std::string> args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        for (std::string& arg : args)
            if (const auto at = arg.find("{fd}"); at != std::string::npos)
                arg.replace(at, 4, fd);
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            // Xvfb tells of every display it finds taken on its way to a free one.
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
                dup2(quiet, STDERR_FILENO);
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        m_line = readLine(fds[0]);
        close(fds[0]);
    }
    ~ReadyChild()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    ReadyChild(const ReadyChild&) = delete;
    ReadyChild& operator=(const ReadyChild&) = delete;

    // The line it wrote; empty when it did not start, ended, or said nothing within the suite's wait for a
    // child (a busy runner starts an X server slowly; slow is not dead).
    const std::string& line() const { return m_line; }
    // Why no line came, for the message that says so.
    std::string failure() const
    {
        if (m_pid <= 0)
            return "it could not be started";
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? "it ended with status " + std::to_string(WEXITSTATUS(status))
                                     : "it ended on signal " + std::to_string(WTERMSIG(status));
        }
        return "it said nothing within " + std::to_string(TestWait::childTimeoutMs / 1000) + " s";
    }

private:
    static std::string readLine(int fd)
    {
        std::string line;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(TestWait::childTimeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0)
                return {};
            char c = 0;
            if (read(fd, &c, 1) != 1)
                return {};
            if (c == '\n')
                return line;
            line += c;
        }
    }

    mutable pid_t m_pid = -1;
    std::string m_line;
};

// The tests on an X server and a session bus of their own, both ended when this returns. The bus keeps
// its configuration in `runtime`, and starts the accessibility bus and nothing else the machine has.
int runOnOwnDesktop(int argc, char** argv, const std::string& runtime)
{
    const ReadyChild x({"Xvfb", "-displayfd", "{fd}", "-nolisten", "tcp", "-screen", "0", "1280x900x24"});
    if (x.line().empty()) {
        std::fprintf(stderr, "Xvfb did not start: %s\n", x.failure().c_str());
        return 1;
    }
    setenv("DISPLAY", (":" + x.line()).c_str(), 1);
    // The bus launcher is started by the session bus and takes the display from its environment.
    const std::string config = TestBusConfig::write(runtime + "/session-bus", {"org.a11y.Bus"});
    if (config.empty()) {
        std::fprintf(stderr, "no bus configuration\n");
        return 1;
    }
    const ReadyChild bus({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address={fd}"});
    if (bus.line().empty()) {
        std::fprintf(stderr, "dbus-daemon did not start: %s\n", bus.failure().c_str());
        return 1;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.line().c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    if (qEnvironmentVariableIsEmpty("VORN_TEST_DATA"))
        qputenv("VORN_TEST_DATA", VORN_TEST_DATA_DIR);
    QStandardPaths::setTestModeEnabled(false);
    TestApplication app(argc, argv);
    return runAllTestsWatched(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    char runtimeTemplate[] = "/tmp/vorn-atspi-XXXXXX";
    const char* runtime = mkdtemp(runtimeTemplate);
    if (!runtime) {
        std::fprintf(stderr, "no runtime folder\n");
        return 1;
    }
    // The accessibility bus puts its socket in the runtime folder: one of this run's own.
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    const int result = runOnOwnDesktop(argc, argv, runtime);
    // The bus launcher leaves with the session bus, a moment after it.
    const QString folder = QString::fromLocal8Bit(runtime);
    for (int attempt = 0; attempt < 20 && QDir(folder).exists(); ++attempt) {
        QDir(folder).removeRecursively();
        usleep(50 * 1000);
    }
    return result;
}
