#include <platform/FileReveal.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A stand-in xdg-open that writes the folder it was given into $RECORD, then waits and exits as told.
void standInOpener(const TempHome& home, const QByteArray& then)
{
    const QString path = home.writeFile(u"bin/xdg-open"_s, "#!/bin/sh\n"
                                                           "printf '%s' \"$1\" > \"$RECORD\"\n" +
                                                               then + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// With no file manager on the bus (there is none here), the folder goes to xdg-open, and the caller learns
// whether anything took it: an opener that says it found no way, or no opener at all, is no.
TEST(FileReveal, TheCallerLearnsWhetherTheFolderOpenerTookIt)
{
    const struct {
        const char* what;
        std::optional<QByteArray> opener; // the stand-in's last line; none: no xdg-open on the PATH
        bool shown;
    } cases[] = {
        {"an opener that opened it", QByteArray("exit 0"), true},
        {"an opener with no way to open it", QByteArray("exit 3"), false},
        {"an opener still running after its moment to refuse", QByteArray("/bin/sleep 10"), true},
        {"no opener at all", std::nullopt, false},
    };
    // A desktop's own file manager would answer first.
    if (QDBusConnection::sessionBus().isConnected()) {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const QString manager = u"org.freedesktop.FileManager1"_s;
        if (bus->isServiceRegistered(manager) || bus->activatableServiceNames().value().contains(manager))
            GTEST_SKIP() << "a file manager is on this session bus";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        home.setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path().toUtf8() + "/no-bus");
        home.setEnv("PATH", home.path().toUtf8() + "/bin");
        const QString record = home.path() + u"/record.txt"_s;
        home.setEnv("RECORD", record.toUtf8());
        if (c.opener)
            standInOpener(home, *c.opener);
        const QString file = home.writeFile(u"project/notes/todo.md"_s, "x\n");
        std::optional<bool> answer;
        int answers = 0;
        FileReveal::reveal(file, [&](bool shown) {
            answer = shown;
            ++answers;
        });
        ASSERT_TRUE(TestWait::until([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.shown);
        if (c.opener) {
            ASSERT_TRUE(TestWait::until([&] { return QFileInfo::exists(record); }));
            EXPECT_EQ(QString::fromUtf8(TempHome::readFile(record)), home.path() + u"/project/notes"_s);
        }
        TestWait::spin(100);
        EXPECT_EQ(answers, 1) << "told once";
    }
}
