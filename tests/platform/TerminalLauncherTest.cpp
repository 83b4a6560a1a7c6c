/*
 * Puts a recording shell script in place of the terminal emulator, launches a command through it
 * and compares the words that arrive with those sent. The script runs in another process, so its
 * result travels through the file named by RECORD, which the test waits for before reading.
 */
#include <platform/TerminalLauncher.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A stand-in emulator under the given name: it writes each argument it gets, then $CLAUDE_CONFIG_DIR, one a
// line, into $RECORD.
QString recordingTerminal(const TempHome& home, const QString& name)
{
    // The lines gather in a .tmp file that mv renames last, so the record is complete as soon as
    // it exists.
    const QString path =
        home.writeFile(u"bin/"_s + name, "#!/bin/sh\n"
                                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD.tmp\"\n"
                                         "printf '%s\\n' \"$CLAUDE_CONFIG_DIR\" >> \"$RECORD.tmp\"\n"
                                         "mv \"$RECORD.tmp\" \"$RECORD\"\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(TerminalLauncher, EachEmulatorGetsTheCommandWordsAfterItsOwnSeparator)
{
    // xfce4-terminal's "-e" takes a single command line, so it would run "/bin/sh" alone; "-x" takes words.
    const struct {
        const char* name;
        const char* separator;
    } cases[] = {{"xfce4-terminal", "-x"}, {"gnome-terminal", "--"}, {"xterm", "-e"}, {"konsole", "-e"}};
    for (const auto& c : cases) {
        TempHome home;
        const QString record = home.path() + u"/record.txt"_s;
        home.setEnv("RECORD", record.toUtf8());
        home.setEnv("TERMINAL", recordingTerminal(home, QString::fromLatin1(c.name)).toUtf8());
        // Quotes, a semicolon and two command substitutions: a shell that parsed this label on the
        // way would change or split it.
        const QString label = u"x'; touch pwned; echo \"$(id)\" `id` '"_s;
        const QStringList command{u"/bin/sh"_s, u"-c"_s, u"printf '%s\\n' \"$1\""_s, u"vorn-login"_s, label};
        ASSERT_TRUE(TerminalLauncher::launch(command, {{u"CLAUDE_CONFIG_DIR"_s, u"/tmp/a b"_s}}).has_value())
            << c.name;
        ASSERT_TRUE(TestWait::until([&] { return QFileInfo::exists(record); })) << c.name;
        const QStringList lines = QString::fromUtf8(TempHome::readFile(record)).split(u'\n');
        // The script's output ends with a newline, so splitting it leaves one empty string after
        // the folder.
        const QStringList expected =
            QStringList{QString::fromLatin1(c.separator)} + command + QStringList{u"/tmp/a b"_s, QString()};
        EXPECT_EQ(lines, expected) << c.name;
    }
}
