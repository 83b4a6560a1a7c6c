// A state file saved in a loop by a child process that is killed with SIGKILL at a random moment, a
// thousand times: the file always parses to one of the versions saved, whole.

#include <core/JsonStateFile.h>

#include <support/TempHome.h>

#include <QDir>
#include <QJsonObject>
#include <csignal>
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

} // namespace

TEST(StateFileKill, EverySaveKilledAtRandomLeavesAWholeVersion)
{
    TempHome home;
    const QString dir = home.path() + u"/state"_s;
    const QString path = dir + u"/sessions.json"_s;
    ASSERT_TRUE(JsonStateFile::write(path, version(0)).has_value());
    std::mt19937 random(27);
    int saving = 0;
    for (int round = 1; round <= 1000; ++round) {
        // The child says when its first save is done, so every kill lands among its saves.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            for (int i = 0;; ++i) {
                (void)JsonStateFile::write(path, version(round * 1000 + i % 1000));
                if (i == 0)
                    (void)!::write(ready[1], "s", 1);
            }
        }
        ::close(ready[1]);
        char signal = 0;
        (void)!::read(ready[0], &signal, 1);
        ::close(ready[0]);
        ::usleep(useconds_t(random() % 3000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto read = JsonStateFile::read(path);
        ASSERT_TRUE(read.has_value()) << "round " << round;
        const QJsonObject object = read->object();
        const int saved = object.value(u"version"_s).toInt(-1);
        ASSERT_EQ(object, version(saved)) << "round " << round;
        ASSERT_TRUE(saved == 0 || saved / 1000 <= round) << "round " << round;
        saving += saved / 1000 == round;
        // A kill between creating and renaming the temporary file leaves it behind; the next save's
        // name is its own, so they are only swept up here.
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
            if (name != u"sessions.json"_s)
                QFile::remove(dir + u'/' + name);
        }
    }
    // The children were killed while saving, not before their first save.
    EXPECT_GT(saving, 100);
}
