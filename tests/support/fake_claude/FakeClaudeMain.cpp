// A scripted stand-in for the `claude` CLI. Each start makes a run folder "run-N" (N counted from 1) under
// $FAKE_CLAUDE_HOME (default $HOME/.fake-claude) and records there: "args.json" (the arguments after the
// program name), "env.json", "cwd", "pid", "stdin.jsonl" (every line received, flushed as it comes),
// "stdin.eof" once standard input ends, "played" once the last command of its script has run, "exit" (the
// code) or "terminated" (SIGTERM).
//
// It plays ".fake-claude-script" of its working directory (a project's own), else "script-N" from that
// folder, else "script": one command per line.
//   out TEXT       print TEXT on standard output; ${request_id} and ${message} become the request id and the
//                  deny message of the last waited-for line (a control response), as the CLI echoes them
//   err TEXT       print TEXT on standard error
//   sleep MS       pause
//   wait TEXT      wait for the next received line that contains TEXT (end of input: exit 0)
//   exit CODE      exit now
//   ignore-term    ignore SIGTERM from here on
//   term-work MS   on SIGTERM, spend MS of its own processor time before it ends, as a CLI ending its shells
//                  does; a machine that keeps it from the processor stretches that on the wall clock
//   spawn CMD      start `/bin/sh -c CMD` in the background, in the stand-in's process group, with nothing of
//                  its input or output; its id is added to "spawned"
//   transcript ID JSON
//                  append the line JSON to the transcript of session ID where the CLI keeps it: under
//                  $CLAUDE_CONFIG_DIR (else $HOME/.claude), "projects/", the folder it works in (links
//                  resolved, as the kernel reports it) with every character but ASCII letters and digits
//                  made "-", then "ID.jsonl"; ${resume} in ID is the session given with --resume
//   resumable      with --resume ID, end as the CLI does (exit 1, its words on standard error) when that
//                  session has no transcript where the CLI keeps it
//   # ...          comment
// After the last command it reads standard input to its end and exits 0, as the CLI does.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string g_runDir;
std::string g_resume;
char g_terminatedPath[4096];

struct Input {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> unread;
    bool ended = false;
};
Input g_input;

void writeFile(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

[[noreturn]] void finish(int code)
{
    std::cout.flush();
    std::cerr.flush();
    writeFile(g_runDir + "/exit", QByteArray::number(code));
    _exit(code);
}

// Processor time SIGTERM spends before the stand-in ends ("term-work").
volatile std::sig_atomic_t g_termWorkMs = 0;

void onTerm(int)
{
    if (g_termWorkMs > 0) {
        timespec start{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        for (;;) {
            timespec now{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= g_termWorkMs)
                break;
        }
    }
    const int fd = ::open(g_terminatedPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
        ::close(fd);
    _exit(143);
}

std::string makeRunDir(int& run)
{
    QByteArray base = qgetenv("FAKE_CLAUDE_HOME");
    if (base.isEmpty())
        base = qgetenv("HOME") + "/.fake-claude";
    ::mkdir(base.constData(), 0755);
    for (run = 1;; ++run) {
        const QByteArray dir = base + "/run-" + QByteArray::number(run);
        if (::mkdir(dir.constData(), 0755) == 0)
            return dir.toStdString();
        if (errno != EEXIST)
            return {};
    }
}

void recordStart(int argc, char** argv)
{
    QJsonArray args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
        if (std::strcmp(argv[i], "--resume") == 0 && i + 1 < argc)
            g_resume = argv[i + 1];
    }
    writeFile(g_runDir + "/args.json", QJsonDocument(args).toJson());
    QJsonObject env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromLocal8Bit(entry.left(eq)), QString::fromLocal8Bit(entry.mid(eq + 1)));
    }
    writeFile(g_runDir + "/env.json", QJsonDocument(env).toJson());
    writeFile(g_runDir + "/cwd", QDir::currentPath().toUtf8());
    writeFile(g_runDir + "/pid", QByteArray::number(::getpid()));
}

void readInput()
{
    FILE* log = std::fopen((g_runDir + "/stdin.jsonl").c_str(), "a");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (log) {
            std::fputs(line.c_str(), log);
            std::fputc('\n', log);
            std::fflush(log);
        }
        std::lock_guard lock(g_input.mutex);
        g_input.unread.push_back(line);
        g_input.changed.notify_all();
    }
    if (log)
        std::fclose(log);
    writeFile(g_runDir + "/stdin.eof", {});
    std::lock_guard lock(g_input.mutex);
    g_input.ended = true;
    g_input.changed.notify_all();
}

// The next unread line containing `needle`; lines before it are passed over. Absent at end of input.
std::optional<std::string> waitFor(const std::string& needle)
{
    std::unique_lock lock(g_input.mutex);
    for (;;) {
        while (!g_input.unread.empty()) {
            std::string line = std::move(g_input.unread.front());
            g_input.unread.pop_front();
            if (line.find(needle) != std::string::npos)
                return line;
        }
        if (g_input.ended)
            return std::nullopt;
        g_input.changed.wait(lock);
    }
}

struct Echo {
    std::string requestId;
    std::string message;
};

Echo echoOf(const std::string& line)
{
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    const QJsonObject response = o.value(QLatin1String("response")).toObject();
    QJsonValue id = o.value(QLatin1String("request_id"));
    if (!id.isString())
        id = response.value(QLatin1String("request_id"));
    const QJsonValue message =
        response.value(QLatin1String("response")).toObject().value(QLatin1String("message"));
    // The message goes into JSON text, so it is written the way a JSON string holds it.
    QByteArray quoted = QJsonDocument(QJsonArray{message.toString()}).toJson(QJsonDocument::Compact);
    quoted = quoted.mid(2, quoted.size() - 4);
    return {id.toString().toStdString(), quoted.toStdString()};
}

std::string replaceAll(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

std::string substitute(const std::string& text, const Echo& echo)
{
    return replaceAll(replaceAll(text, "${request_id}", echo.requestId), "${message}", echo.message);
}

QString transcriptPath(const std::string& sessionId)
{
    QString root = qEnvironmentVariable("CLAUDE_CONFIG_DIR");
    if (root.isEmpty())
        root = qEnvironmentVariable("HOME") + QStringLiteral("/.claude");
    QString folder = QDir::currentPath();
    for (QChar& c : folder)
        if (!(c.unicode() < 128 && c.isLetterOrNumber()))
            c = u'-';
    return root + QStringLiteral("/projects/") + folder + u'/' +
           QString::fromStdString(replaceAll(sessionId, "${resume}", g_resume)) + QStringLiteral(".jsonl");
}

void appendTranscript(const std::string& arg)
{
    const size_t space = arg.find(' ');
    if (space == std::string::npos)
        return;
    const QString path = transcriptPath(arg.substr(0, space));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(QByteArray::fromStdString(arg.substr(space + 1)) + '\n');
}

QList<QByteArray> loadScript(int run)
{
    QFile f(QStringLiteral(".fake-claude-script"));
    if (!f.exists())
        f.setFileName(QString::fromStdString(g_runDir + "/../script-" + std::to_string(run)));
    if (!f.exists())
        f.setFileName(QString::fromStdString(g_runDir + "/../script"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().split('\n');
}

// As a tool the CLI starts that goes on in the background: the stand-in neither waits for it nor ends it.
void spawn(const std::string& command)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    FILE* spawned = std::fopen((g_runDir + "/spawned").c_str(), "a");
    if (spawned) {
        std::fprintf(spawned, "%d\n", int(child));
        std::fclose(spawned);
    }
}

void play(const QList<QByteArray>& script)
{
    Echo echo;
    for (QByteArray raw : script) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const qsizetype space = raw.indexOf(' ');
        const QByteArray command = space < 0 ? raw : raw.left(space);
        const std::string arg = space < 0 ? std::string() : raw.mid(space + 1).toStdString();
        if (command == "out") {
            std::cout << substitute(arg, echo) << '\n' << std::flush;
        } else if (command == "err") {
            std::cerr << substitute(arg, echo) << '\n' << std::flush;
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
        } else if (command == "wait") {
            const auto line = waitFor(arg);
            if (!line)
                finish(0);
            echo = echoOf(*line);
        } else if (command == "exit") {
            finish(std::stoi(arg));
        } else if (command == "ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (command == "term-work") {
            g_termWorkMs = std::stoi(arg);
        } else if (command == "spawn") {
            spawn(arg);
        } else if (command == "transcript") {
            appendTranscript(arg);
        } else if (command == "resumable") {
            if (!g_resume.empty() && !QFile::exists(transcriptPath(g_resume))) {
                std::cerr << "No conversation found with session ID: " << g_resume << '\n';
                finish(1);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    int run = 0;
    g_runDir = makeRunDir(run);
    if (g_runDir.empty()) {
        std::cerr << "fake claude: no run folder\n";
        return 2;
    }
    std::snprintf(g_terminatedPath, sizeof g_terminatedPath, "%s/terminated", g_runDir.c_str());
    std::signal(SIGTERM, onTerm);
    recordStart(argc, argv);
    std::thread(readInput).detach();
    play(loadScript(run));
    writeFile(g_runDir + "/played", {});
    while (waitFor("\n")) {
    }
    finish(0);
}
