// Cold start to the first painted frame of the main window, with 30 registered projects, against a bare
// QMainWindow started the same way: each run is a fresh process of this program (offscreen, the same
// temporary home), timed from its start until it reports its window's first paint. The child also reports
// whether any web engine process existed by then (there must be none). Compare `ratio` within one run.

#include <core/audit/AuditLogger.h>
#include <core/process/EventLoopChoice.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <runtime/Runtime.h>
#include <ui/markdown/MermaidDiagram.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/WindowId.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString g_self;

// Child processes of this one whose name says they are the web engine's.
int webEngineChildren()
{
    int found = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const qsizetype close = line.lastIndexOf(u')');
        const QString name = line.mid(line.indexOf(u'(') + 1, close - line.indexOf(u'(') - 1);
        const QStringList rest = line.mid(close + 2).split(u' ');
        if (rest.size() > 1 && rest.at(1) == self && name.contains(u"WebEngine"_s, Qt::CaseInsensitive))
            ++found;
    }
    return found;
}

// Reports the first paint of `window` on standard output, then quits.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::printf("painted webengine=%d\n", webEngineChildren());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_done = false;
};

int runChild(int argc, char* argv[], bool full)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    EventLoopChoice::preferQtEventLoop(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"vorn"_s);
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<DrovikScenes> scenes;
    std::unique_ptr<QMainWindow> bare;
    std::unique_ptr<FirstPaint> watch;
    if (full) {
        MermaidDiagram::installInMarkdownViews();
        const QDir support(AppPaths::appSupportDir());
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(
            *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
            support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
        runtime->start();
        scenes = std::make_unique<DrovikScenes>(*runtime);
        QWidget* window = scenes->windows().openWindow(WindowId::main());
        watch = std::make_unique<FirstPaint>(window);
    } else {
        bare = std::make_unique<QMainWindow>();
        bare->setCentralWidget(new QLabel(u"Vorn"_s));
        bare->resize(1040, 680);
        watch = std::make_unique<FirstPaint>(bare.get());
        bare->show();
    }
    const int code = QApplication::exec();
    if (runtime)
        runtime->stop();
    scenes.reset();
    return code;
}

// A temporary home with 30 registered projects, each with its folder.
struct Home {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Home()
    {
        const QString data = dir.path() + u"/.local/share"_s;
        QDir().mkpath(data + u"/vorn"_s);
        QJsonArray projects;
        for (int i = 0; i < 30; ++i) {
            const QString folder = dir.path() + u"/code/project-%1"_s.arg(i, 2, 10, QChar(u'0'));
            QDir().mkpath(folder);
            projects.append(
                ProjectCatalogEntry{u"project-%1"_s.arg(i, 2, 10, QChar(u'0')), folder, {}, std::nullopt}
                    .toJson());
        }
        QFile catalog(data + u"/vorn/projects.json"_s);
        if (catalog.open(QIODevice::WriteOnly))
            catalog.write(QJsonDocument(projects).toJson());
        env.insert(u"HOME"_s, dir.path());
        env.insert(u"XDG_DATA_HOME"_s, data);
        env.insert(u"XDG_CONFIG_HOME"_s, dir.path() + u"/.config"_s);
        env.insert(u"XDG_CACHE_HOME"_s, dir.path() + u"/.cache"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    }
};

struct Start {
    double seconds = 0;
    int webEngine = -1;
};

Start startOnce(const Home& home, const QString& mode)
{
    QProcess child;
    child.setProcessEnvironment(home.env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(g_self, {mode});
    Start result;
    QByteArray out;
    while (!out.contains('\n') && child.waitForReadyRead(60'000))
        out += child.readAllStandardOutput();
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (const qsizetype at = out.indexOf("webengine="); at >= 0)
        result.webEngine = out.mid(at + 10).trimmed().toInt();
    if (!child.waitForFinished(30'000)) {
        child.kill();
        child.waitForFinished();
    }
    return result;
}

void BM_MainWindowColdStart(benchmark::State& state)
{
    const Home home;
    // One warm-up of each, so both find the libraries and fonts in the page cache alike.
    startOnce(home, u"--child=bare"_s);
    startOnce(home, u"--child=main"_s);
    double bare = 0, main = 0;
    int webEngine = 0;
    for (auto _ : state) {
        const Start b = startOnce(home, u"--child=bare"_s);
        const Start m = startOnce(home, u"--child=main"_s);
        if (b.webEngine < 0 || m.webEngine < 0) {
            state.SkipWithError("a child did not report its first paint");
            return;
        }
        bare += b.seconds;
        main += m.seconds;
        webEngine += m.webEngine;
        state.SetIterationTime(m.seconds);
    }
    const double runs = double(state.iterations());
    state.counters["bare_ms"] = 1000 * bare / runs;
    state.counters["main_ms"] = 1000 * main / runs;
    state.counters["ratio"] = main / bare;
    state.counters["webengine_before_frame"] = webEngine;
}
BENCHMARK(BM_MainWindowColdStart)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--child=bare") == 0)
            return runChild(argc, argv, false);
        if (qstrcmp(argv[i], "--child=main") == 0)
            return runChild(argc, argv, true);
    }
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
