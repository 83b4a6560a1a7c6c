// A state file saved in a loop by a child process that is killed with SIGKILL at a random moment inside
// one of its saves: the file always parses to one of the versions saved, whole. The saver is a program of its
// own (started fresh, not forked from this one, whose other threads may hold a lock at the fork).

#include <core/storage/JsonStateFile.h>

#include <support/TempHome.h>
#include <support/state_file_saver/StateFileVersion.h>

#include <QCoreApplication>
#include <QFile>

#include <QDir>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QJsonObject version(int n)
{
    return StateFileVersion::of(n);
}

QByteArray saverProgram()
{
    const QString bin = qEnvironmentVariable("VORN_TEST_BIN");
    return QFile::encodeName(
        (bin.isEmpty() ? QCoreApplication::applicationDirPath() + u"/../support"_s : bin) +
        u"/state-file-saver"_s);
}

// Starts the saver with its standard output on `out`.
pid_t startSaver(const QString& path, int round, int out)
{
    const QByteArray program = saverProgram();
    const QByteArray file = QFile::encodeName(path);
    const QByteArray number = QByteArray::number(round);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(file.constData()),
                    const_cast<char*>(number.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    pid_t child = -1;
    if (::posix_spawn(&child, program.constData(), &actions, nullptr, argv, environ) != 0)
        child = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Each round costs a program's start and a couple of saves with fsync: a minute or two for these on a loaded
// two-core runner.
constexpr int kRounds = 120;
// More kills than this must land inside a save (between the temporary file's creation and its rename). When
// the kill lands is drawn on the wall clock, which a busy machine stretches unevenly; rounds go on past
// kRounds (up to three times as many) until more did.
constexpr int kKilledMidSave = kRounds / 4;

} // namespace

TEST(StateFileKill, EverySaveKilledAtRandomLeavesAWholeVersion)
{
    TempHome home;
    const QString dir = home.path() + u"/state"_s;
    const QString path = dir + u"/sessions.json"_s;
    ASSERT_TRUE(JsonStateFile::write(path, version(0)).has_value());
    std::mt19937 random(27);
    int killedMidSave = 0;
    int round = 1;
    for (; round <= kRounds || (killedMidSave <= kKilledMidSave && round <= 3 * kRounds); ++round) {
        // The child reports how long its first save took; the kill is drawn within the length of one
        // save after that, so it lands inside the next save, at a random point of it.
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t child = startSaver(path, round, ready[1]);
        ASSERT_GT(child, 0) << saverProgram().constData();
        ::close(ready[1]);
        // One line: how long its first save took, in microseconds.
        QByteArray line;
        char c = 0;
        while (!line.endsWith('\n') && ::read(ready[0], &c, 1) == 1)
            line.append(c);
        ::close(ready[0]);
        bool number = false;
        const std::int64_t took = line.trimmed().toLongLong(&number);
        ASSERT_TRUE(number) << "round " << round << ": " << line.constData();
        std::uniform_int_distribution<std::int64_t> delay(0, std::max<std::int64_t>(took, 1));
        ::usleep(useconds_t(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto read = JsonStateFile::read(path);
        ASSERT_TRUE(read.has_value()) << "round " << round;
        const QJsonObject object = read->object();
        const int saved = object.value(u"version"_s).toInt(-1);
        ASSERT_EQ(object, version(saved)) << "round " << round;
        // The child's first save was done before the kill, and nothing from a later round exists yet.
        ASSERT_EQ(saved / 1000, round) << "round " << round;
        // A kill between creating and renaming the temporary file leaves it behind; the next save's
        // name is its own, so they are only swept up here.
        bool leftBehind = false;
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
            if (name != u"sessions.json"_s) {
                leftBehind = true;
                QFile::remove(dir + u'/' + name);
            }
        }
        killedMidSave += leftBehind;
    }
    // The kills landed inside saves, not between.
    EXPECT_GT(killedMidSave, kKilledMidSave) << "in " << round - 1 << " rounds";
}
