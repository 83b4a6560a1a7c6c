#include "support/ClockGuard.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/WithoutFileOverride.h"

#include <core/process/Clock.h>
#include <markdown/DocumentPaths.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/UnsavedEdits.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimeZone>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>
#include <utime.h>

using namespace Qt::StringLiterals;
using Conflict = DocumentConflict;

namespace {

// One document in a temporary home, with its log lines kept.
struct Doc {
    TempHome home;
    QString path;
    QStringList info;
    QStringList errors;
    std::unique_ptr<MarkdownDocumentModel> model;

    explicit Doc(const QString& relative, const std::optional<QByteArray>& contents = std::nullopt)
    {
        path = contents ? home.writeFile(relative, *contents) : home.path() + u"/"_s + relative;
        open();
    }
    ~Doc()
    {
        if (model)
            model->stopWatching();
    }
    void open()
    {
        model = std::make_unique<MarkdownDocumentModel>(path);
        model->onLogInfo = [this](const QString& line) { info << line; };
        model->onLogError = [this](const QString& line) { errors << line; };
    }
    void type(const QString& text)
    {
        model->setText(text);
        model->scheduleAutosave();
    }
    QByteArray disk() const { return TempHome::readFile(path); }
    QStringList linesStarting(const QStringList& lines, const QString& prefix) const
    {
        return lines.filter(QRegularExpression(u"^"_s + QRegularExpression::escape(prefix)));
    }
    QStringList errorsStarting(const QString& prefix) const { return linesStarting(errors, prefix); }
    QStringList infoStarting(const QString& prefix) const { return linesStarting(info, prefix); }
};

// Another program writing the file.
void writeExternally(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

const QDateTime kMorning(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);

} // namespace

TEST(MarkdownDocumentModel, LoadAndSaveKeepLineEndingsAndByteOrderMarkAsTheyAre)
{
    const QByteArray original = "\xEF\xBB\xBF# 제목\r\n\r\n- [ ] 할 일\r\n";
    Doc doc(u"notes/a.md"_s, original);
    doc.model->load();
    EXPECT_TRUE(doc.model->everReadFromDisk());
    EXPECT_EQ(doc.model->conflict(), std::nullopt);
    EXPECT_EQ(doc.model->text(), doc.model->savedText());
    doc.model->setText(doc.model->text() + u"끝\r\n"_s);
    doc.model->save(true);
    EXPECT_EQ(doc.disk(), original + "끝\r\n");
    EXPECT_FALSE(doc.model->isDirty());
    EXPECT_TRUE(doc.errors.isEmpty()) << doc.errors.join(u'\n').toStdString();
}

TEST(MarkdownDocumentModel, UnreadableFilesAreNeitherAdoptedNorWrittenOver)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"invalid byte", "# title\n\xFF\xFE broken\n"},
        {"cut multi-byte character at the end", "# title \xE2\x82"},
    };
    for (const auto& [name, bytes] : cases) {
        Doc doc(u"a.md"_s, bytes);
        doc.model->setText(u"typed before load"_s);
        doc.model->load();
        doc.model->load();
        EXPECT_EQ(doc.model->conflict(), Conflict::unreadable) << name;
        EXPECT_EQ(doc.model->text(), u"typed before load"_s) << name;
        EXPECT_FALSE(doc.model->everReadFromDisk()) << name;
        // Once per load: each explicit load may log again.
        EXPECT_EQ(doc.errorsStarting(u"md read failed (load): "_s + doc.path).size(), 2) << name;
        doc.model->save(true);
        doc.model->save(true);
        doc.model->flushOrEvacuate();
        EXPECT_EQ(doc.disk(), bytes) << name;
        EXPECT_EQ(doc.errorsStarting(u"md save blocked (unreadable file): "_s + doc.path +
                                     u" — 읽지 못한 파일 위에 17자"_s)
                      .size(),
                  1)
            << name;
        const QString side =
            doc.home.path() + u"/a.md--"_s + DocumentPaths::pathFingerprint(doc.path) + u".unsaved"_s;
        EXPECT_EQ(TempHome::readFile(side), "typed before load") << name;
        EXPECT_TRUE(doc.errors.last().startsWith(
            u"md unsaved edits evacuated: "_s + doc.path + u" → "_s + side + u" — "_s +
            MarkdownDocumentModel::reasonText(MarkdownDocumentModel::EvacuationReason::unreadable)))
            << name;
    }
}

// Nothing at the path that is not a regular file is read, waited on or replaced; a FIFO with no writer
// would otherwise hold the main thread for ever.
TEST(MarkdownDocumentModel, AFolderOrAFifoAtThePathIsUnreadableNotMissing)
{
    const std::pair<const char*, std::function<bool(const QString&)>> cases[] = {
        {"folder", [](const QString& p) { return QDir().mkpath(p); }},
        {"fifo", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
    };
    for (const auto& [name, make] : cases) {
        Doc doc(u"a.md"_s);
        ASSERT_TRUE(make(doc.path)) << name;
        doc.model->load();
        EXPECT_EQ(doc.model->conflict(), Conflict::unreadable) << name;
        doc.model->startWatching();
        doc.model->handleExternalChange();
        doc.model->setText(u"x"_s);
        doc.model->save(true);
        doc.model->save(false);
        doc.model->flushOrEvacuate();
        const QFileInfo info(doc.path);
        EXPECT_TRUE(info.isDir() || (!info.isFile() && info.exists())) << name;
        EXPECT_EQ(TempHome::readFile(doc.home.path() + u"/a.md--"_s +
                                     DocumentPaths::pathFingerprint(doc.path) + u".unsaved"_s),
                  "x")
            << name;
    }
}

TEST(MarkdownDocumentModel, ContinuousTypingSavesAtTheLatencyCapThenAfterTheQuietTime)
{
    ClockGuard time{kMorning};
    Doc doc(u"a.md"_s, "");
    doc.model->load();
    doc.model->autosaveDebounce = 0.05;
    // Keystrokes every 0.5 s from 0 to 5 s; the timer cannot fire while no events are processed. The save at
    // the cap starts with the keystroke and is let finish before the next one.
    QList<int> savedAt;
    for (int i = 0; i <= 10; ++i) {
        doc.type(doc.model->text() + u"k"_s);
        if (doc.model->isBusy()) {
            savedAt << i * 500;
            ASSERT_TRUE(TestWait::until([&] { return !doc.model->isBusy(); }));
            EXPECT_EQ(doc.disk(), QByteArray(7, 'k'));
        }
        time.clock.advanceMillis(500);
    }
    EXPECT_EQ(savedAt, QList<int>{3000});
    EXPECT_TRUE(doc.model->hasPendingAutosave());
    ASSERT_TRUE(TestWait::until([&] { return !doc.model->isDirty(); }));
    EXPECT_EQ(doc.disk(), QByteArray(11, 'k'));
}

TEST(MarkdownDocumentModel, TypingBackToTheSavedTextCancelsThePendingSave)
{
    ClockGuard time{kMorning};
    Doc doc(u"a.md"_s, "same");
    doc.model->load();
    doc.type(u"samex"_s);
    ASSERT_TRUE(doc.model->hasPendingAutosave());
    doc.type(u"same"_s);
    EXPECT_FALSE(doc.model->hasPendingAutosave());
    // The next edit opens a new window: 3 s later it does not save at once.
    time.clock.advanceSeconds(10);
    doc.type(u"samey"_s);
    EXPECT_TRUE(doc.model->isDirty());
    EXPECT_TRUE(doc.model->hasPendingAutosave());
}

TEST(MarkdownDocumentModel, ExternalChangeUnderEditsHoldsAutosaveUntilTheUserChooses)
{
    Doc doc(u"a.md"_s, "base\n");
    // Long enough that only the change event can end the pending save within the test.
    doc.model->autosaveDebounce = 60;
    doc.model->load();
    doc.model->startWatching();
    doc.type(u"base\nmine\n"_s);
    doc.model->setText(u"base\nmine\nmore\n"_s); // the pending save is overtaken by the other program
    ASSERT_TRUE(doc.model->hasPendingAutosave());
    writeExternally(doc.path, "base\ntheirs\n");
    ASSERT_TRUE(TestWait::until([&] { return doc.model->conflict() == Conflict::externalChange; }));
    EXPECT_FALSE(doc.model->hasPendingAutosave());
    doc.model->save(false);
    doc.model->save(false);
    EXPECT_EQ(doc.disk(), "base\ntheirs\n");
    // The change event raised the conflict, so the held autosave has nothing new to say.
    EXPECT_TRUE(doc.info.isEmpty());
    // "저장" overwrites.
    doc.model->save(true);
    EXPECT_EQ(doc.disk(), "base\nmine\nmore\n");
    EXPECT_EQ(doc.model->conflict(), std::nullopt);
}

TEST(MarkdownDocumentModel, AutosaveHeldOnceWhenAnotherProgramRewroteTheFileUnwatched)
{
    Doc doc(u"a.md"_s, "base");
    doc.model->load();
    doc.model->setText(u"mine"_s);
    writeExternally(doc.path, "theirs");
    doc.model->save(false);
    doc.model->save(false);
    EXPECT_EQ(doc.model->conflict(), Conflict::externalChange);
    EXPECT_EQ(doc.infoStarting(u"md autosave held (external change): "_s).size(), 1);
    EXPECT_EQ(doc.disk(), "theirs");
    // The other program wrote exactly the buffer: the automatic save succeeds and clears the conflict.
    writeExternally(doc.path, "mine");
    doc.model->save(false);
    EXPECT_EQ(doc.model->conflict(), std::nullopt);
    EXPECT_FALSE(doc.model->isDirty());
}

TEST(MarkdownDocumentModel, ExternalChangeOfACleanBufferIsAdoptedAndReloadTakesTheDiskVersion)
{
    Doc doc(u"a.md"_s, "one");
    doc.model->load();
    doc.model->startWatching();
    writeExternally(doc.path, "two");
    ASSERT_TRUE(TestWait::until([&] { return doc.model->text() == u"two"_s; }));
    EXPECT_EQ(doc.model->savedText(), u"two"_s);
    // An atomic replace by another editor re-arms the watch on the new file.
    const QString temp = doc.home.writeFile(u"a.md.tmp"_s, "three");
    ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(doc.path).constData()), 0);
    ASSERT_TRUE(TestWait::until([&] { return doc.model->text() == u"three"_s; }));
    writeExternally(doc.path, "four");
    ASSERT_TRUE(TestWait::until([&] { return doc.model->text() == u"four"_s; }));
    doc.model->setText(u"edit"_s);
    doc.model->load();
    EXPECT_EQ(doc.model->text(), u"four"_s);
    EXPECT_TRUE(doc.errors.isEmpty());
}

// A change event that finds the disk still holding the text last read or written changed nothing under the
// edits: a touch, a change of mode, or the event of the model's own save arriving after the next keystroke.
TEST(MarkdownDocumentModel, EventsThatLeaveTheSavedTextOnDiskRaiseNoConflict)
{
    Doc doc(u"a.md"_s, "base");
    doc.model->load();
    doc.model->setText(u"base and more"_s);
    ASSERT_EQ(::utime(QFile::encodeName(doc.path).constData(), nullptr), 0);
    ::chmod(QFile::encodeName(doc.path).constData(), 0600);
    doc.model->handleExternalChange();
    EXPECT_EQ(doc.model->conflict(), std::nullopt);
    doc.model->save(false);
    EXPECT_EQ(doc.disk(), "base and more");

    doc.type(u"base and more, still typing"_s);
    doc.model->handleExternalChange();
    EXPECT_EQ(doc.model->conflict(), std::nullopt);
    EXPECT_TRUE(doc.model->hasPendingAutosave());
    EXPECT_EQ(doc.model->savedText(), u"base and more"_s);
    // Anything else on disk under the edits is somebody else's change.
    writeExternally(doc.path, "base and theirs");
    doc.model->handleExternalChange();
    EXPECT_EQ(doc.model->conflict(), Conflict::externalChange);
    EXPECT_FALSE(doc.model->hasPendingAutosave());
    EXPECT_EQ(doc.model->text(), u"base and more, still typing"_s);
    doc.model->stopWatching();
}

// Another program writes again right after the model read the file for the previous event (simulated from
// the change signal, between the read and the end of the handler): that write must still be seen.
TEST(MarkdownDocumentModel, AWriteRightAfterTheReadOfAChangeIsNotMissed)
{
    Doc doc(u"a.md"_s, "one");
    doc.model->load();
    doc.model->startWatching();
    bool again = true;
    QObject::connect(doc.model.get(), &MarkdownDocumentModel::textChanged, [&] {
        if (std::exchange(again, false))
            writeExternally(doc.path, "three");
    });
    writeExternally(doc.path, "two");
    EXPECT_TRUE(TestWait::until([&] { return doc.model->text() == u"three"_s; }))
        << doc.model->text().toStdString();
    EXPECT_EQ(doc.model->savedText(), u"three"_s);
}

TEST(MarkdownDocumentModel, DeletedFileIsNeverRecreatedByAutosave)
{
    Doc doc(u"a.md"_s, "kept");
    doc.model->load();
    doc.model->startWatching();
    QFile::remove(doc.path);
    ASSERT_TRUE(TestWait::until([&] { return doc.model->dirWatchPath() == doc.home.path(); }));
    EXPECT_EQ(doc.model->conflict(), std::nullopt);
    EXPECT_TRUE(doc.errors.isEmpty() && doc.info.isEmpty());

    doc.type(u"kept 편집"_s);
    doc.model->save(false);
    doc.model->save(false);
    EXPECT_FALSE(QFileInfo::exists(doc.path));
    EXPECT_EQ(doc.model->conflict(), Conflict::missing);
    EXPECT_EQ(doc.errors,
              QStringList{u"md autosave skipped (file missing): "_s + doc.path +
                          u" — 미저장 7자. 옛 경로에 되살리지 않는다; 남기려면 '저장'을 눌러야 한다."_s});
    // "저장" creates it again and the watch returns to the file.
    doc.model->save(true);
    EXPECT_EQ(doc.disk(), "kept 편집");
    EXPECT_EQ(doc.model->conflict(), std::nullopt);
    ASSERT_TRUE(TestWait::until([&] { return doc.model->isWatchingFile(); }));
}

TEST(MarkdownDocumentModel, RenamedFileUnderEditsBecomesMissingAndItsEditsAreEvacuated)
{
    Doc doc(u"docs/a.md"_s, "base");
    doc.model->load();
    doc.model->startWatching();
    doc.model->setText(u"base edited"_s);
    ASSERT_TRUE(QFile::rename(doc.path, doc.home.path() + u"/docs/b.md"_s));
    ASSERT_TRUE(TestWait::until([&] { return doc.model->conflict() == Conflict::missing; }));
    doc.model->flushOrEvacuate();
    EXPECT_FALSE(QFileInfo::exists(doc.path));
    EXPECT_EQ(TempHome::readFile(doc.home.path() + u"/docs/b.md"_s), "base");
    const QDir docs(doc.home.path() + u"/docs"_s);
    const QStringList side = docs.entryList({u"*.unsaved"_s});
    ASSERT_EQ(side.size(), 1);
    EXPECT_EQ(TempHome::readFile(docs.filePath(side[0])), "base edited");
    EXPECT_EQ(doc.errorsStarting(u"md unsaved edits evacuated: "_s + doc.path).size(), 1);
    EXPECT_TRUE(doc.errors.last().contains(
        u"원래 경로에 파일이 없어(외부 삭제·이동, 또는 순환 링크) 저장할 자리가 없었다"_s));
}

TEST(MarkdownDocumentModel, WatchFallsBackUpAndComesDownOneLevelPerFolder)
{
    Doc doc(u"p/docs/issues/a.md"_s, "one");
    doc.model->load();
    doc.model->startWatching();
    const QString p = doc.home.path() + u"/p"_s;
    ASSERT_TRUE(QDir(p + u"/docs"_s).removeRecursively());
    ASSERT_TRUE(TestWait::until([&] { return doc.model->dirWatchPath() == p; }));
    EXPECT_EQ(doc.model->conflict(), std::nullopt);
    ASSERT_EQ(doc.infoStarting(u"md watch fallback: a.md — 부모 폴더("_s + p +
                               u"/docs/issues)가 없어 2단계 위("_s + p + u")를 감시한다."_s)
                  .size(),
              1);
    QDir().mkdir(p + u"/docs"_s);
    ASSERT_TRUE(TestWait::until([&] { return doc.model->dirWatchPath() == p + u"/docs"_s; }));
    QDir().mkdir(p + u"/docs/issues"_s);
    ASSERT_TRUE(TestWait::until([&] { return doc.model->dirWatchPath() == p + u"/docs/issues"_s; }));
    writeExternally(doc.path, "back");
    ASSERT_TRUE(TestWait::until([&] { return doc.model->text() == u"back"_s; }));
    EXPECT_TRUE(doc.model->isWatchingFile());
}

// A project folder made unreadable: the system refuses a watch on the document and on the folder, and the
// model watches the folder above, saying so in its own log. Qt's warning about the refused watch is no
// news then and stays off standard error; what else Qt says while the model watches still gets through.
TEST(MarkdownDocumentModel, AWatchRefusedOnAnUnreadableFolderWritesNothingToStandardError)
{
    Doc doc(u"p/a.md"_s, "one");
    doc.model->load();
    const QString p = doc.home.path() + u"/p"_s;
    {
        WithoutFileOverride asAUser;
        ASSERT_TRUE(QFile::setPermissions(p, {}));
        LogCapture log;
        doc.model->startWatching();
        qWarning("a warning of its own");
        EXPECT_EQ(log.lines(), QStringList{u"a warning of its own"_s});
        EXPECT_EQ(doc.model->dirWatchPath(), doc.home.path());
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(doc.infoStarting(u"md watch fallback: a.md — 부모 폴더("_s + p + u")가 없어 1단계 위("_s +
                               doc.home.path() + u")를 감시한다."_s)
                  .size(),
              1)
        << doc.info.join(u'\n').toStdString();
    // With its folder readable again, the model finds its way back down to the document.
    doc.model->startWatching();
    EXPECT_TRUE(doc.model->isWatchingFile());
}

TEST(MarkdownDocumentModel, ReturningFileWithOtherTextUnderEditsIsAnExternalChange)
{
    Doc doc(u"d/a.md"_s, "one");
    doc.model->load();
    doc.model->startWatching();
    QFile::remove(doc.path);
    doc.model->setText(u"mine"_s);
    ASSERT_TRUE(TestWait::until([&] { return doc.model->dirWatchPath().has_value(); }));
    writeExternally(doc.path, "theirs");
    ASSERT_TRUE(TestWait::until([&] { return doc.model->conflict() == Conflict::externalChange; }));
    EXPECT_EQ(doc.model->text(), u"mine"_s);
}

TEST(MarkdownDocumentModel, SymlinkLoopIsMissingForAutosaveAndRefusedForSave)
{
    Doc doc(u"a.md"_s);
    QFile::link(doc.home.path() + u"/b.md"_s, doc.path);
    QFile::link(doc.path, doc.home.path() + u"/b.md"_s);
    doc.model->setText(u"편집"_s);
    doc.model->save(false);
    EXPECT_EQ(doc.model->conflict(), Conflict::missing);
    doc.model->save(true);
    doc.model->save(true);
    EXPECT_EQ(doc.errorsStarting(u"md save aborted (symlink chain unresolved): "_s + doc.path +
                                 u" — 8홉을 따라가도 실제 파일에 닿지 못했다"_s)
                  .size(),
              2);
    EXPECT_TRUE(doc.errors.last().endsWith(u"미저장 2자는 버퍼에 남는다."_s));
    EXPECT_TRUE(QFileInfo(doc.path).isSymLink());
}

TEST(MarkdownDocumentModel, SaveThroughALinkKeepsTheLinkAndHardLinksAreWrittenInPlace)
{
    Doc doc(u"alias.md"_s);
    const QString real = doc.home.writeFile(u"real/a.md"_s, "old");
    QFile::link(real, doc.path);
    doc.model->load();
    doc.model->setText(u"new"_s);
    doc.model->save(true);
    EXPECT_TRUE(QFileInfo(doc.path).isSymLink());
    EXPECT_EQ(TempHome::readFile(real), "new");

    const QString second = doc.home.path() + u"/real/b.md"_s;
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(second).constData()), 0);
    for (const QString& text : {u"v1"_s, u"v2"_s}) {
        doc.model->setText(text);
        doc.model->save(true);
        EXPECT_EQ(TempHome::readFile(second), text.toUtf8());
    }
    EXPECT_EQ(doc.infoStarting(u"md save non-atomic (hard link): "_s).size(), 1);
    // A save to a single-link target in between lets the line come again.
    QFile::remove(second);
    doc.model->setText(u"v3"_s);
    doc.model->save(true);
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(second).constData()), 0);
    doc.model->setText(u"v4"_s);
    doc.model->save(true);
    EXPECT_EQ(doc.infoStarting(u"md save non-atomic (hard link): "_s).size(), 2);
    EXPECT_EQ(TempHome::readFile(second), "v4");
}

TEST(MarkdownDocumentModel, FailedWriteKeepsStateAndEvacuatesAsWriteFailure)
{
    Doc doc(u"a.md"_s, "small");
    doc.model->load();
    doc.model->setText(QString(64 * 1024, u'x'));
    // A file size limit makes the disk refuse the write, even for root.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    doc.model->save(true);
    doc.model->flushOrEvacuate();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);

    EXPECT_EQ(doc.disk(), "small");
    EXPECT_TRUE(doc.model->isDirty());
    EXPECT_EQ(doc.model->conflict(), std::nullopt);
    ASSERT_GE(doc.errors.size(), 1);
    EXPECT_EQ(doc.errors[0],
              u"md save failed: "_s + doc.path + u" — "_s + u"파일이 허용된 크기를 넘습니다"_s);
    // The side file was too big as well.
    EXPECT_EQ(doc.errorsStarting(u"md evacuation failed: "_s + doc.path + u" → "_s).size(), 1);
    EXPECT_TRUE(
        doc.errors.last().contains(u"쓰기 자체가 실패했다(권한·디스크·링크 미해결 — 위 로그 참고)"_s));
    EXPECT_TRUE(
        QDir(doc.home.path()).entryList({u"*.unsaved"_s, u".*tmp*"_s}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(MarkdownDocumentModel, EvacuationNamesFollowTheNearestExistingFolder)
{
    Doc doc(u"p/docs/issues/a.md"_s, "base");
    doc.model->load();
    doc.model->setText(u"edit one"_s);
    ASSERT_TRUE(QDir(doc.home.path() + u"/p/docs/issues"_s).removeRecursively());
    const QString folder = doc.home.path() + u"/p/docs"_s;
    const QString stem = folder + u"/issues-a.md--"_s + DocumentPaths::pathFingerprint(doc.path);

    doc.model->flushOrEvacuate();
    doc.model->flushOrEvacuate(); // at termination and again when the view goes away
    EXPECT_EQ(TempHome::readFile(stem + u".unsaved"_s), "edit one");
    EXPECT_TRUE(doc.errorsStarting(u"md unsaved edits evacuated: "_s)
                    .constFirst()
                    .contains(u"미저장 8자를 문서보다 1단계 위 폴더("_s + folder + u")에 남겼다("_s))
        << doc.errors.join(u'\n').toStdString();
    struct stat st {};
    ::stat(QFile::encodeName(stem + u".unsaved"_s).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0600)); // the document is gone: its copy stays private
    EXPECT_EQ(doc.infoStarting(u"md unsaved edits already evacuated: "_s + doc.path + u" → "_s + stem +
                               u".unsaved"_s)
                  .size(),
              1);
    doc.model->setText(u"edit two"_s);
    doc.model->flushOrEvacuate();
    EXPECT_EQ(TempHome::readFile(stem + u"-2.unsaved"_s), "edit two");
    EXPECT_FALSE(QFileInfo::exists(doc.path));
    EXPECT_EQ(doc.errorsStarting(u"md unsaved edits evacuated: "_s).size(), 2);
    // A dangling link of a candidate's name counts as taken and is left alone.
    QFile::link(doc.home.path() + u"/nowhere"_s, stem + u"-3.unsaved"_s);
    doc.model->setText(u"edit three"_s);
    doc.model->flushOrEvacuate();
    EXPECT_EQ(TempHome::readFile(stem + u"-4.unsaved"_s), "edit three");
    EXPECT_FALSE(QFileInfo::exists(doc.home.path() + u"/nowhere"_s));
}

TEST(MarkdownDocumentModel, EvacuationWithAllNamesTakenLosesTheEditsLoudly)
{
    Doc doc(u"d/a.md"_s, "base");
    doc.model->load();
    doc.model->setText(u"edit"_s);
    QFile::remove(doc.path);
    const QString stem = doc.home.path() + u"/d/a.md--"_s + DocumentPaths::pathFingerprint(doc.path);
    for (int n = 1; n <= 50; ++n)
        doc.home.writeFile(u"d/"_s + QFileInfo(stem).fileName() + (n > 1 ? u"-%1"_s.arg(n) : QString()) +
                               u".unsaved"_s,
                           "other");
    doc.model->flushOrEvacuate();
    EXPECT_EQ(doc.errors.last(),
              u"md evacuation failed: "_s + doc.path + u" — "_s +
                  MarkdownDocumentModel::reasonText(MarkdownDocumentModel::EvacuationReason::missing) +
                  u". 대피 사본 이름을 50번 시도해도 비어 있는 것을 못 찾았다. 미저장 4자를 잃는다."_s);
}

TEST(MarkdownDocumentModel, ExternallyChangedFileIsLeftAloneAndTheEditsGoBeside)
{
    Doc doc(u"a.md"_s, "base");
    ::chmod(QFile::encodeName(doc.path).constData(), 0640);
    doc.model->load();
    doc.model->setText(u"mine"_s);
    writeExternally(doc.path, "theirs");
    doc.model->flushOrEvacuate();
    EXPECT_EQ(doc.disk(), "theirs");
    const QString side =
        doc.home.path() + u"/a.md--"_s + DocumentPaths::pathFingerprint(doc.path) + u".unsaved"_s;
    EXPECT_EQ(TempHome::readFile(side), "mine");
    struct stat st {};
    ::stat(QFile::encodeName(side).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0640)); // as readable as the document, no more
    EXPECT_TRUE(doc.errors.last().contains(
        MarkdownDocumentModel::reasonText(MarkdownDocumentModel::EvacuationReason::externalChange)));
    EXPECT_TRUE(doc.model->isDirty());
    EXPECT_EQ(doc.model->conflict(), Conflict::externalChange);
}

TEST(MarkdownDocumentModel, CleanOrEmptyBuffersAreNeverEvacuated)
{
    Doc clean(u"a.md"_s, "text");
    clean.model->load();
    clean.model->flushOrEvacuate();
    EXPECT_TRUE(clean.errors.isEmpty() && clean.info.isEmpty());

    Doc emptied(u"b.md"_s, "text");
    emptied.model->load();
    emptied.model->setText(QString());
    QFile::remove(emptied.path);
    emptied.model->flushOrEvacuate();
    EXPECT_TRUE(QDir(emptied.home.path()).entryList({u"*.unsaved"_s}).isEmpty());
    EXPECT_TRUE(emptied.infoStarting(u"md unsaved"_s).isEmpty());
    EXPECT_TRUE(emptied.errorsStarting(u"md unsaved"_s).isEmpty());
}

TEST(MarkdownDocumentModel, ReloadOfAMissingFileKeepsTheEditsAndSays)
{
    Doc doc(u"a.md"_s, "base");
    doc.model->load();
    doc.model->setText(u"edits"_s);
    QFile::remove(doc.path);
    doc.model->load();
    doc.model->load();
    EXPECT_EQ(doc.model->text(), u"edits"_s);
    EXPECT_EQ(doc.model->conflict(), Conflict::missing);
    EXPECT_EQ(doc.errorsStarting(u"md reload skipped (file missing): "_s + doc.path +
                                 u" — 미저장 5자를 유지한다."_s)
                  .size(),
              2);
}

TEST(MarkdownDocumentModel, SuccessfulSaveRestartsAWatchThatHadNothingToWatch)
{
    TempHome home;
    QDir::setCurrent(home.path());
    MarkdownDocumentModel model(u"a.md"_s); // no folder part: the fallback has nothing to watch
    QStringList errors;
    model.onLogError = [&](const QString& line) { errors << line; };
    model.startWatching();
    EXPECT_FALSE(model.isWatchingFile());
    EXPECT_FALSE(model.dirWatchPath());
    model.setText(u"hello"_s);
    model.save(true);
    EXPECT_TRUE(model.isWatchingFile());
    writeExternally(home.path() + u"/a.md"_s, "changed");
    model.setText(u"changed"_s);
    EXPECT_TRUE(TestWait::until([&] { return !model.isDirty(); }));
    model.stopWatching();
    EXPECT_TRUE(errors.isEmpty());
}

TEST(MarkdownDocumentModel, LargeFilesLoadAndSaveWhole)
{
    QByteArray big;
    for (int i = 0; i < 200000; ++i)
        big += "- [ ] 줄 " + QByteArray::number(i) + " — 내용\r\n";
    Doc doc(u"big.md"_s, big);
    doc.model->load();
    ASSERT_EQ(doc.model->conflict(), std::nullopt);
    doc.model->setText(doc.model->text() + u"끝"_s);
    doc.model->save(false);
    EXPECT_EQ(doc.disk(), big + "끝");
}

TEST(MarkdownDocumentModel, AFileOverTheReadLimitIsHeldAsItsHeadAndNothingIsEverWrittenFromIt)
{
    QByteArray lines;
    for (int i = 0; i < 40; ++i)
        lines += "- [ ] 항목 " + QByteArray::number(i) + "\n";
    Doc doc(u"big.md"_s, lines);
    doc.model->readLimit = 200;
    doc.model->headLimit = 64;
    QSignalSpy cutChanges(doc.model.get(), &MarkdownDocumentModel::cutChanged);
    doc.model->load();
    ASSERT_TRUE(doc.model->cut());
    EXPECT_LE(doc.model->cut()->shownBytes, 64);
    EXPECT_EQ(doc.model->cut()->shownBytes, doc.model->text().toUtf8().size());
    EXPECT_EQ(doc.model->cut()->totalBytes, lines.size());
    EXPECT_TRUE(lines.startsWith(doc.model->text().toUtf8()));
    EXPECT_TRUE(doc.model->text().endsWith(u'\n'));
    EXPECT_EQ(cutChanges.size(), 1);

    // No edit is taken and no write happens, forced or not, nor a side file.
    doc.model->setText(u"# 새 내용\n"_s);
    EXPECT_FALSE(doc.model->isDirty());
    doc.model->save(true);
    doc.model->save(true);
    doc.model->flushOrEvacuate();
    EXPECT_EQ(doc.disk(), lines);
    EXPECT_EQ(QDir(doc.home.path()).entryList(QDir::Files), QStringList{u"big.md"_s});
    ASSERT_EQ(doc.errorsStarting(u"md save blocked (partial read): "_s).size(), 1);

    // Cut down under the limit by someone else, it is whole and editable again.
    writeExternally(doc.path, "# 작아짐\n");
    doc.model->handleExternalChange();
    EXPECT_FALSE(doc.model->cut());
    EXPECT_EQ(doc.model->text(), u"# 작아짐\n"_s);
    doc.model->setText(u"# 작아짐\n- [x] 끝\n"_s);
    doc.model->save(false);
    EXPECT_EQ(doc.disk(), "# 작아짐\n- [x] 끝\n");

    // Grown past the limit under unsaved edits: the autosave holds instead of writing over what it never
    // read.
    doc.model->setText(u"# 작아짐\n- [x] 끝\n- [ ] 하나 더\n"_s);
    writeExternally(doc.path, lines);
    doc.model->save(false);
    EXPECT_EQ(doc.model->conflict(), Conflict::externalChange);
    EXPECT_EQ(doc.disk(), lines);
}

// A write the disk refuses is kept as state with its reason in Korean, until a write succeeds.
TEST(MarkdownDocumentModel, AFailedWriteIsKeptWithItsReasonUntilAWriteSucceeds)
{
    Doc doc(u"a.md"_s, "small");
    doc.model->load();
    QSignalSpy changed(doc.model.get(), &MarkdownDocumentModel::saveFailureChanged);
    doc.model->setText(QString(64 * 1024, u'x'));
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    doc.model->save(true);
    doc.model->save(false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(doc.model->saveFailure(), u"파일이 허용된 크기를 넘습니다"_s);
    EXPECT_EQ(changed.size(), 1);

    doc.model->save(false);
    EXPECT_EQ(doc.model->saveFailure(), std::nullopt);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(doc.disk().size(), 64 * 1024);
}

// Side copies go to the first rescue folder that takes them: a path that is not a folder, or a link, is
// passed over; with none usable they go beside the document as before. Each is found again by the
// document's path.
TEST(MarkdownDocumentModel, SideCopiesGoToTheFirstRescueFolderThatTakesThem)
{
    const struct {
        const char* name;
        QStringList rescue; // relative to the home; "file:" makes a file there, "link:" a link to a folder
        QString expected;   // the folder the copy lands in, relative to the home
        QString place;      // where the log line says it lies, with "~" for the home
    } cases[] = {
        {"first",
         {u"state/unsaved"_s, u"cache/unsaved"_s},
         u"state/unsaved"_s,
         u"대피 폴더(~/state/unsaved)"_s},
        {"not a folder",
         {u"file:state/unsaved"_s, u"cache/unsaved"_s},
         u"cache/unsaved"_s,
         u"대피 폴더(~/cache/unsaved)"_s},
        {"a link",
         {u"link:state/unsaved"_s, u"cache/unsaved"_s},
         u"cache/unsaved"_s,
         u"대피 폴더(~/cache/unsaved)"_s},
        {"none usable", {u"file:state/unsaved"_s}, u"d"_s, u"문서 옆"_s},
    };
    for (const auto& c : cases) {
        Doc doc(u"d/a.md"_s, "base");
        doc.model->load();
        QStringList folders;
        for (QString place : c.rescue) {
            if (place.startsWith(u"file:"_s)) {
                place = place.mid(5);
                doc.home.writeFile(place, "not a folder");
            } else if (place.startsWith(u"link:"_s)) {
                place = place.mid(5);
                QDir().mkpath(doc.home.path() + u"/elsewhere"_s);
                QDir().mkpath(QFileInfo(doc.home.path() + u'/' + place).absolutePath());
                QFile::link(doc.home.path() + u"/elsewhere"_s, doc.home.path() + u'/' + place);
            }
            folders << doc.home.path() + u'/' + place;
        }
        doc.model->rescueFolders = folders;
        doc.model->setText(u"mine"_s);
        QFile::remove(doc.path);
        const std::optional<QString> copy = doc.model->flushOrEvacuate();
        ASSERT_TRUE(copy) << c.name;
        EXPECT_EQ(QFileInfo(*copy).absolutePath(), doc.home.path() + u'/' + c.expected) << c.name;
        EXPECT_EQ(TempHome::readFile(*copy), "mine") << c.name;
        // The log line says where the copy is, not that it lies beside the document when it does not.
        QString place = c.place;
        EXPECT_TRUE(doc.errors.last().contains(u"미저장 4자를 "_s + place.replace(u'~', doc.home.path()) +
                                               u"에 남겼다("_s))
            << c.name << ": " << doc.errors.last().toStdString();
        EXPECT_TRUE(QDir(doc.home.path() + u"/elsewhere"_s).isEmpty()) << c.name;
        const QList<UnsavedEdits::Copy> found = UnsavedEdits::find(doc.path, folders);
        ASSERT_EQ(found.size(), 1) << c.name;
        EXPECT_EQ(found[0].path, *copy) << c.name;
        EXPECT_EQ(found[0].text, u"mine"_s) << c.name;
    }
}

// Two documents of the same name whose paths share the 32-bit fingerprint the copies are named by: each is
// offered only its own kept edits, found by its whole path, and the second one's edits are kept beside the
// first one's rather than taken for them. A copy kept before copies were labelled is still found by its
// own document, and not by the other.
TEST(MarkdownDocumentModel, KeptEditsAreFoundByTheWholePathNotByItsFingerprint)
{
    TempHome home;
    // Folders d<n> until two of them give notes.md the same fingerprint (a few tens of thousands).
    QHash<QString, QString> seen;
    QString first;
    QString second;
    for (int n = 0; first.isEmpty(); ++n) {
        const QString path = home.path() + u"/d"_s + QString::number(n) + u"/notes.md"_s;
        const QString fingerprint = DocumentPaths::pathFingerprint(path);
        if (const auto hit = seen.constFind(fingerprint); hit != seen.constEnd()) {
            first = *hit;
            second = path;
        }
        seen.insert(fingerprint, path);
    }
    const QStringList folders{home.path() + u"/rescue"_s};
    const auto keep = [&](const QString& path, const QString& text) {
        home.writeFile(path.mid(home.path().size() + 1), "base");
        MarkdownDocumentModel model(path);
        model.rescueFolders = folders;
        model.load();
        model.setText(text);
        QFile::remove(path);
        return model.flushOrEvacuate();
    };
    const std::optional<QString> mine = keep(first, u"first's edits"_s);
    const std::optional<QString> theirs = keep(second, u"second's edits"_s);
    ASSERT_TRUE(mine && theirs);
    EXPECT_NE(*mine, *theirs);
    // A copy of the same text is no copy of the other document's edits either.
    const std::optional<QString> same = keep(second, u"first's edits"_s);
    ASSERT_TRUE(same);
    EXPECT_NE(*same, *mine);

    const auto texts = [&](const QString& path) {
        QStringList found;
        for (const UnsavedEdits::Copy& copy : UnsavedEdits::find(path, folders))
            found << copy.text;
        std::ranges::sort(found);
        return found;
    };
    EXPECT_EQ(texts(first), QStringList{u"first's edits"_s});
    EXPECT_EQ(texts(second), (QStringList{u"first's edits"_s, u"second's edits"_s}));
    // The copy stays the plain text a person can open; its label, beside it, goes with it.
    EXPECT_EQ(TempHome::readFile(*mine), "first's edits");
    EXPECT_EQ(TempHome::readFile(mine->chopped(8) + u".document"_s), first.toUtf8() + '\n');
    ASSERT_TRUE(UnsavedEdits::remove(*mine));
    EXPECT_FALSE(QFileInfo::exists(mine->chopped(8) + u".document"_s));

    // Kept by an earlier version, without a label: found by its name and fingerprint.
    const QString older =
        folders.first() + u"/notes.md--"_s + DocumentPaths::pathFingerprint(first) + u"-9.unsaved"_s;
    home.writeFile(older.mid(home.path().size() + 1), "older edits");
    EXPECT_EQ(texts(first), QStringList{u"older edits"_s});
    const QString other = home.path() + u"/d0/other.md"_s;
    EXPECT_FALSE(UnsavedEdits::belongsTo(older, other));
}

// A kept copy remembers the text its edits were made over, not what the file held when they were kept:
// the same edits made over another text are kept as a copy of their own, the same edits over the same text
// are not kept twice, and the remembered text goes with the copy. A copy kept before that was remembered
// says so.
TEST(MarkdownDocumentModel, AKeptCopyRemembersTheTextItWasKeptFrom)
{
    Doc doc(u"d/a.md"_s, "base");
    const QStringList folders{doc.home.path() + u"/rescue"_s};
    const auto keep = [&](const QByteArray& onDisk, const std::function<void()>& meddle) {
        writeExternally(doc.path, onDisk);
        doc.open();
        doc.model->rescueFolders = folders;
        doc.model->load();
        doc.model->setText(u"mine"_s);
        meddle();
        return doc.model->flushOrEvacuate();
    };
    const std::optional<QString> first = keep("base", [&] { writeExternally(doc.path, "theirs"); });
    ASSERT_TRUE(first);
    EXPECT_EQ(UnsavedEdits::baseOf(*first), u"base"_s) << "the file changed under the edits";
    const std::optional<QString> second = keep("theirs", [&] { QFile::remove(doc.path); });
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(keep("theirs", [&] { QFile::remove(doc.path); }), second);

    QList<UnsavedEdits::Copy> found = UnsavedEdits::find(doc.path, folders);
    ASSERT_EQ(found.size(), 2);
    QStringList bases;
    for (const UnsavedEdits::Copy& copy : found)
        bases << copy.base.value_or(u"?"_s);
    std::ranges::sort(bases);
    EXPECT_EQ(bases, (QStringList{u"base"_s, u"theirs"_s}));

    const QString remembered = first->chopped(8) + u".base"_s;
    ASSERT_TRUE(QFileInfo::exists(remembered));
    ASSERT_TRUE(UnsavedEdits::remove(*first));
    EXPECT_FALSE(QFileInfo::exists(remembered));

    // Kept by an earlier version: labelled, but with nothing remembered.
    ASSERT_TRUE(QFile::remove(second->chopped(8) + u".base"_s));
    found = UnsavedEdits::find(doc.path, folders);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].base, std::nullopt);
}

// A large buffer is saved on the pool: the call returns before anything is adopted, typing goes on while
// the write runs, and neither the typing nor the echo of the write is mistaken for a change by others.
TEST(MarkdownDocumentModel, ALargeBufferIsSavedInTheBackgroundWhileTypingGoesOn)
{
    Doc doc(u"big.md"_s, "# 큰 문서\n");
    doc.model->backgroundSize = 0;
    doc.model->load();
    doc.model->startWatching();
    doc.type(u"# 큰 문서\n- 하나\n"_s);
    doc.model->requestSave(false);
    EXPECT_TRUE(doc.model->isBusy());
    EXPECT_TRUE(doc.model->isDirty()) << "a background result is adopted on the main thread's loop";
    doc.type(u"# 큰 문서\n- 하나\n- 둘\n"_s);
    doc.model->requestSave(false);
    ASSERT_TRUE(TestWait::until([&] { return !doc.model->isDirty() && !doc.model->isBusy(); }));
    EXPECT_EQ(doc.disk(), "# 큰 문서\n- 하나\n- 둘\n");
    // The watch reports the writes; they change nothing.
    TestWait::spin(200);
    EXPECT_FALSE(doc.model->isBusy());
    EXPECT_EQ(doc.model->conflict(), std::nullopt);
    EXPECT_EQ(doc.model->text(), u"# 큰 문서\n- 하나\n- 둘\n"_s);
    EXPECT_TRUE(doc.errors.isEmpty()) << doc.errors.join(u'\n').toStdString();
    EXPECT_TRUE(doc.info.isEmpty()) << doc.info.join(u'\n').toStdString();
}

// What the background save finds on disk decides as the direct save would: nothing is written over a file
// changed by someone else, made unreadable or deleted.
TEST(MarkdownDocumentModel, ABackgroundAutosaveRefusesWhatTheDirectOneRefuses)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> meddle;
        std::optional<Conflict> conflict;
        std::optional<QByteArray> disk;
        QString line;
    };
    const Case cases[] = {
        {"changed by another program", [](const QString& p) { writeExternally(p, "# 남의 글\n"); },
         Conflict::externalChange, QByteArray("# 남의 글\n"), u"md autosave held (external change): a.md"_s},
        {"made unreadable", [](const QString& p) { writeExternally(p, "# \xFF\n"); }, Conflict::unreadable,
         QByteArray("# \xFF\n"), u"md read failed (autosave): "_s},
        {"deleted", [](const QString& p) { QFile::remove(p); }, Conflict::missing, std::nullopt,
         u"md autosave skipped (file missing): "_s},
    };
    for (const Case& c : cases) {
        Doc doc(u"a.md"_s, "# 처음\n");
        doc.model->backgroundSize = 0;
        doc.model->load();
        doc.type(u"# 처음\n- 내 편집\n"_s);
        c.meddle(doc.path);
        doc.model->requestSave(false);
        ASSERT_TRUE(TestWait::until([&] { return !doc.model->isBusy(); })) << c.name;
        EXPECT_EQ(doc.model->conflict(), c.conflict) << c.name;
        EXPECT_TRUE(doc.model->isDirty()) << c.name;
        EXPECT_EQ(QFileInfo::exists(doc.path) ? std::optional(doc.disk()) : std::nullopt, c.disk) << c.name;
        EXPECT_EQ(doc.linesStarting(doc.info + doc.errors, c.line).size(), 1)
            << c.name << ": " << (doc.info + doc.errors).join(u'\n').toStdString();
    }
}

// A file event of a large buffer is read on the pool and decided as handleExternalChange() decides.
TEST(MarkdownDocumentModel, AFileEventOfALargeBufferIsReadInTheBackground)
{
    Doc doc(u"a.md"_s, "# 처음\n");
    doc.model->backgroundSize = 0;
    doc.model->load();
    doc.model->startWatching();
    writeExternally(doc.path, "# 에이전트가 고침\n");
    ASSERT_TRUE(TestWait::until([&] { return doc.model->text() == u"# 에이전트가 고침\n"_s; }));
    EXPECT_EQ(doc.model->savedText(), doc.model->text());
    EXPECT_EQ(doc.model->conflict(), std::nullopt);

    doc.model->setText(u"# 에이전트가 고침\n- 내 편집\n"_s);
    writeExternally(doc.path, "# 에이전트가 또 고침\n");
    ASSERT_TRUE(TestWait::until([&] { return doc.model->conflict() == Conflict::externalChange; }));
    EXPECT_EQ(doc.model->text(), u"# 에이전트가 고침\n- 내 편집\n"_s);
    EXPECT_FALSE(doc.model->hasPendingAutosave());
}

// The direct operations finish a background one first and then act at once, so an explicit save, a flush
// on closing and a reload never race a write.
TEST(MarkdownDocumentModel, DirectOperationsWaitForTheBackgroundOneFirst)
{
    const std::pair<const char*, std::function<void(MarkdownDocumentModel&)>> cases[] = {
        {"save", [](MarkdownDocumentModel& m) { m.save(true); }},
        {"flush", [](MarkdownDocumentModel& m) { m.flushOrEvacuate(); }},
    };
    for (const auto& [name, act] : cases) {
        Doc doc(u"a.md"_s, "# 처음\n");
        doc.model->backgroundSize = 0;
        doc.model->load();
        doc.type(u"# 처음\n- 하나\n"_s);
        doc.model->requestSave(false);
        doc.type(u"# 처음\n- 하나\n- 둘\n"_s);
        act(*doc.model);
        EXPECT_FALSE(doc.model->isBusy()) << name;
        EXPECT_FALSE(doc.model->isDirty()) << name;
        EXPECT_EQ(doc.disk(), "# 처음\n- 하나\n- 둘\n") << name;
    }
    Doc doc(u"a.md"_s, "# 처음\n");
    doc.model->backgroundSize = 0;
    doc.model->load();
    doc.type(u"# 처음\n- 하나\n"_s);
    doc.model->requestSave(false);
    doc.model->load();
    EXPECT_FALSE(doc.model->isBusy());
    EXPECT_EQ(doc.model->text(), u"# 처음\n- 하나\n"_s) << "the reload reads what the save wrote";
}

// The opening read runs on the pool: a small file is shown at once, a slow one when its read ends, and
// the buffer takes no edit before then, so nothing typed into an unread document is lost or saved over it.
TEST(MarkdownDocumentModel, OpeningReadsOffTheMainThreadAndTakesNoEditUntilTheTextArrives)
{
    Doc small(u"small.md"_s, "# 작은 이슈\n");
    small.model->requestLoad();
    EXPECT_FALSE(small.model->isLoading());
    EXPECT_EQ(small.model->text(), u"# 작은 이슈\n"_s);

    QByteArray body = "# 큰 이슈\n";
    while (body.size() < 6'000'000)
        body += QByteArray(99, 'x') + '\n';
    Doc large(u"large.md"_s, body);
    large.model->openWaitMs = 0;
    QSignalSpy loading(large.model.get(), &MarkdownDocumentModel::loadingChanged);
    QSignalSpy settled(large.model.get(), &MarkdownDocumentModel::settled);
    large.model->requestLoad();
    ASSERT_TRUE(large.model->isLoading());
    large.model->setText(u"먼저 친 글"_s);
    EXPECT_EQ(large.model->text(), QString());
    large.model->requestSave(true);
    ASSERT_TRUE(settled.wait(TestWait::defaultTimeoutMs));
    ASSERT_TRUE(TestWait::until([&] { return !large.model->isBusy(); }));
    EXPECT_FALSE(large.model->isLoading());
    EXPECT_EQ(loading.size(), 2);
    EXPECT_EQ(large.model->text().toUtf8(), body);
    EXPECT_FALSE(large.model->isDirty());
    EXPECT_EQ(large.disk(), body) << "the save asked for while opening kept the file whole";
    large.model->setText(large.model->text() + u"- 이제 친 글\n"_s);
    EXPECT_TRUE(large.model->isDirty());
}

// A copy kept for an issue whose folder then moved (the project folder renamed, the issue folder pointed at
// its new place) is found for the same issue at the same place in its folder, by the issue's id and its
// path within that folder, whatever the whole path. Another issue, or the same file name elsewhere in the
// folder, is not offered it; without the issue's place only the whole path finds it.
TEST(MarkdownDocumentModel, AKeptCopyFollowsItsIssueWhenItsFolderMoves)
{
    TempHome home;
    const QStringList folders{home.path() + u"/rescue"_s};
    const QString before = home.path() + u"/web/issues"_s;
    const QString path = home.writeFile(u"web/issues/W-001-first.md"_s, "# W-001\n");
    const QString edits = u"# W-001\n- 옮겨진 편집\n"_s;
    {
        MarkdownDocumentModel model(path);
        model.rescueFolders = folders;
        model.place = UnsavedEdits::Place{before, u"W-001"_s};
        model.load();
        model.setText(edits);
        ASSERT_TRUE(QDir().rename(home.path() + u"/web"_s, home.path() + u"/web2"_s));
        ASSERT_TRUE(model.flushOrEvacuate());
    }
    const QString after = home.path() + u"/web2/issues"_s;
    const QString moved = after + u"/W-001-first.md"_s;
    const struct {
        const char* name;
        QString path;
        std::optional<UnsavedEdits::Place> place;
        bool found;
    } cases[] = {
        {"the same issue in the moved folder", moved, UnsavedEdits::Place{after, u"W-001"_s}, true},
        {"its id in other letters", moved, UnsavedEdits::Place{after, u"w-001"_s}, true},
        {"the moved file without its place", moved, std::nullopt, false},
        {"another issue's id", moved, UnsavedEdits::Place{after, u"W-002"_s}, false},
        {"the same name lower in the folder", after + u"/done/W-001-first.md"_s,
         UnsavedEdits::Place{after, u"W-001"_s}, false},
        {"its old path", path, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<UnsavedEdits::Copy> found = UnsavedEdits::find(c.path, folders, c.place);
        ASSERT_EQ(found.size(), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(found[0].text, edits);
            EXPECT_EQ(found[0].base, u"# W-001\n"_s);
        }
    }
}
