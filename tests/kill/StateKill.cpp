// Every writer whose file must survive a crash, saving in a loop in a child process that is killed with
// SIGKILL at a random moment of a save: the shared JSON writer, the secrets file, an issue file, the audit
// log and the usage store. After each kill the file holds one whole version (for the append-only audit log:
// whole lines only, a torn last line being cut by the next run; for the usage store: a database that opens,
// reads back, and holds every event of the saves finished before the kill).
//
//   vorn_state_kill [--kills N] [--only json|secrets|issue|audit|usage]
//
// N kills per writer, 1000 by default. Prints one line per writer; exits non-zero on any damaged file.

#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/secrets/EnvFileSecretStore.h>
#include <core/storage/JsonStateFile.h>
#include <core/storage/StateFileWriter.h>
#include <core/usage/UsageStore.h>
#include <markdown/MarkdownFileWriter.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Writer {
    const char* name;
    QString file;
    std::function<void(int version)> save;   // one save of version n, in the child
    std::function<bool(QString& why)> judge; // the file after a kill
};

// Versions differ in length, so a torn file cannot pass for a whole one.
QByteArray pad(int n)
{
    return QByteArray(40 + n % 3001, char('a' + n % 26));
}

// One change of the secrets file, made and written as the store's writer does.
void saveSecret(const QString& path, const QString& key, const QString& value)
{
    if (const auto text = EnvFileSecretStore::edited(path, {{key, value}}))
        (void)JsonStateFile::commit(path, *text, JsonStateFile::Privacy::Private);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Temporary files a kill left beside the file; swept up, counted as kills inside a save.
bool sweep(const QString& folder, const QString& keep)
{
    bool any = false;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        // The database's own journal is part of it.
        if (name == keep || name.startsWith(keep + u"-journal"_s) || name.startsWith(keep + u"-wal"_s) ||
            name.startsWith(keep + u"-shm"_s))
            continue;
        any = true;
        QFile::remove(folder + u'/' + name);
    }
    return any;
}

struct Tally {
    int killedInside = 0;
    int damaged = 0;
};

Tally run(const Writer& w, const QString& folder, int kills, std::mt19937& random)
{
    Tally tally;
    for (int round = 1; round <= kills; ++round) {
        int ready[2];
        if (::pipe(ready) != 0)
            std::abort();
        const pid_t child = ::fork();
        if (child < 0)
            std::abort();
        if (child == 0) {
            ::close(ready[0]);
            for (int i = 0;; ++i) {
                const auto start = std::chrono::steady_clock::now();
                w.save(round * 10000 + i % 10000);
                if (i == 0) {
                    const std::int64_t took = std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count();
                    if (::write(ready[1], &took, sizeof took) != sizeof took)
                        ::_exit(2);
                }
            }
        }
        ::close(ready[1]);
        std::int64_t took = 0;
        const bool started = ::read(ready[0], &took, sizeof took) == ssize_t(sizeof took);
        ::close(ready[0]);
        if (started) {
            std::uniform_int_distribution<std::int64_t> delay(0, std::max<std::int64_t>(took, 1));
            ::usleep(useconds_t(delay(random)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        QString why;
        if (!started) {
            why = u"the saver never finished its first save"_s;
        } else if (!w.judge(why)) {
        } else {
            why.clear();
        }
        if (!why.isEmpty()) {
            ++tally.damaged;
            std::fprintf(stderr, "%s, round %d: %s\n", w.name, round, qPrintable(why));
        }
        tally.killedInside += sweep(folder, QFileInfo(w.file).fileName());
    }
    return tally;
}

} // namespace

int main(int argc, char** argv)
{
    int kills = 1000;
    QString only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--kills") == 0)
            kills = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--only") == 0)
            only = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    std::mt19937 random(40);

    // The shared JSON writer: the file parses to one whole version.
    const QString jsonDir = root.path() + u"/json"_s;
    QDir().mkpath(jsonDir);
    const QString json = jsonDir + u"/sessions.json"_s;
    const auto jsonVersion = [](int n) {
        return QJsonObject{{u"version"_s, n}, {u"pad"_s, QString::fromLatin1(pad(n))}};
    };
    Writer jsonWriter{
        "json", json, [json, jsonVersion](int n) { (void)JsonStateFile::write(json, jsonVersion(n)); },
        [json, jsonVersion](QString& why) {
            const auto read = JsonStateFile::read(json);
            const QJsonObject object = read ? read->object() : QJsonObject();
            if (!read || object != jsonVersion(object.value(u"version"_s).toInt(-1))) {
                why = u"torn JSON file of "_s + QString::number(readAll(json).size()) + u" bytes"_s;
                return false;
            }
            return true;
        }};

    // The secrets file: another key stays, the token is always one whole version.
    const QString secretsDir = root.path() + u"/secrets"_s;
    QDir().mkpath(secretsDir);
    const QString secrets = secretsDir + u"/secrets.env"_s;
    const QRegularExpression tokenForm(u"^xoxb-(\\d+)-([a-z]+)$"_s);
    Writer secretsWriter{"secrets", secrets,
                         // The store's own text and replace, on this thread: a child made by fork has
                         // no writer threads.
                         [secrets](int n) {
                             saveSecret(secrets, u"SLACK_BOT_TOKEN"_s,
                                        u"xoxb-"_s + QString::number(n) + u'-' + QString::fromLatin1(pad(n)));
                         },
                         [secrets, &tokenForm](QString& why) {
                             const EnvFileSecretStore store(secrets);
                             const QByteArray bytes = readAll(secrets);
                             if (store.read(u"KEEP"_s) != u"1"_s) {
                                 why = u"the other key is gone: "_s + QString::fromUtf8(bytes.left(80));
                                 return false;
                             }
                             const QRegularExpressionMatch m =
                                 tokenForm.match(store.read(u"SLACK_BOT_TOKEN"_s).value_or(QString()));
                             if (!m.hasMatch() || m.captured(2).toLatin1() != pad(m.captured(1).toInt()) ||
                                 bytes.count('\n') != 2) {
                                 why = u"torn token: "_s + QString::fromUtf8(bytes.left(80));
                                 return false;
                             }
                             return true;
                         }};

    // An issue file replaced atomically.
    const QString issuesDir = root.path() + u"/issues"_s;
    QDir().mkpath(issuesDir);
    const QString issue = issuesDir + u"/ISS-001-login.md"_s;
    const auto issueText = [](int n) {
        return "# ISS-001 · 로그인\n\n| 항목 | 값 |\n|---|---|\n| 판 | " + QByteArray::number(n) + " |\n\n" +
               pad(n) + "\n";
    };
    Writer issueWriter{"issue", issue,
                       [issue, issueText](int n) {
                           (void)MarkdownFileWriter::write(issue, issueText(n),
                                                           MarkdownFileWriter::WriteMode::atomic);
                       },
                       [issue, issueText](QString& why) {
                           const QByteArray bytes = readAll(issue);
                           static const QRegularExpression version(u"\\| 판 \\| (\\d+) \\|"_s);
                           const QRegularExpressionMatch m = version.match(QString::fromUtf8(bytes));
                           if (!m.hasMatch() || bytes != issueText(m.captured(1).toInt())) {
                               why = u"torn issue file of "_s + QString::number(bytes.size()) + u" bytes"_s;
                               return false;
                           }
                           return true;
                       }};

    // The audit log only appends: every line whole.
    const QString auditDir = root.path() + u"/audit"_s;
    QDir().mkpath(auditDir);
    const QString audit = auditDir + u"/audit.log"_s;
    qint64 auditJudged = 0;
    Writer auditWriter{
        "audit", audit,
        [audit](int n) {
            static AuditLogger logger(audit);
            logger.log(
                AuditEvent::info(u"line "_s + QString::number(n) + u' ' + QString::fromLatin1(pad(n))));
            // The line is appended on the writers' thread: a save is over once it is in the file.
            logger.waitForWrites(StateFileWriter::drainAtMostMs);
        },
        [audit, &auditJudged](QString& why) {
            // Only what was added since the last round is read: the lines before were judged whole, and the
            // log only grows past them.
            QFile file(audit);
            if (!file.open(QIODevice::ReadOnly) || file.size() < auditJudged || !file.seek(auditJudged)) {
                why = u"the log lost lines it held"_s;
                return false;
            }
            QByteArray bytes = file.readAll();
            // A kill inside a write leaves its line torn at the end; the next run cuts it off before its
            // first line, so only a torn line before the end is damage.
            if (!bytes.endsWith('\n'))
                bytes.truncate(bytes.lastIndexOf('\n') + 1);
            auditJudged += bytes.size();
            static const QRegularExpression line(
                u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\\tinfo\\tline (\\d+) ([a-z]+)$"_s);
            for (const QByteArray& each : bytes.split('\n')) {
                if (each.isEmpty())
                    continue;
                const QRegularExpressionMatch m = line.match(QString::fromUtf8(each));
                if (!m.hasMatch() || m.captured(2).toLatin1() != pad(m.captured(1).toInt())) {
                    why = u"a torn line: "_s + QString::fromUtf8(each.left(80));
                    return false;
                }
            }
            return true;
        }};

    // The usage store: a database that opens, reads back, and never holds fewer events than before.
    const QString usageDir = root.path() + u"/usage"_s;
    QDir().mkpath(usageDir);
    const QString usage = usageDir + u"/usage.sqlite"_s;
    qint64 lastTotal = 0;
    // Recent hours: older events would fall to the store's retention when it opens.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime hour = QDateTime(now.date(), QTime(now.time().hour(), 0), Qt::UTC).addSecs(-3 * 3600);
    const auto total = [usage]() -> std::optional<qint64> {
        UsageStore store(usage);
        const UsageStore::Snapshot s = store.snapshot(std::nullopt, std::nullopt);
        if (store.failureCount() != 0)
            return std::nullopt;
        // The totals include the events not yet folded; `pending` only says how many of them there are.
        qint64 sum = 0;
        for (const UsageRollup::Count& c : s.totals)
            sum += c.second;
        return sum;
    };
    Writer usageWriter{"usage", usage,
                       [usage, hour](int n) {
                           static UsageStore store(usage);
                           store.record(u"signal"_s, hour.addSecs(60 * (n % 50)), u"1.0"_s);
                           if (n % 3 == 0)
                               store.rollUp(hour.addSecs(7200));
                           else
                               (void)store.snapshot(std::nullopt, std::nullopt);
                       },
                       [&](QString& why) {
                           const std::optional<qint64> now = total();
                           if (!now) {
                               why = u"the database does not open or read back"_s;
                               return false;
                           }
                           // The child's first save recorded one event and waited for it to be written, so
                           // every round adds at least one.
                           if (*now <= lastTotal) {
                               why = u"%1 events after %2 at the read before"_s.arg(*now).arg(lastTotal);
                               lastTotal = *now;
                               return false;
                           }
                           lastTotal = *now;
                           return true;
                       }};

    (void)JsonStateFile::write(json, jsonVersion(0));
    saveSecret(secrets, u"KEEP"_s, u"1"_s);
    saveSecret(secrets, u"SLACK_BOT_TOKEN"_s, u"xoxb-0-"_s + QString::fromLatin1(pad(0)));
    (void)MarkdownFileWriter::write(issue, issueText(0), MarkdownFileWriter::WriteMode::atomic);

    int damaged = 0;
    for (const auto& [writer, folder] :
         {std::pair{&jsonWriter, jsonDir}, std::pair{&secretsWriter, secretsDir},
          std::pair{&issueWriter, issuesDir}, std::pair{&auditWriter, auditDir},
          std::pair{&usageWriter, usageDir}}) {
        if (!only.isEmpty() && only != QLatin1String(writer->name))
            continue;
        const Tally tally = run(*writer, folder, kills, random);
        std::printf("%-8s %d kills, %d inside a save that left a temporary file, %d damaged\n", writer->name,
                    kills, tally.killedInside, tally.damaged);
        std::fflush(stdout);
        damaged += tally.damaged;
    }
    return damaged == 0 ? 0 : 1;
}
