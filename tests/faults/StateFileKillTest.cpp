// A state file saved in a loop by a child process that is killed with SIGKILL at a random moment inside
// one of its saves: the file always parses to one of the versions saved, whole.

#include <core/storage/JsonStateFile.h>

#include <support/TempHome.h>

#include <QDir>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Versions differ in length too, so a torn file could not pass for a whole one.
QJsonObject version(int n)
{
    return QJsonObject{{u"version"_s, n}, {u"pad"_s, QString(100 + n % 7919, QChar(u'a' + n % 26))}};
}

// Each round costs a fork and a couple of saves with fsync: a minute or two for these on a loaded two-core
// runner.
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
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            for (int i = 0;; ++i) {
                const auto start = std::chrono::steady_clock::now();
                (void)JsonStateFile::write(path, version(round * 1000 + i % 1000));
                if (i == 0) {
                    const std::int64_t took = std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count();
                    (void)!::write(ready[1], &took, sizeof took);
                }
            }
        }
        ::close(ready[1]);
        std::int64_t took = 0;
        ASSERT_EQ(::read(ready[0], &took, sizeof took), ssize_t(sizeof took)) << "round " << round;
        ::close(ready[0]);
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
