/*
 * Two tests guard the Linux desktop entry, first as it stands in the source tree and then as an
 * install lays it out. The first runs the system validator on the file, reads its keys into a map
 * and compares them with the names the application gives itself. The second runs the install of
 * the desktop component into a prefix under a temporary home and opens each icon it left there.
 * Both run outside programs, each with a bounded wait.
 */
#include <app/AppIdentity.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString sourceEntry()
{
    return QStringLiteral(VORN_SOURCE_DIR "/resources/linux/vorn.desktop");
}

// The entry's keys of the [Desktop Entry] group as they stand in the file.
QMap<QString, QString> entryKeys(const QString& path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    // An unreadable file gives an empty map, so the comparisons in the test fail instead of
    // passing unnoticed.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Only the first equals sign splits: "Exec=a --b=c" gives the key "Exec" and the value "a
        // --b=c". Group headers and blank lines have no such sign and are skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

} // namespace

TEST(DesktopEntry, TheEntryIsValidAndNamesTheWindowItOpens)
{
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    // A missing validator fails the test rather than skipping it.
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is not installed";
    QProcess validate;
    validate.start(validator, {sourceEntry()});
    ASSERT_TRUE(validate.waitForFinished(TestWait::childTimeoutMs));
    EXPECT_EQ(validate.exitCode(), 0)
        << validate.readAllStandardOutput().toStdString() << validate.readAllStandardError().toStdString();

    const QMap<QString, QString> keys = entryKeys(sourceEntry());
    EXPECT_EQ(keys.value(u"Exec"_s), u"vorn"_s);
    EXPECT_EQ(keys.value(u"Icon"_s), u"vorn"_s);
    EXPECT_EQ(keys.value(u"Name"_s), u"Vorn"_s);
    EXPECT_FALSE(keys.value(u"Name[ko]"_s).isEmpty());
    EXPECT_FALSE(keys.value(u"Comment[ko]"_s).isEmpty());

    // X11 matches a window to its entry by the window class (the application name); Wayland by the app
    // id (the desktop file name).
    AppIdentity::apply();
    // The names are read only after apply(), which must have set them by then.
    EXPECT_EQ(keys.value(u"StartupWMClass"_s), QCoreApplication::applicationName());
    EXPECT_EQ(QGuiApplication::desktopFileName() + u".desktop"_s, QFileInfo(sourceEntry()).fileName());
}

TEST(DesktopEntry, AnInstallPutsTheEntryAndEveryIconSizeInTheStandardPlaces)
{
    TempHome home;
    const QString prefix = home.path() + u"/prefix"_s;
    QProcess install;
    install.start(QStringLiteral(VORN_CMAKE), {u"--install"_s, QStringLiteral(VORN_BUILD_DIR),
                                               u"--component"_s, u"desktop"_s, u"--prefix"_s, prefix});
    ASSERT_TRUE(install.waitForFinished(TestWait::childTimeoutMs));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    EXPECT_TRUE(QFileInfo::exists(prefix + u"/share/applications/vorn.desktop"_s));
    EXPECT_TRUE(QFileInfo::exists(prefix + u"/share/icons/hicolor/scalable/apps/vorn.svg"_s));
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        SCOPED_TRACE(side);
        // Both places take the one argument: a side of 48 gives
        // /share/icons/hicolor/48x48/apps/vorn.png.
        const QString path = prefix + u"/share/icons/hicolor/%1x%1/apps/vorn.png"_s.arg(side);
        const QImage icon(path);
        // Stops the test here, since a null image has no pixel to read below.
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.size(), QSize(side, side));
        // Drawn, not blank: the middle of the picture is opaque.
        EXPECT_EQ(qAlpha(icon.pixel(side / 2, side / 2)), 255);
    }
}
