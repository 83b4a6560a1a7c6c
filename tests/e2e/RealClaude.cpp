/*
 * Gets the CLI through a bash script and supplies what a run of it needs: variables, arguments and
 * a way to see which processes are still at work. executable() runs install() once and keeps the
 * path or the failure. backendVariables(), keptVariables() and temporaryFolder() are the parts
 * environment() puts together, and RealChat uses the same three for its sessions.
 * processesWorkingIn() reads /proc, so it depends on Linux.
 */
#include "RealClaude.h"

#include <QJsonArray>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <optional>
#include <utility>

namespace RealClaude {

namespace {

// install-cli.sh's code for an unreachable registry.
constexpr int registryUnreachableExit = 3;

// The variables that name the cache folder, as they were when the program started: a test that installs
// the CLI first may already run with a temporary home, whose cache goes away with it.
const QList<std::pair<QString, std::optional<QString>>> cacheVariablesAtStart = [] {
    // An unset variable is saved as nullopt, apart from one set to an empty text, so that
    // install() can remove a variable that appeared since the start instead of passing it on.
    QList<std::pair<QString, std::optional<QString>>> saved;
    for (const char* name : {"VORN_E2E_CACHE", "XDG_CACHE_HOME", "HOME"}) {
        const QString key = QString::fromLatin1(name);
        saved.append({key, qEnvironmentVariableIsSet(name) ? std::optional(qEnvironmentVariable(name))
                                                           : std::nullopt});
    }
    return saved;
}();

std::expected<QString, Unavailable> install()
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : cacheVariablesAtStart) {
        if (value)
            environment.insert(name, *value);
        else
            environment.remove(name);
    }
    script.setProcessEnvironment(environment);
    script.setProgram(QStringLiteral("bash"));
    script.setArguments({QStringLiteral(VORN_E2E_DIR "/install-cli.sh")});
    script.start();
    // A cold install downloads about 70 MB; a warm cache answers at once.
    if (!script.waitForFinished(150'000)) {
        // kill() does not wait for the end; the second wait lets the process finish before the
        // QProcess is destroyed.
        script.kill();
        script.waitForFinished();
        return std::unexpected(Unavailable{false, QStringLiteral("install-cli.sh did not finish in time")});
    }
    const QString err = QString::fromUtf8(script.readAllStandardError()).trimmed();
    if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        // Exit code 3 sets registryUnreachable, which makes REQUIRE_REAL_CLAUDE skip the test;
        // code 1 leaves it false and the test fails with the script's error text.
        return std::unexpected(Unavailable{script.exitCode() == registryUnreachableExit,
                                           err.isEmpty() ? QStringLiteral("install-cli.sh failed") : err});
    }
    const QString path = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
    // Standard output has to hold the path alone, with the line end trimmed off. Output that names
    // no executable file becomes an error here, not a failed start later.
    if (!QFileInfo(path).isExecutable())
        return std::unexpected(
            Unavailable{false, QStringLiteral("install-cli.sh printed no executable: ") + path});
    return path;
}

} // namespace

const std::expected<QString, Unavailable>& executable()
{
    // Set on the first call and kept for the whole program, a failure included, so later tests do
    // not run the script again. REQUIRE_REAL_CLAUDE binds references into this object.
    static const std::expected<QString, Unavailable> found = install();
    return found;
}

QMap<QString, QString> backendVariables(quint16 backendPort)
{
    const QString backend = QStringLiteral("http://127.0.0.1:%1").arg(backendPort);
    return {
        {QStringLiteral("ANTHROPIC_BASE_URL"), backend},
        {QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("stand-in-key")},
        {QStringLiteral("DISABLE_AUTOUPDATER"), QStringLiteral("1")},
        {QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1")},
        {QStringLiteral("DISABLE_TELEMETRY"), QStringLiteral("1")},
        {QStringLiteral("DISABLE_ERROR_REPORTING"), QStringLiteral("1")},
        {QStringLiteral("HTTPS_PROXY"), backend},
        {QStringLiteral("HTTP_PROXY"), backend},
        {QStringLiteral("NO_PROXY"), QStringLiteral("127.0.0.1,localhost")},
        // The CLI refuses some permission modes to root unless told it runs in a sandbox; CI runs as root.
        {QStringLiteral("IS_SANDBOX"), QStringLiteral("1")},
    };
}

QMap<QString, QString> keptVariables()
{
    const QProcessEnvironment parent = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> kept{
        {QStringLiteral("PATH"),
         parent.value(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"))}};
    // A name the parent lacks is left out, not passed on empty; PATH alone has a fallback.
    for (const QString& name : {QStringLiteral("LANG"), QStringLiteral("SHELL"), QStringLiteral("TERM")}) {
        if (parent.contains(name))
            kept.insert(name, parent.value(name));
    }
    return kept;
}

QString temporaryFolder(const QString& home)
{
    const QString folder = home + QStringLiteral("/.tmp");
    QDir().mkpath(folder);
    return folder;
}

QProcessEnvironment environment(const QString& home, quint16 backendPort)
{
    QProcessEnvironment env;
    QMap<QString, QString> all = keptVariables();
    all.insert(QStringLiteral("HOME"), home);
    all.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), home + QStringLiteral("/.claude"));
    all.insert(QStringLiteral("TMPDIR"), temporaryFolder(home));
    all.insert(backendVariables(backendPort));
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

QStringList sessionArguments(const QStringList& extra)
{
    QStringList args{QStringLiteral("-p"),
                     QStringLiteral("--input-format"),
                     QStringLiteral("stream-json"),
                     QStringLiteral("--output-format"),
                     QStringLiteral("stream-json"),
                     QStringLiteral("--include-partial-messages"),
                     QStringLiteral("--verbose"),
                     QStringLiteral("--model"),
                     QStringLiteral("sonnet"),
                     QStringLiteral("--effort"),
                     QStringLiteral("high"),
                     QStringLiteral("--setting-sources"),
                     QStringLiteral("user,project,local")};
    // Extra arguments go in the middle: {"--resume", "abc"} lands after the setting sources and
    // before --permission-mode.
    args += extra;
    args += {QStringLiteral("--permission-mode"), QStringLiteral("default"),
             QStringLiteral("--permission-prompt-tool"), QStringLiteral("stdio")};
    return args;
}

QList<qint64> processesWorkingIn(const QString& folder)
{
    // /proc gives working directories with symbolic links resolved, so the folder has to be
    // resolved too before the two are compared.
    const QString root = QFileInfo(folder).canonicalFilePath();
    QList<qint64> found;
    // A missing folder resolves to an empty path; going on would make the prefix below "/" and
    // match every process whose working directory can be read.
    if (root.isEmpty())
        return found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString cwd = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(entry)).symLinkTarget();
        // The added slash keeps siblings out: for /t/project, /t/project/src matches and
        // /t/project2 does not. A link that cannot be read gives an empty text and matches
        // nothing.
        if (cwd == root || cwd.startsWith(root + QLatin1Char('/')))
            found.append(pid);
    }
    return found;
}

QJsonObject colourQuestion()
{
    const auto option = [](const char* label, const char* description) {
        return QJsonObject{{QStringLiteral("label"), QString::fromUtf8(label)},
                           {QStringLiteral("description"), QString::fromUtf8(description)}};
    };
    // The single question still sits in an array, and multiSelect false allows one answer, Red or
    // Blue.
    return QJsonObject{
        {QStringLiteral("questions"),
         QJsonArray{QJsonObject{
             {QStringLiteral("question"), QStringLiteral("Which colour?")},
             {QStringLiteral("header"), QStringLiteral("Colour")},
             {QStringLiteral("multiSelect"), false},
             {QStringLiteral("options"), QJsonArray{option("Red", "Warm"), option("Blue", "Cold")}}}}}};
}

} // namespace RealClaude
